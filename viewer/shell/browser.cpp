/*
 * Builds an 80-entry list of folders and files from DOS searches and lets the user move through it
 * in a five-row window. fetch_name is the way in: it reads the list when dir_loaded is clear, may
 * answer at once with a module or the command line's file, and otherwise loops over draw, key and
 * action. The answer is the path in s together with the flags re_dir, show_help and auto_music.
 * Changing the folder or the mask only clears dir_loaded, so the next call does the reading.
 */
#include "browser.h"

#include <pc/pc.h>

#include <cstdio>
#include <cstring>

#include "../common/settings.h"
#include "../common/textscreen.h"
#include "music.h"

namespace ormview {

// Index i means the same entry in all three arrays. 13 bytes hold an 8.3 name of 12 characters and
// its closing zero.
char filename[kMaxEntries][13];
uint8_t fileattr[kMaxEntries];
SAUCEREC filesauce[kMaxEntries];
int16_t filecount = -1;
uint16_t dir_pos;
char first_choice[13];

namespace {

constexpr uint8_t kLabel = 0x38;  // dark grey on cyan
constexpr uint8_t kValue = 0x3F;  // white on cyan
constexpr int kFirstListRow = 15;
constexpr int kNameColumn = 36;
constexpr int kTitleColumn = 54;

bool dir_unreadable = false;  // DOS could not read the current folder

// Indexed by display_mode. The names are padded to 12 characters so that a shorter one wipes the
// longer one drawn before it.
const char* const kModeNames[11] = {
    "",
    "",
    "320x200x256 ",
    "640x400x256 ",
    "640x480x256 ",
    "800x600x256 ",
    "1024x768x256",
    "320x200x32k ",
    "640x480x32k ",
    "800x600x32k ",
    "1024x768x32k",
};

// fetch_name takes one of these per pass before it asks the keyboard, so a page key moves the
// selection in single steps, with a redraw for each.
int pending_down = 0;  // simulated Down keys left from a PgDn
int pending_up = 0;

// Rows and columns count from 0, two bytes to a cell: row 21, column 15 is offset 21 * 160 + 30 =
// 3390.
void at(int row, int column) {
    TextOffset = static_cast<uint16_t>(row * 160 + column * 2);
}

bool same_name(const char* a, const char* b) {
    for (;; ++a, ++b) {
        char x = *a >= 'a' && *a <= 'z' ? static_cast<char>(*a - 'a' + 'A') : *a;
        char y = *b >= 'a' && *b <= 'z' ? static_cast<char>(*b - 'a' + 'A') : *b;
        if (x != y) return false;
        if (x == 0) return true;
    }
}

// Only the name is folded to upper case, so ext must be three upper-case characters without the
// dot.
bool ends_with(const char* name, const char* ext) {
    size_t n = std::strlen(name);
    if (n < 3) return false;
    for (int i = 0; i < 3; ++i) {
        char c = name[n - 3 + i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != ext[i]) return false;
    }
    return true;
}

// The folder part of the mask ("SUB\\" of "SUB\\*.ANS", "" for a bare mask): the listed files
// lie there, so their titles are read and they are opened through it.
void mask_folder(char* out) {
    // n ends one past the last separator: "C:\ART\*.ANS" gives 7 and the folder "C:\ART\". With no
    // separator it stays 0 and out becomes "".
    size_t n = 0;
    for (size_t k = 0; filemask[k]; ++k)
        if (filemask[k] == '\\' || filemask[k] == '/' || filemask[k] == ':') n = k + 1;
    std::memcpy(out, filemask, n);
    out[n] = 0;
}

// A listed file's DOS path: the mask's folder and the name.
void listed_path(int entry, char* out) {
    mask_folder(out);
    std::strcat(out, filename[entry]);
}

// Two searches share one count, so folders come first and the total stays within kMaxEntries. The
// titles are read afterwards, when the number of entries is settled.
void read_directory() {
    dir_pos = 0;
    doMessage("Please Wait, Reading the Directory . . .");
    // The copies below take 12 bytes and write no terminator; the 13th byte is zero because of
    // this clearing.
    std::memset(filename, 0, sizeof filename);
    std::memset(fileattr, 0, sizeof fileattr);
    std::memset(filesauce, 0, sizeof filesauce);

    int count = 0;
    ffblk ff;
    for (int found = findfirst("*.*", &ff, FA_DIREC); found == 0 && count < kMaxEntries;
         found = findnext(&ff)) {
        // A DOS search with FA_DIREC returns ordinary files as well as folders; the files are left
        // to the second search, which applies the mask.
        if (ff.ff_attrib != FA_DIREC) continue;
        std::memcpy(filename[count], ff.ff_name, 12);
        fileattr[count] = ff.ff_attrib;
        ++count;
    }
    int found = count < kMaxEntries ? findfirst(filemask, &ff, 0) : -1;
    // DOS denies the search in a folder it cannot read: only "." and ".." are listed.
    dir_unreadable = found != 0 && dos_errno == 0x05;
    for (; found == 0 && count < kMaxEntries; found = findnext(&ff)) {
        std::memcpy(filename[count], ff.ff_name, 12);
        fileattr[count] = ff.ff_attrib;
        ++count;
    }
    filecount = static_cast<int16_t>(count - 1);
    for (int i = 0; i < count; ++i) {
        if (fileattr[i] == FA_DIREC) continue;
        char path[32];
        listed_path(i, path);
        read_sauce(path, &filesauce[i]);
    }
    dir_loaded = 1;
}

void status_pair(const char* label, const char* value) {
    outstr(label, kLabel);
    outstr(value, kValue);
}

// Texts that change are padded to a fixed width, since the line is overwritten in place and never
// cleared first.
void draw_status() {
    char mode[24];
    if (fullscreen) {
        if (fs_mode == 0) {
            std::snprintf(mode, sizeof mode, "80x%2d Text  ", aspect_ratio[1]);
        } else {
            // 60 rows of 8 lines make 480; 50 rows of 8 and 25 rows of 16 both make 400.
            std::strcpy(mode, aspect_ratio[1] == 60 ? "640x480x256 " : "640x400x256 ");
        }
    } else {
        std::strcpy(mode, kModeNames[display_mode]);
    }
    char mask[6];
    // Pads or cuts to exactly five characters: "*.*" gets two blanks, "SUB\*.ANS" shows as
    // "SUB\*".
    std::snprintf(mask, sizeof mask, "%-5.5s", filemask);
    at(21, 15);
    status_pair("F1 ", "Help");
    status_pair("  F2/F3 Mode: ", mode);
    status_pair("  F4 Mask: ", mask);
    status_pair("  ESC ", "Quit");

    char ratio[8];
    std::snprintf(ratio, sizeof ratio, "%d", aspect_ratio[fullscreen]);
    at(22, 14);
    status_pair("F5 Aspect Ratio: ", ratio);
    status_pair(" F6 View: ", fullscreen ? "Full Screen" : "Compacted  ");
    status_pair(" F7 ExColor: ", excolor ? " Enabled" : "Disabled");
}

// Row sel holds the selection and the other rows follow from it. With filecount 20 and dir_pos 7,
// sel is 2 and entries 5 to 9 show; at dir_pos 20, sel is 4 and entries 16 to 20 show.
void draw_list() {
    const int sel = selection_row(dir_pos, filecount);
    for (int k = 0; k < kListRows; ++k) {
        const int entry = static_cast<int>(dir_pos) - sel + k;
        at(kFirstListRow + k, kNameColumn);
        // Short lists reach this on both sides: with filecount 2 and dir_pos 2, sel is 4, so the
        // first two rows ask for entries -2 and -1 and are blanked.
        if (entry < 0 || entry > filecount) {
            outstr("            ", 0x0B);
            at(kFirstListRow + k, kTitleColumn);
            outstr("                       ", 0x07);
            continue;
        }
        const bool is_dir = fileattr[entry] == FA_DIREC;
        const bool selected = k == sel;
        const uint8_t attr = is_dir ? (selected ? 0x70 : 0x0F) : (selected ? 0x7F : 0x0B);
        char name[16];
        std::snprintf(name, sizeof name, "%12s", filename[entry]);
        outstr(name, attr);

        at(kFirstListRow + k, kTitleColumn);
        int shown = 0;
        if (!is_dir && sauce_valid(filesauce[entry])) {
            char title[kSauceTitleShown + 1];
            shown = sauce_title(filesauce[entry], title);
            outstr(title, 0x08);
        }
        // A shorter title leaves no trace of the row's previous text.
        for (; shown < kSauceTitleShown; ++shown) OutCh(' ', 0x07);
    }
}

// The full-screen view has two states, text and graphics, so one step is a toggle. Graphics needs
// both 640x400 and 640x480 (modes 3 and 4), because the aspect ratio can switch between them
// afterwards.
void previous_mode() {
    if (fullscreen) {
        fs_mode = static_cast<int16_t>(fs_mode ^ 1);
        if (!(modes[3] && modes[4])) fs_mode = 0;
        return;
    }
    // Ends only if some mode from kFirstMode to kLastMode is available; with a single one it comes
    // round to that mode again.
    do {
        display_mode = static_cast<int16_t>(display_mode - 1);
        if (display_mode < kFirstMode) display_mode = kLastMode;
    } while (modes[display_mode] == 0);
}

void next_mode() {
    if (fullscreen) {
        previous_mode();
        return;
    }
    do {
        display_mode = static_cast<int16_t>(display_mode + 1);
        if (display_mode > kLastMode) display_mode = kFirstMode;
    } while (modes[display_mode] == 0);
}

// Each view keeps its own ratio. Full screen cycles 25, 50, 60; the compacted view turns 60
// straight back into 25 and so alternates between 25 and 50.
void next_aspect_ratio() {
    int16_t& ratio = aspect_ratio[fullscreen];
    ratio = static_cast<int16_t>(ratio == 25 ? 50 : ratio == 50 ? 60 : 25);
    if (!fullscreen && ratio == 60) ratio = 25;
}

// gotoxy counts from 1, unlike at(). Column 22 is the first cell after the 21 characters of the
// prompt. The old mask is overwritten, not offered for editing.
void enter_mask() {
    gotoxy(1, 25);
    textattr(0x08);
    cputs("Enter new file mask:             ");
    gotoxy(22, 25);
    input(filemask, 12);
    gotoxy(1, 25);
    cputs("                                  ");
    gotoxy(1, 1);
}

}  // namespace

// s needs length + 1 bytes. Enter is the only way out; characters beyond the limit are ignored
// without an echo.
void input(char* s, int length) {
    int n = 0;
    for (;;) {
        int c = getch();
        // An extended key arrives as 0 and a scan code. Left unread, the code of Up (0x48) would
        // be typed as an H.
        if (c == 0) {
            getch();  // the scan code of an extended key
            continue;
        }
        if (c == 13) break;
        if (c >= 0x20 && c <= 0x7F) {
            if (n < length) {
                s[n++] = static_cast<char>(c);
                putch(c);
            }
        } else if (c == 8 && n > 0) {
            --n;
            putch(8);
            putch(' ');
            putch(8);
        }
    }
    s[n] = 0;
}

// Must walk the directory in the same order and with the same limit as read_directory, or it would
// name a module the browser does not list.
bool first_module(char* s) {
    // The list as the browser reads it: folders first, then the files of the mask, 80 at most.
    int count = 0;
    ffblk ff;
    for (int found = findfirst("*.*", &ff, FA_DIREC); found == 0 && count < kMaxEntries;
         found = findnext(&ff)) {
        if (ff.ff_attrib == FA_DIREC) ++count;
    }
    // Every file counts, module or not: after 78 folders only two files are looked at.
    for (int found = count < kMaxEntries ? findfirst(filemask, &ff, 0) : -1;
         found == 0 && count < kMaxEntries; found = findnext(&ff), ++count) {
        if (ends_with(ff.ff_name, "S3M") || ends_with(ff.ff_name, "MOD")) {
            mask_folder(s);
            std::strcat(s, ff.ff_name);
            return true;
        }
    }
    return false;
}

// An empty s has several meanings: re_dir set means a new folder or mask, show_help means F1, and
// neither is what Esc leaves.
void fetch_name(char* s) {
    re_dir = 0;
    show_help = 0;
    s[0] = 0;
    if (!dir_loaded) read_directory();
    TextOffset = kMessageRowOffset;
    // Wipes the 40 characters of the reading message; the unreadable-folder message has to come
    // after this.
    for (int i = 0; i < 40; ++i) OutCh(' ', 0x08);
    if (dir_unreadable) doMessage("This folder cannot be read.");

    const bool module_chosen = ends_with(first_choice, "S3M") || ends_with(first_choice, "MOD");
    if (!music_start) {
        // Set before the conditions are tested, so the automatic start gets one chance per run.
        // When it returns a module, first_choice is still there for the next call.
        music_start = 1;
        if (useEMS && !module_chosen) {
            // Directories come first in the list; one named like a module is no module.
            for (int i = 0; i <= filecount; ++i) {
                if (fileattr[i] == FA_DIREC) continue;
                if (ends_with(filename[i], "S3M") || ends_with(filename[i], "MOD")) {
                    listed_path(i, s);
                    auto_music = 1;
                    return;
                }
            }
        }
    }

    if (first_choice[0]) {
        for (int i = 0; i <= filecount; ++i)
            if (same_name(filename[i], first_choice)) dir_pos = static_cast<uint16_t>(i);
        std::strcpy(s, first_choice);
        // Cleared so that the next call opens the browser, with dir_pos already on this file if it
        // was found in the list.
        first_choice[0] = 0;
        return;
    }

    pending_down = pending_up = 0;
    bool quit = false;
    for (bool first = true; !quit; first = false) {
        // After a key that keeps the list: a module that started by itself and turned out to be
        // one the kit cannot play says so (a key that leaves the list does not wait for that).
        if (!first) report_music_failure();
        draw_status();
        draw_list();

        int key;
        bool extended = true;
        // Simulated keys go through the same cases as real ones, with extended still true, so the
        // ends of the list stop them too.
        if (pending_down > 0) {
            --pending_down;
            key = 0x50;
        } else if (pending_up > 0) {
            --pending_up;
            key = 0x48;
        } else {
            key = getch();
            extended = key == 0;
            if (extended) key = getch();
        }
        s[0] = 0;

        if (!extended) {
            if (key == 13) {
                // Enter in a folder that shows nothing (its root cannot be read) stays.
                if (filecount < 0 && dir_unreadable) continue;
                // An empty list in a readable folder skips this and still leaves, with s empty.
                if (filecount >= 0 && static_cast<int>(dir_pos) <= filecount) {
                    if (fileattr[dir_pos] == FA_DIREC) {
                        dos_chdir(filename[dir_pos]);
                        re_dir = 1;
                        dir_loaded = 0;
                    } else {
                        listed_path(dir_pos, s);
                    }
                }
                quit = true;
            } else if (key == 27) {
                quit = true;
            }
            continue;
        }

        switch (key) {
            case 0x3B:  // F1
                show_help = 1;
                quit = true;
                break;
            case 0x3C:  // F2
                previous_mode();
                break;
            case 0x3D:  // F3
                next_mode();
                break;
            case 0x3E:  // F4
                enter_mask();
                re_dir = 1;
                dir_loaded = 0;
                quit = true;
                break;
            case 0x3F:  // F5
                next_aspect_ratio();
                break;
            case 0x40:  // F6
                // The value must stay 0 or 1, as it also indexes aspect_ratio.
                fullscreen = static_cast<int16_t>(fullscreen ^ 1);
                break;
            case 0x41:  // F7
                excolor = static_cast<int16_t>(excolor ^ 1);
                break;
            case 0x47:  // Home
                dir_pos = 0;
                break;
            case 0x48:  // Up
            case 0x4B:  // Left
                if (dir_pos > 0) --dir_pos;
                break;
            case 0x49:  // PgUp
                pending_up = 5;
                break;
            case 0x4D:  // Right
            case 0x50:  // Down
                if (static_cast<int>(dir_pos) < filecount) ++dir_pos;
                break;
            case 0x4F:  // End
                // Without the test, an empty list's -1 would become 65535 in the unsigned dir_pos.
                if (filecount >= 0) dir_pos = static_cast<uint16_t>(filecount);
                break;
            case 0x51:  // PgDn
                pending_down = 5;
                break;
            default:
                break;
        }
    }
}

}  // namespace ormview
