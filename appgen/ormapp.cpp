// ORMAPP: the Ormen application generator. Asks for a file name, the general questions and
// any of six application sections, and appends each finished page to the form file.
#include <pc/pc.h>

#include <cstring>
#include <initializer_list>

#include "layout.h"
#include "screens.h"

namespace {

using namespace ormapp;

constexpr uint8_t kGreyOnBlue = 0x17;
constexpr uint8_t kBrownOnBlack = 0x06;
constexpr uint8_t kYellowOnBlue = 0x1E;
constexpr uint8_t kGreyOnBlack = 0x07;
constexpr uint8_t kMessageAttr = 0x4F;  // white on red

constexpr const char* kCredit = "code by Lindorm, art by Sjoorm of Ormen";

const uint8_t* const kSectionImages[kSections] = {screen_ansi,  screen_vga,     screen_musician,
                                                  screen_coder, screen_courier, screen_dist};

DFILE* form = nullptr;
char form_name[13];
bool write_failed = false;  // a page could not be written whole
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

void EditField(int col, int row, uint8_t* storage, int n) {
    textattr(kGreyOnBlue);
    gotoxy(col - 1, row);
    for (int k = 0; k < n + 2; ++k) putch(' ');
    gotoxy(col, row);
    int i = 0;
    for (;;) {
        int key = getch();
        if (key == 13) return;
        if (key == 0) {
            int scan = getch();
            if (scan == 0x4B && i > 0) {
                --i;
                gotoxy(col + i, row);
            } else if (scan == 0x4D && i < n) {
                ++i;
                gotoxy(col + i, row);
                if (i < n) storage[i] = ' ';
            }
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
    dfputs(label, form);
    dfwrite(storage, 1, static_cast<size_t>(n), form);
    dfputs("\n", form);
}

// A finished page goes to disk at once, so an interrupted run keeps it.
void end_page() {
    if (dfflush(form) != 0 || dferror(form)) write_failed = true;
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

void run_page(const ScreenShape& shape) {
    uint8_t storage[kMaxFields][kMaxLength] = {};
    for (int k = 0; k < shape.nfields; ++k) {
        const FormField& f = shape.fields[k];
        EditField(f.col, f.row, storage[k], f.len);
    }
    for (int k = 0; k < shape.nfields; ++k)
        WriteField(shape.fields[k].label, storage[k], shape.fields[k].len);
}

// Asks for the file name until the form file can be created and its heading written.
void open_form() {
    const char* problem = nullptr;
    char text[96];
    for (;;) {
        show(kTitleShape, screen_title);
        show(kFileNameShape, screen_filename);
        if (problem) message(kFileNameMessageRow, problem);
        uint8_t name[13] = {};
        EditField(kFileNameField.col, kFileNameField.row, name, kFileNameField.len);
        std::memcpy(form_name, name, sizeof form_name);
        // Blanks left at the end by Backspace are not part of a DOS name.
        for (size_t k = std::strlen(form_name); k > 0 && form_name[k - 1] == ' '; --k)
            form_name[k - 1] = 0;
        if (form_name[0] == 0) {
            problem = " No file name given: type a name in name.ext form.";
            continue;
        }
        form = dfopen(form_name, "w");
        if (!form) {
            join(text, sizeof text, " Cannot create \"", form_name, "\": type another name.");
            problem = text;
            continue;
        }
        dfputs("\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4-\n", form);
        dfprintf(form, "Ormen Application Form (v5.0) - %s\n", kCredit);
        dfputs("\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4-\n\n", form);
        dfputs("\xC4 General Questions \xC4\xC4\xC4\xC4\xC4\n", form);
        if (dfflush(form) == 0 && !dferror(form)) return;
        dfclose(form);
        form = nullptr;
        dos_unlink(form_name);  // no half-written heading stays behind under a name not used
        join(text, sizeof text, " Cannot write \"", form_name,
             "\" (disk full?): type another name.");
        problem = text;
    }
}

[[noreturn]] void closing() {
    _setcursortype(_NOCURSOR);
    dfputs("\n\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4-\n", form);
    dfputs("End of Application\n", form);
    end_page();
    show(kClosingShape, screen_closing);
    char text[96];
    join(text, sizeof text, " Could not write all of \"", form_name,
         "\" - this application is incomplete.");
    if (write_failed) message(kClosingMessageRow, text);
    if (getch() == 0) getch();
    textattr(kGreyOnBlack);
    clrscr();
    if (dfclose(form) != 0) write_failed = true;
    form = nullptr;
    _setcursortype(_NORMALCURSOR);
    cputs("\xB3 Ormen Application Generator v5.0\r\n");
    cprintf("\xB3 %s\r\n", kCredit);
    if (write_failed) cprintf("\xB3%s\r\n", text);
    dos_exit(1);
}

void run_section(int s) {
    const Section& sec = kSectionTable[s];
    section_flag[s] = 1;
    dfputs(sec.header, form);
    show(sec.panel, kSectionImages[s]);
    show(kStatusShape, screen_status);
    run_page(sec.panel);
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
        for (int k = 0; k <= kSections; ++k) draw_entry(k, kBrownOnBlack);
        _setcursortype(_NOCURSOR);
        int s = 0;
        draw_entry(s, kYellowOnBlue);
        bool ran = false;
        while (!ran) {
            int key = getch();
            if (key == 0) continue;  // the second byte of an extended key acts alone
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
    open_form();
    show(kTitleShape, screen_title);
    show(kStatusShape, screen_status);
    run_page(kTitleShape);
    end_page();
    MainMenu();
}

}  // namespace

int main(int argc, char** argv) {
    return pc_run(argc, argv, ormapp_main, {"ORMAPP", 60});
}
