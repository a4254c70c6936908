// BOGLENET: the BogleNet application form. A start-up report in text mode, then two graphic
// screens run by a small action state machine: the intro with the network's 3D name, and the
// form with its fifteen fields, the 3D name and the 3D completion meter. F10 writes BN-APP.TXT.
#include "form/boglenet.h"

#include <cstring>

#include "3d/object3d.h"
#include "3d/xyzcore.h"
#include "form/buffer.h"
#include "form/cpu.h"
#include "form/fields.h"
#include "form/gliblow.h"
#include "form/objdisp.h"
#include "pc/pc.h"

namespace boglenet {

int16_t CurAction;
int16_t CurSubAction;
uint16_t CurField;
int16_t Do3D;
int16_t Done;
double FromH, FromV, FromDist;
char Name[7];

namespace {

// The alias, each byte raised by kAliasRaise so that it does not show in the executable.
constexpr int kAliasRaise = 23;
constexpr unsigned char kStoredAlias[6] = {'K' + kAliasRaise, 'v' + kAliasRaise, 'a' + kAliasRaise,
                                           's' + kAliasRaise, 'i' + kAliasRaise, 'r' + kAliasRaise};
constexpr const char* kBBSName = "The Bog Hole";
constexpr const char* kBBSAreaCode = "612";
constexpr const char* kBBSPhone = "612-555-0143";
constexpr const char* kFormFile = "BN-APP.TXT";
// The form is written first under a new temporary name from DOS (8 hex digits) and takes
// BN-APP.TXT's place only once it is all on disk. It begins with this line.
constexpr const char kFormHead[] = "BOGLE-NET APPLICATION\n\n";

// A save was tried and did not reach the disk.
bool SaveFailed = false;
// The screen is in mode 13h: messages go to the message box.
bool Graphic = false;

void RestoreAlias() {
    for (int i = 0; i < 6; ++i) Name[i] = static_cast<char>(kStoredAlias[i] - kAliasRaise);
    Name[6] = '\0';
}

void Line(const char* s) {
    cputs(s);
    cputs("\r\n");
}

void Recompute() {
    CalcPosition(FromH, FromV, FromDist, &From);
}

void ReportProcessor() {
    static const char* const kCpu[] = {
        "8086/8088 processor detected.",
        "80286 processor detected.",
        "80386DX/80386SX processor detected.",
        "80486DX/80486SX processor detected.",
    };
    static const char* const kFpu[] = {
        "No math coprocessor detected.",
        "8087 math coprocessor detected.",
        "80287 math coprocessor detected.",
        "80387DX/80387SX math coprocessor detected.",
        "80487DX/80487SX math coprocessor detected.",
    };
    GetCPUType();
    if (Processor >= 1 && Processor <= 4) Line(kCpu[Processor - 1]);
    if (Coprocessor <= 4) Line(kFpu[Coprocessor]);
    if (Processor < 3) {
        textcolor(12);
        Line("An adequate processor is not present.");
        Line("3D functions will not be available.");
        Do3D = 0;
    } else if (Coprocessor < 3) {
        textcolor(12);
        Line("An adequate math coprocessor is not present.");
        Line("3D functions will not be available.");
        Do3D = 0;
    } else {
        Do3D = 1;
    }
    Line("");
}

// The field's text as an entry leaves it: its end when it is wider than its box.
void DrawFieldText(int16_t f) {
    char label[kWorkString] = {}, text[kWorkString] = {};
    GetFldName(f, label);
    LoadData(f, text);
    const int16_t x = static_cast<int16_t>(FldPoses[f].X + CalcWidth(label) + 5);
    DispText(x, FldPoses[f].Y, text + FirstShown(x, text, FldRight(f)), 1, 0, 0);
}

// The whole form again, with every answer and the meter as they are, after a message box.
void RedrawForm() {
    DispScreen();
    for (int16_t f = 0; f < kNumFields; ++f) DrawFieldText(f);
    if (Do3D) {
        SetSystem(0);
        FromDist = 3.8;
        FromH = 100.0;
        FromV = 80.0;
        Recompute();
        Light = From;
        DispObject(0, 2);
        UpdateMeter();
    } else {
        DispText(254, 29, "Bogle-Net", 3, 1, 1);
        DispText(279, 123, "Uh...", 3, 1, 1);
        ShowScreen();
    }
}

// The message box; a second code of a two-code key that answered it is not typed afterwards.
int16_t Ask(const char* line1, const char* line2) {
    const int16_t yes = Message(line1, line2);
    while (kbhit()) getch();
    return yes;
}

bool AnyAnswer() {
    for (int16_t f = 0; f < kNumFields; ++f) {
        char text[kWorkString] = {};
        LoadData(f, text);
        if (text[0] != '\0') return true;
    }
    return false;
}

// A list of the buffer manager could not grow: say so once and end through the closing path
// with a non-zero status (in text mode as a line of the start-up report).
[[noreturn]] void OutOfMemory(const char* op, const char* reason) {
    BufFailure = nullptr;
    if (Graphic) Message(op, reason);
    UninitBufs();
    FreeGraphicsBuf();
    if (Graphic) GSetMode(3);
    textbackground(0);
    textcolor(12);
    cprintf("%s %s\r\n", op, reason);
    textcolor(7);
    cputs("BOGLENET needs more free memory to go on.\r\n");
    dos_exit(1);
}

}  // namespace

void SetSystem(int16_t n) {
    if (n == 0) {
        SetView(190, 1, 318, 58);
    } else if (n == 1) {
        SetView(240, 95, 318, 176);
    } else {
        return;
    }
    XYZInit3D();
}

void DispScreen() {
    GFillBox(0, 0, 319, 199, 0);
    GBox(0, 0, 319, 199, 15);
    GBox(189, 0, 319, 59, 15);
    GBox(239, 59, 319, 187, 15);
    GBox(0, 59, 239, 187, 15);
    GBox(0, 0, 189, 59, 15);
    GBox(0, 187, 319, 199, 15);
    DispText(119, 62, "SYSTEM INFORMATION", 3, 1, 0);
    DispText(94, 3, "SYSOP INFORMATION", 3, 1, 0);
    DispText(279, 62, "COMPLETION", 3, 1, 0);
    DispText(279, 72, "FACTOR", 3, 1, 0);
    DispText(80, 190, "ESC exits", 1, 0, 0);
    DispText(180, 190, "F10 saves", 1, 0, 0);
    char label[kWorkString];
    for (int16_t f = 0; f < kNumFields; ++f) {
        GetFldName(f, label);
        DispText(FldPoses[f].X, FldPoses[f].Y, label, 3, 0, 0);
    }
}

void SetupAction() {
    if (CurAction == 0) {
        if (Do3D) {
            FromDist = 8.0;
            FromV = 20.0;
            FromH = 200.0;
            Recompute();
            Light = {-2.0, 0.0, 0.4};
            SetView(0, 0, 319, 149);
            XYZInit3D();
            CurSubAction = 0;
        } else {
            DispText(159, 74, "BOGLE-NET", 3, 1, 1);
            CurSubAction = 1;
        }
        DispText(10, 159, "Bogle-Net is a new underground network aimed at discussing", 1, 0, 0);
        DispText(10, 168, "the latest in software releases. It's headquarters are", 1, 0, 0);
        char located[120];
        std::strcpy(located, "located at ");
        std::strcat(located, kBBSName);
        std::strcat(located, " (");
        std::strcat(located, kBBSAreaCode);
        std::strcat(located, ").");
        DispText(10, 177, located, 1, 0, 0);
        ShowScreen();
    } else if (CurAction == 1) {
        DispScreen();
        if (Do3D) {
            SetSystem(0);
            FromDist = 3.8;
            FromH = 100.0;
            FromV = 80.0;
            Recompute();
            Light = From;
            DispObject(0, 2);
            SetSystem(1);
            FromDist = 2.5;
            FromH = 20.0;
            FromV = 0.0;
            Recompute();
            Light = From;
            DispObject(1, 1);
        } else {
            DispText(254, 29, "Bogle-Net", 3, 1, 1);
            DispText(279, 123, "Uh...", 3, 1, 1);
        }
        ShowScreen();
        CurField = 0;
    }
}

void DoAction() {
    if (CurAction != 0 || !Do3D) return;
    DispObject(0, 2);
    ShowScreen(48000);
    GFillBox(0, 0, 319, 149, 0);
    switch (CurSubAction) {
        case 0:
            FromDist -= 0.1;
            Recompute();
            if (FromDist <= 4.0) CurSubAction = 1;
            break;
        case 1:
            FromH += 5.0;
            if (FromH >= 360.0) FromH = 0.0;
            FromV += 1.3;
            if (FromV >= 360.0) FromV = 0.0;
            Recompute();
            if (FromV >= 85.0) CurSubAction = 2;
            break;
        case 2:
            Light.X += 0.05;
            if (Light.X > 2.0) Light.X = -2.0;
            break;
        default:
            break;
    }
}

void ProcessInput(int16_t /*key*/) {
    if (CurAction != 0) return;
    CurAction = 1;
    SetupAction();
}

void UpdateMeter() {
    int k = 0;
    for (int16_t f = 0; f < kNumFields; ++f) {
        char text[kWorkString] = {};
        LoadData(f, text);
        if (text[0] != '\0') ++k;
    }
    for (uint16_t i = 0; i < 4; ++i) {
        Point3D v;
        if (!GetBufVal(4, i, &v, sizeof v)) break;
        v.Z = k * 1.6 / 15.0 + (-0.8);
        SetBufVal(4, i, &v, sizeof v);
    }
    GFillBox(240, 95, 318, 176, 0);
    SetSystem(1);
    FromDist = 2.5;
    FromH = 20.0;
    FromV = 0.0;
    Recompute();
    Light = From;
    DispObject(1, 1);
    ShowScreen();
}

namespace {

// Why the last save failed, as the message box's second line.
const char* SaveProblem = "";

const char* ProblemOf(int error) {
    switch (error) {
        case 0x27:  // disk full
            return "the disk is full!";
        case 0x05:  // access denied
            return "access denied!";
        default:
            return "cannot write it!";
    }
}

}  // namespace

bool SaveForm() {
    // Written beside the old form, synced, then renamed over it: a crash at any moment leaves
    // either the old BN-APP.TXT or the new one, whole.
    char temp[16] = "";
    const int h = dos_creattemp(temp);
    DFILE* f = h >= 0 ? dfdopen(h, "w") : nullptr;
    if (!f) {
        SaveProblem = ProblemOf(dos_errno);
        if (h >= 0) {
            dos_close(h);
            dos_unlink(temp);
        }
        return false;
    }
    bool ok = dfputs(kFormHead, f) >= 0;
    for (int16_t i = 0; i < kNumFields; ++i) {
        char label[kWorkString] = {}, text[kWorkString] = {};
        GetFldName(i, label);
        LoadData(i, text);
        ok = dfputs(label, f) >= 0 && ok;
        ok = dfputs(" ", f) >= 0 && ok;
        ok = dfputs(text, f) >= 0 && ok;
        ok = dfputs("\n", f) >= 0 && ok;
    }
    ok = dfflush(f) == 0 && ok;
    ok = ok && dos_commit(dffileno(f)) == 0;
    int error = ok ? 0 : dos_errno;
    if (dfclose(f) != 0 && ok) {
        ok = false;
        error = dos_errno;
    }
    if (ok && dos_rename(temp, kFormFile) != 0) {
        ok = false;
        error = dos_errno;
    }
    if (!ok) {
        dos_unlink(temp);
        SaveProblem = ProblemOf(error);
    }
    return ok;
}

namespace {

// Forms of an earlier run that was stopped in the middle of a save: temporary files of DOS's
// 8-hex-digit names that begin as our forms do. One that another run has open is held by DOS.
void RemoveStaleTemps() {
    ffblk blk;
    for (int found = findfirst("????????", &blk, FA_HIDDEN | FA_SYSTEM); found == 0;
         found = findnext(&blk)) {
        bool hex = std::strlen(blk.ff_name) == 8;
        for (int k = 0; k < 8 && hex; ++k)
            hex = std::strchr("0123456789ABCDEF", blk.ff_name[k]) != nullptr && blk.ff_name[k];
        if (!hex) continue;
        // The head as the text stream writes it: CR LF line ends.
        constexpr char kHeadOnDisk[] = "BOGLE-NET APPLICATION\r\n\r\n";
        char head[sizeof kHeadOnDisk - 1] = {};
        const int h = dos_open(blk.ff_name, O_RDONLY_);
        if (h < 0) continue;
        const int got = dos_read(h, head, sizeof head);
        dos_close(h);
        if (got == static_cast<int>(sizeof head) &&
            std::memcmp(head, kHeadOnDisk, sizeof head) == 0)
            dos_unlink(blk.ff_name);
    }
}

}  // namespace

int boglenet_main(int /*argc*/, char** /*argv*/) {
    RestoreAlias();
    RemoveStaleTemps();
    ClearForm();
    clrscr();

    char title[80];
    std::strcpy(title, "BogleNet Application: Courtesies of ");
    std::strcat(title, Name);
    DispTitle(title);
    textcolor(7);
    gotoxy(1, 3);
    textbackground(0);

    ReportProcessor();

    // The warnings above are the only light red lines of the report.
    textcolor(7);
    cprintf("Heap size: 0x%lX\r\n", farcoreleft());
    AllocGraphicsBuf();
    if (Buffer) {
        cprintf("Screen buffer created at: %04X:%04X\r\n", FP_SEG(Buffer), FP_OFF(Buffer));
        Line("");
    }

    LoadNewFont("FONTLOW.DAT");
    Line("FONTLOW.DAT loaded.");
    // Without room for the 3D lists the program cannot go on; it says so once and ends.
    BufFailure = OutOfMemory;
    InitBufs(50, 8, 5000);
    static const uint16_t kSizes[8] = {24, 10, 4, 10, 24, 10, 4, 10};
    for (uint16_t t = 0; t < 8; ++t) AllocBufType(t, kSizes[t]);
    Line("3D buffers allocated.");
    if (!Load3DObject("NAME.3D", 0)) FatalError("Could not open file: NAME.3D");
    Line("NAME.3D loaded.");
    if (!Load3DObject("BAR.3D", 1)) FatalError("Could not open file: BAR.3D");
    Line("BAR.3D loaded.");
    Line("");
    Line("Hit any key...");
    getch();

    // Everything from here on draws into the screen buffer.
    if (!Buffer) FatalError("Not enough memory for the screen buffer.", 1);

    GSetMode(0x13);
    Graphic = true;
    LoadPalette("PALETTE.DAT");
    CurAction = 0;
    SetupAction();
    while (kbhit()) getch();
    Done = 0;

    for (bool running = true; running;) {
        if (CurAction == 0) {
            if (kbhit()) {
                const int16_t key = ReadKeyCode();
                if (key == kKeyEsc) break;
                ProcessInput(key);
            }
            DoAction();
        } else if (CurAction == 1) {
            char label[kWorkString] = {}, text[kWorkString] = {};
            GetFldName(static_cast<int16_t>(CurField), label);
            LoadData(static_cast<int16_t>(CurField), text);
            const FieldPos pos = FldPoses[CurField];
            EntryClipR = FldRight(static_cast<int16_t>(CurField));
            const int16_t key = GetEntry(static_cast<int16_t>(pos.X + CalcWidth(label) + 5), pos.Y,
                                         text, FldLens[CurField], 1, 0);
            SaveData(static_cast<int16_t>(CurField), text);
            if (key == kKeyEsc) {
                // Typed answers are not dropped on one key.
                if (!AnyAnswer() || Ask("Quit without saving?", "ENTER quits, ESC stays")) {
                    running = false;
                } else {
                    RedrawForm();
                }
            } else if (key == kKeyUp || key == kKeyDown || key == kKeyEnter) {
                if (key == kKeyUp) {
                    CurField = CurField == 0 ? kNumFields - 1 : CurField - 1;
                } else {
                    CurField = CurField == kNumFields - 1 ? 0 : CurField + 1;
                }
                if (Do3D) UpdateMeter();
            } else if (key == kKeyF10) {
                if (SaveForm()) {
                    Done = 1;
                    SaveFailed = false;
                    running = false;
                } else {
                    // The answers stay: F10 can try again once there is room.
                    SaveFailed = true;
                    Ask("BN-APP.TXT not saved:", SaveProblem);
                    RedrawForm();
                }
            }
            DoAction();
        } else {
            DoAction();
        }
    }

    BufFailure = nullptr;
    UninitBufs();
    FreeGraphicsBuf();
    GSetMode(3);
    Graphic = false;
    textcolor(7);
    textbackground(0);
    cputs("So was that application cool? Or did it just SUCK? Well, I'd like to\r\n");
    cputs("any comments, suggestions, or request you have. Send mail to ");
    textcolor(12);
    cputs(Name);
    textcolor(7);
    cputs("\r\n");
    cprintf("(my lovely alias) at %s, %s.\r\n\r\n", kBBSName, kBBSPhone);
    if (Done) {
        cputs("Congratulations! You completed that difficult application! Now, if\r\n");
        cputs("you want to join Bogle-Net I'd recommend zipping BN-APP.TXT up and\r\n");
        cprintf("uploading it at %s, %s.\r\n\r\n", kBBSName, kBBSPhone);
    } else if (SaveFailed) {
        textcolor(12);
        cputs("BN-APP.TXT was not saved: your answers are not on the disk.\r\n");
        textcolor(7);
    }
    return 0;
}

}  // namespace boglenet
