// ORMAPP: the Ormen application generator. Asks for a file name, the general questions and
// any of six application sections, and appends each finished page to the form file.
#include <pc/pc.h>

#include <cstring>
#include <initializer_list>

#include "layout.h"
#include "screens.h"

namespace ormapp {

namespace {

constexpr uint8_t kGreyOnBlue = 0x17;
constexpr uint8_t kBrownOnBlack = 0x06;
constexpr uint8_t kYellowOnBlue = 0x1E;
constexpr uint8_t kGreyOnBlack = 0x07;
constexpr uint8_t kMessageAttr = 0x4F;  // white on red

constexpr const char* kCredit = "code by Lindorm, art by Sj\x94orm of Ormen";
// The first bytes of every form file this program writes.
constexpr const char kFormStart[] =
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4-\r\nOrmen Application Form (v5.0) - ";

const uint8_t* const kSectionImages[kSections] = {screen_ansi,  screen_vga,     screen_musician,
                                                  screen_coder, screen_courier, screen_dist};

DFILE* form = nullptr;  // nullptr once a write failed: nothing more is written
char form_name[13];
// Until the first page is on disk the form is written under a temporary name (a new one from
// DOS, in the folder of the typed name), so an earlier file of that name stays whole until then.
char temp_name[24];
bool on_temp = false;
long kept_length = 0;       // the form file's length after its last complete page
bool write_failed = false;  // a page could not be written whole
char failure[96];           // what the screens say about it
uint8_t section_flag[kSections];

// Joins up to three texts into buf (cut at its size).
void join(char* buf, size_t size, const char* a, const char* b = "", const char* c = "") {
    buf[0] = 0;
    for (const char* part : {a, b, c}) std::strncat(buf, part, size - 1 - std::strlen(buf));
}

void show(const ScreenShape& shape, const uint8_t* image) {
    vmemcpy(0xB800, static_cast<uint16_t>((shape.first_row - 1) * 160), image, shape.bytes());
}

// A one-line message in the program's own message place on a panel.
void message(int row, const char* text) {
    textattr(kMessageAttr);
    gotoxy(kMessageCol, row);
    int n = static_cast<int>(std::strlen(text));
    for (int i = 0; i < kMessageWidth; ++i) putch(i < n ? static_cast<uint8_t>(text[i]) : ' ');
}

[[noreturn]] void interrupted();

// One key: a plain byte, or 256 + the second byte of an extended key. Ctrl+C and Ctrl+Break
// end the program wherever it waits for a key, as DOS ends a program that reads the console.
int read_key() {
    int key = getch();
    if (key == 3) interrupted();
    if (key == 0) {
        key = getch();
        if (key == 0) interrupted();  // Ctrl+Break leaves the word 0000h
        key += 256;
    }
    return key;
}

// False when Esc ended the entry (only where `esc_leaves` allows it; elsewhere Esc is ignored).
bool EditField(int col, int row, uint8_t* storage, int n, bool esc_leaves = false) {
    textattr(kGreyOnBlue);
    gotoxy(col - 1, row);
    for (int k = 0; k < n + 2; ++k) putch(' ');
    gotoxy(col, row);
    int i = 0;
    for (;;) {
        int key = read_key();
        if (key == 13) return true;
        if (key == 27 && esc_leaves) return false;
        if (key == 256 + 0x4B && i > 0) {
            --i;
            gotoxy(col + i, row);
        } else if (key == 256 + 0x4D && i < n) {
            ++i;
            gotoxy(col + i, row);
            if (i < n) storage[i] = ' ';
        } else if (key == 8) {
            if (i > 0) {
                --i;
                gotoxy(col + i, row);
                putch(' ');
                gotoxy(col + i, row);
                storage[i] = ' ';
            }
        } else if (key >= 30 && key <= 127 && i < n) {
            putch(key);
            storage[i] = static_cast<uint8_t>(key);
            ++i;
            gotoxy(col + i, row);
        }
    }
}

void WriteField(const char* label, const uint8_t* storage, int n) {
    if (!form) return;
    dfputs(label, form);
    dfwrite(storage, 1, static_cast<size_t>(n), form);
    dfputs("\n", form);
}

// After a failed write nothing more goes into the form file: it ends with its last complete
// page (a form still under its temporary name is removed, the earlier file stays).
void stop_writing() {
    write_failed = true;
    if (on_temp) {
        join(failure, sizeof failure, " Could not write \"", form_name,
             "\" (disk full?): nothing was saved.");
        dfclose(form);
        dos_unlink(temp_name);
    } else {
        join(failure, sizeof failure, " Could not write all of \"", form_name,
             "\" - this application is incomplete.");
        const int h = dffileno(form);
        dos_lseek(h, kept_length, SEEK_SET_);
        dos_write(h, "", 0);  // cut what a lost page left
        dos_commit(h);
        dfclose(form);
    }
    form = nullptr;
}

// A finished page goes to disk at once, so an interrupted run keeps it. The first one takes
// the place of an earlier file of the form's name.
void end_page() {
    if (!form) return;
    bool ok = dfflush(form) == 0 && !dferror(form) && dos_commit(dffileno(form)) == 0;
    if (ok && on_temp) {
        ok = dos_rename(temp_name, form_name) == 0;
        if (ok) on_temp = false;
    }
    if (ok) {
        kept_length = dftell(form);
    } else {
        stop_writing();
    }
}

// Edits the fields of one page in order, then writes their lines.
constexpr int kMaxFields = 20;
constexpr int kMaxLength = 25;
static_assert([] {
    for (const ScreenShape& s : kAllShapes) {
        if (s.nfields > kMaxFields) return false;
        for (int k = 0; k < s.nfields; ++k)
            if (s.fields[k].len > kMaxLength) return false;
    }
    return true;
}());

// The page's lines (after its header) are written only once every field is answered.
void run_page(const ScreenShape& shape, const char* header = "") {
    uint8_t storage[kMaxFields][kMaxLength] = {};
    for (int k = 0; k < shape.nfields; ++k) {
        const FormField& f = shape.fields[k];
        EditField(f.col, f.row, storage[k], f.len);
    }
    if (form) dfputs(header, form);
    for (int k = 0; k < shape.nfields; ++k)
        WriteField(shape.fields[k].label, storage[k], shape.fields[k].len);
}

// The name as the field shows it: cells never typed into inside the name are blanks there, and
// blanks left at the end by Backspace are not part of a DOS name.
void shown_name(const uint8_t* stored, char* name) {
    int end = 0;
    for (int k = 0; k < kFileNameField.len; ++k)
        if (stored[k] != 0 && stored[k] != ' ') end = k + 1;
    for (int k = 0; k < end; ++k) name[k] = stored[k] ? static_cast<char>(stored[k]) : ' ';
    name[end] = 0;
}

// The last part of a path: the file's own name.
const char* file_part(const char* path) {
    const char* name = path;
    for (const char* q = path; *q; ++q)
        if (*q == '\\' || *q == '/' || *q == ':') name = q + 1;
    return name;
}

// CON, NUL, LPT1 and the other character devices, with any extension.
bool is_device(const char* path) {
    char base[9] = {};
    const char* name = file_part(path);
    for (int k = 0; k < 8 && name[k] && name[k] != '.'; ++k)
        base[k] = static_cast<char>(name[k] >= 'a' && name[k] <= 'z' ? name[k] - 32 : name[k]);
    static const char* const kDevices[] = {"CON",  "AUX",  "PRN",  "NUL",  "CLOCK$", "LPT1", "LPT2",
                                           "LPT3", "LPT4", "COM1", "COM2", "COM3",   "COM4"};
    for (const char* d : kDevices)
        if (std::strcmp(base, d) == 0) return true;
    return false;
}

// Why DOS cannot hold one part of a typed path as a name; nullptr when it can. A name has at
// most one dot, 1-8 characters before it and 0-3 after it, all of DOS's name characters.
const char* name_problem(const char* part, int n) {
    int dot = -1;
    for (int k = 0; k < n; ++k) {
        const char c = part[k];
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || (c && std::strchr("!#$%&'()-@^_`{}~", c));
        if (c == '.') {
            if (dot >= 0) return "has more than one dot";
            dot = k;
        } else if (!ok) {
            return "has a character DOS names cannot hold";
        }
    }
    const int base = dot < 0 ? n : dot, ext = dot < 0 ? 0 : n - dot - 1;
    if (base == 0) return "has no name before the dot";
    if (base > 8) return "has more than 8 characters before the dot";
    if (ext > 3) return "has more than 3 characters after the dot";
    if (dot >= 0 && ext == 0) return "ends with a dot";
    return nullptr;
}

// The same for a whole typed path: an optional drive, folders (or . and ..) and the file's name.
const char* path_problem(const char* path) {
    const char* p = path;
    if (p[0] && p[1] == ':') p += 2;
    for (;;) {
        const char* end = p;
        while (*end && *end != '\\' && *end != '/') ++end;
        const int n = static_cast<int>(end - p);
        const bool dots = (n == 1 && p[0] == '.') || (n == 2 && p[0] == '.' && p[1] == '.');
        if (!*end) return dots || n == 0 ? "is a folder, not a file" : name_problem(p, n);
        if (n > 0 && !dots) {
            if (const char* why = name_problem(p, n)) return why;
        }
        p = end + 1;
    }
}

// Forms of an earlier run that was stopped before its first page was on disk: temporary files
// of DOS's 8-hex-digit names in `folder` that begin as our forms do. One that is open in another
// run is held by DOS and stays.
void remove_stale_temps(const char* folder) {
    char mask[24];
    join(mask, sizeof mask, folder, "????????");
    ffblk blk;
    for (int found = findfirst(mask, &blk, FA_HIDDEN | FA_SYSTEM); found == 0;
         found = findnext(&blk)) {
        bool hex = std::strlen(blk.ff_name) == 8;
        for (int k = 0; k < 8 && hex; ++k)
            hex = std::strchr("0123456789ABCDEF", blk.ff_name[k]) != nullptr && blk.ff_name[k];
        if (!hex || blk.ff_fsize < sizeof kFormStart - 1) continue;
        char path[24];
        join(path, sizeof path, folder, blk.ff_name);
        char head[sizeof kFormStart - 1] = {};
        const int h = dos_open(path, O_RDONLY_);
        if (h < 0) continue;
        const int got = dos_read(h, head, sizeof head);
        dos_close(h);
        if (got == static_cast<int>(sizeof head) && std::memcmp(head, kFormStart, sizeof head) == 0)
            dos_unlink(path);
    }
}

enum class Existing { None, Folder, Form, ReadOnlyForm, Other };

Existing existing(const char* name) {
    ffblk blk;
    if (findfirst(name, &blk, FA_RDONLY | FA_HIDDEN | FA_SYSTEM | FA_DIREC) != 0)
        return Existing::None;
    if (blk.ff_attrib & FA_DIREC) return Existing::Folder;
    char head[sizeof kFormStart - 1] = {};
    const int h = dos_open(name, O_RDONLY_);
    if (h < 0) return Existing::Other;
    const int got = dos_read(h, head, sizeof head);
    dos_close(h);
    if (got != static_cast<int>(sizeof head) || std::memcmp(head, kFormStart, sizeof head) != 0)
        return Existing::Other;
    return blk.ff_attrib & FA_RDONLY ? Existing::ReadOnlyForm : Existing::Form;
}

// Y or N to the question on the file-name panel.
bool ask_yes(const char* question) {
    message(kFileNameMessageRow, question);
    _setcursortype(_NOCURSOR);
    for (;;) {
        const int key = read_key();
        if (key == 'y' || key == 'Y' || key == 'n' || key == 'N') {
            _setcursortype(_NORMALCURSOR);
            return key == 'y' || key == 'Y';
        }
    }
}

[[noreturn]] void leave_unsaved() {
    textattr(kGreyOnBlack);
    clrscr();
    cputs("\xB3 Ormen Application Generator v5.0\r\n");
    cputs("\xB3 Nothing was saved: no file was created or changed.\r\n");
    dos_exit(1);
}

// Asks for the file name until the form can be created and its heading written. An existing
// file is replaced only when it is an earlier form and the applicant says so; Esc leaves once
// a name was refused.
void open_form() {
    const char* problem = nullptr;
    char text[96];
    for (;;) {
        show(kTitleShape, screen_title);
        show(kFileNameShape, screen_filename);
        if (problem) message(kFileNameMessageRow, problem);
        uint8_t name[13] = {};
        if (!EditField(kFileNameField.col, kFileNameField.row, name, kFileNameField.len,
                       problem != nullptr))
            leave_unsaved();
        shown_name(name, form_name);
        problem = text;
        if (form_name[0] == 0) {
            problem = " No file name given: type a name in name.ext form.";
            continue;
        }
        if (std::strchr(form_name, ' ')) {
            join(text, sizeof text, " \"", form_name, "\" has a blank in it: type another name.");
            continue;
        }
        if (const char* why = path_problem(form_name)) {
            char reason[64];
            join(reason, sizeof reason, "\" ", why, ": type another name.");
            join(text, sizeof text, " \"", form_name, reason);
            continue;
        }
        if (is_device(form_name)) {
            join(text, sizeof text, " \"", form_name,
                 "\" is a device, not a file: type another name.");
            continue;
        }
        const Existing there =
            std::strpbrk(form_name, "*?") ? Existing::Folder : existing(form_name);
        if (there == Existing::Other) {
            join(text, sizeof text, " \"", form_name,
                 "\" is no application form and is kept: type another name.");
            continue;
        }
        if (there == Existing::ReadOnlyForm) {
            join(text, sizeof text, " \"", form_name, "\" is read-only: type another name.");
            continue;
        }
        if (there == Existing::Form) {
            join(text, sizeof text, " \"", form_name,
                 "\" holds an earlier application. Replace it? (Y/N)");
            if (!ask_yes(text)) {
                problem = nullptr;
                continue;
            }
        }
        if (there == Existing::Folder) {
            join(text, sizeof text, " \"", form_name, "\" is a folder: type another name.");
            continue;
        }
        // The folder of the typed name: where the temporary file goes.
        std::strcpy(temp_name, form_name);
        *const_cast<char*>(file_part(temp_name)) = 0;
        remove_stale_temps(temp_name);
        // A new name is created here and at once removed, as the rename will need it, so that
        // a name the disk refuses (a link out of the drive, no rights) is found now.
        bool creatable = true;
        if (there == Existing::None) {
            const int h = dos_creatnew(form_name);
            creatable = h >= 0;
            if (creatable) {
                dos_close(h);
                dos_unlink(form_name);
            }
        }
        const int temp = creatable ? dos_creattemp(temp_name) : -1;
        form = temp >= 0 ? dfdopen(temp, "w") : nullptr;
        if (temp >= 0 && !form) dos_close(temp);
        if (!form) {
            if (temp >= 0) dos_unlink(temp_name);
            join(text, sizeof text, " Cannot create \"", form_name,
                 "\": type another name. Esc leaves.");
            continue;
        }
        on_temp = true;
        dfputs("\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4-\n", form);
        dfprintf(form, "Ormen Application Form (v5.0) - %s\n", kCredit);
        dfputs("\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4-\n\n", form);
        dfputs("\xC4 General Questions \xC4\xC4\xC4\xC4\xC4\n", form);
        if (dfflush(form) == 0 && !dferror(form)) return;
        dfclose(form);
        form = nullptr;
        on_temp = false;
        dos_unlink(temp_name);  // no half-written heading stays behind
        join(text, sizeof text, " Cannot write \"", form_name,
             "\" (disk full?): type another name. Esc leaves.");
    }
}

// Ctrl+C or Ctrl+Break: the finished pages stay, the page being answered is not written.
[[noreturn]] void interrupted() {
    textattr(kGreyOnBlack);
    clrscr();
    _setcursortype(_NORMALCURSOR);
    cputs("^C\r\n");
    char text[96];
    if (form && on_temp) {
        dfclose(form);
        dos_unlink(temp_name);
        join(text, sizeof text, "Nothing was saved: no file was created or changed.");
    } else if (form) {
        dfclose(form);
        join(text, sizeof text, "\"", form_name, "\" holds the pages finished so far.");
    } else if (write_failed) {
        join(text, sizeof text, failure + 1);
    } else {
        join(text, sizeof text, "Nothing was saved: no file was created or changed.");
    }
    form = nullptr;
    cprintf("\xB3 %s\r\n", text);
    dos_exit(1);
}

[[noreturn]] void closing() {
    _setcursortype(_NOCURSOR);
    if (form) {
        dfputs("\n\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4-\n", form);
        dfputs("End of Application\n", form);
    }
    end_page();
    show(kClosingShape, screen_closing);
    if (write_failed) message(kClosingMessageRow, failure);
    read_key();
    textattr(kGreyOnBlack);
    clrscr();
    if (form && dfclose(form) != 0) write_failed = true;
    form = nullptr;
    _setcursortype(_NORMALCURSOR);
    cputs("\xB3 Ormen Application Generator v5.0\r\n");
    cprintf("\xB3 %s\r\n", kCredit);
    if (write_failed) cprintf("\xB3%s\r\n", failure);
    dos_exit(1);
}

void run_section(int s) {
    const Section& sec = kSectionTable[s];
    section_flag[s] = 1;
    show(sec.panel, kSectionImages[s]);
    show(kStatusShape, screen_status);
    run_page(sec.panel, sec.header);
    end_page();
}

void draw_entry(int k, uint8_t attr) {
    textattr(attr);
    gotoxy(kMenuCol, kMenuRow + k);
    cputs(k < kSections ? kSectionTable[k].entry : kLeaveEntry);
}

[[noreturn]] void MainMenu() {
    for (;;) {
        show(kMenuShape, screen_menu);
        if (write_failed) message(kMenuMessageRow, failure);
        for (int k = 0; k <= kSections; ++k) draw_entry(k, kBrownOnBlack);
        _setcursortype(_NOCURSOR);
        int s = 0;
        draw_entry(s, kYellowOnBlue);
        bool ran = false;
        while (!ran) {
            // The second byte of an extended key acts alone.
            const int key = read_key() & 0xFF;
            if ((key == 0x48 || key == 0x4B) && s > 0) {
                draw_entry(s, kBrownOnBlack);
                draw_entry(--s, kYellowOnBlue);
            } else if ((key == 0x50 || key == 0x4D) && s < kSections) {
                draw_entry(s, kBrownOnBlack);
                draw_entry(++s, kYellowOnBlue);
            } else if (key == 13 || key == 32) {
                _setcursortype(_NORMALCURSOR);
                if (s < kSections && !section_flag[s]) {
                    run_section(s);
                    ran = true;
                } else if (s == kSections) {
                    closing();
                } else {
                    _setcursortype(_NOCURSOR);
                }
            }
        }
    }
}

int ormapp_main(int, char**) {
    std::memset(section_flag, 0, sizeof section_flag);
    REGS r;
    r.x.ax = 0x0003;
    int86(0x10, &r, &r);
    clrscr();
    textattr(kGreyOnBlue);
    remove_stale_temps("");
    open_form();
    show(kTitleShape, screen_title);
    show(kStatusShape, screen_status);
    run_page(kTitleShape);
    end_page();
    MainMenu();
}

}  // namespace

}  // namespace ormapp

int main(int argc, char** argv) {
    // The questionnaire always ends with status 1.
    return pc_run(argc, argv, ormapp::ormapp_main,
                  {"ORMAPP", 60, "ormapp", "[FOLDER]",
                   "ORMAPP, the group's text-mode application generator: a questionnaire that\n"
                   "writes a fixed-column form file under the name you type.",
                   1});
}
