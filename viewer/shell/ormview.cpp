/*
 * Sets up sound, buffers and the mode table, then loops: draw the title, take a name from the
 * browser, hand that file to music, program launching, the AGSE decoder or the ANSI views, until
 * an empty name comes back. File data travels through two 64000-byte buffers whose filled lengths
 * stand in l1 and l2; handle_file fills them and the show functions consume them. An AGSE stream
 * is read on through the same pair until it ends, while an ANSI uses at most the first 128000
 * bytes of its file.
 */
#include "ormview.h"

#include <pc/pc.h>

#include <cstring>

#include "../agse/agse.h"
#include "../ansi/ansi.h"
#include "../ansi/e80x60.h"
#include "../ansi/scroll.h"
#include "../common/picture.h"
#include "../common/sauce.h"
#include "../common/settings.h"
#include "../common/textscreen.h"
#include "../render/svga.h"
#include "../render/views.h"
#include "browser.h"
#include "music.h"
#include "programs.h"

namespace ormview {

namespace {

// Small enough that a full buffer's length still fits the 16-bit l1 and l2. A length equal to
// kHalf means that more data may follow.
constexpr unsigned kHalf = 64000;

uint8_t* buf;
uint8_t* buf2;
uint16_t l1, l2;
char s[81];
char s1[10];

// Folds only ext to upper case, so want must be given in capitals. A shorter ext is fine: its
// terminating zero mismatches and ends the loop before anything behind it is read.
bool same_ext(const char* ext, const char* want) {
    for (int i = 0; i < 3; ++i) {
        char c = ext[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != want[i]) return false;
    }
    return true;
}

// The mode slot a VESA mode fills, or 0.
int slot_for(int xres, int yres, int bits, int model) {
    if (bits == 8 && model == 4) {
        if (xres == 640 && yres == 400) return 3;
        if (xres == 640 && yres == 480) return 4;
        if (xres == 800 && yres == 600) return 5;
        if (xres == 1024 && yres == 768) return 6;
    }
    if (bits == 15) {
        if (xres == 320 && yres == 200) return 7;
        if (xres == 640 && yres == 480) return 8;
        if (xres == 800 && yres == 600) return 9;
        if (xres == 1024 && yres == 768) return 10;
    }
    return 0;
}

void start_up(int argc, char** argv) {
    dos_unlink("ORMVIEW.ERR");
    sound_init_report();

    pixelbuf = static_cast<uint8_t*>(farmalloc(kHalf));
    if (pixelbuf == nullptr) {
        dos_printf("Not enough conventional memory available!  Need %lu bytes!\n",
                   static_cast<unsigned long>(kHalf));
        sound_close();
        dos_exit(1);
    }
    buf = static_cast<uint8_t*>(farmalloc(kHalf));
    buf2 = static_cast<uint8_t*>(farmalloc(kHalf));
    if (buf == nullptr || buf2 == nullptr) {
        dos_printf("Not enough conventional memory available!\n");
        sound_close();
        dos_exit(1);
    }

    self_check();

    bool message = false;
    vesa_present = 1;
    // The version has its major number in the high byte, so 0x0102 is 1.2. Clearing vesa_present
    // makes build_mode_table stop after slot 2, which is why the table is built later.
    if (initSuperVGA() < 0x0102) {
        dos_printf("VESA 1.2 not present!  Only 320x200x256 graphics will be supported.\n");
        message = true;
        vesa_present = 0;
    }
    if (useEMS) {
        dos_printf("EMS detected.\n");
    } else {
        dos_printf("EMS not detected!  To improve performance, EMS is recommended.\n");
        message = true;
    }

    if (argc > 1) {
        std::strncpy(filemask, argv[1], 12);
        // strncpy writes no terminator when the argument has 12 or more characters:
        // "LONGFILENAME.ANS" is cut to "LONGFILENAME" and needs this zero.
        filemask[12] = 0;
    } else {
        std::strcpy(filemask, "*.*");
    }
    // The browser starts the first module by itself. One the kit cannot play would end the
    // viewer on every start in this folder: what its header already tells goes to the report,
    // and the viewer runs without music; what only opening it tells the browser shows once it
    // knows (the module is opened in the background while the first screen is drawn).
    char first[32];
    if (useEMS && first_module(first)) {
        if (const char* why = midasProbeModule(first)) {
            dos_printf("MIDAS Error: %s\n", why);
            music_start = 1;
            message = true;
        }
    }
    if (message) wait_key();

    build_mode_table();
    if (argc > 2) {
        std::strncpy(first_choice, argv[2], 12);
        first_choice[12] = 0;
    }
    set_vmode(3);
    mod = nullptr;
}

// Reader callback for sauce_art_end: ctx points to the file handle. A short read counts as
// failure, and the parameter buf hides the file-wide buffer of that name.
bool read_at(void* ctx, long offset, void* buf, unsigned n) {
    const int handle = *static_cast<int*>(ctx);
    return dos_lseek(handle, offset, SEEK_SET_) == offset &&
           dos_read(handle, buf, n) == static_cast<int>(n);
}

// Expects the first two blocks already loaded and the file positioned right behind them; closes
// the handle itself. With 150000 bytes the first pass decodes 64000 + 64000, the second 22000 + 0,
// and the short second block ends the loop.
void show_agse(int handle) {
    initAGSE();
    for (;;) {
        decodeAGSE(buf, l1);
        decodeAGSE(buf2, l2);
        if (l2 != kHalf || agse_finished()) break;
        int n = dos_read(handle, buf, kHalf);
        l1 = static_cast<uint16_t>(n > 0 ? n : 0);
        l2 = 0;
        if (l1 == kHalf) {
            n = dos_read(handle, buf2, kHalf);
            l2 = static_cast<uint16_t>(n > 0 ? n : 0);
        }
    }
    dos_close(handle);
    cleanupAGSE();
}

void show_ansi() {
    decodeANSI(buf, buf2, l1, l2);
    if (bad_ansi) {
        TextOffset = kMessageRowOffset;
        outstr("The ANSI had unknown codes in it and cannot be translated.", 0x3F);
        wait_key();
    } else if (fullscreen == 1 && fs_mode == 0) {
        if (aspect_ratio[1] == 50) set_50lines();
        if (aspect_ratio[1] == 60) SetMode60();
        scroll(aspect_ratio[1]);
    } else if (fullscreen == 1 && fs_mode == 1) {
        showVGAfullscreen();
    } else {
        // Indexed by the mode slots of slot_for, so both must change together. Slots up to 6 go to
        // the 256-colour view, 7 to 10 to the 15-bit one.
        static const int kWidth[11] = {0, 0, 320, 640, 640, 800, 1024, 320, 640, 800, 1024};
        if (display_mode <= 6) {
            showVGA(kWidth[display_mode]);
        } else {
            hicolorVGA(kWidth[display_mode]);
        }
    }
}

// Hands the chosen file on by the last three letters of its name.
void handle_file() {
    doMessage("Loading file...                 ");
    const size_t n = std::strlen(s);
    std::strcpy(s1, n >= 3 ? s + n - 3 : s);
    if (same_ext(s1, "S3M") || same_ext(s1, "MOD")) {
        if (auto_music) {
            // Cleared before starting, so the request covers one module only and the next one
            // picked goes through music_play.
            auto_music = 0;
            music_start_by_itself(s);
        } else {
            music_play(s);
        }
        return;
    }
    if (same_ext(s1, "EXE") || same_ext(s1, "COM")) {
        run_program(s);
        return;
    }
    const int handle = dos_open(s, O_RDONLY_);
    if (handle < 0) {
        TextOffset = kMessageRowOffset;
        outstr(s, 0x08);
        outstr(dos_errno == 0x05 ? " cannot be read!" : " was not found!", 0x3F);
        wait_key();
        return;
    }
    l2 = 0;
    int got = dos_read(handle, buf, kHalf);
    l1 = static_cast<uint16_t>(got > 0 ? got : 0);
    if (l1 == kHalf) {
        got = dos_read(handle, buf2, kHalf);
        l2 = static_cast<uint16_t>(got > 0 ? got : 0);
    }
    // The content decides here, not the extension. This must precede the SAUCE lookup, whose
    // reader moves the file position that show_agse continues from.
    if (l1 > 0 && buf[0] == 0xFF) {
        show_agse(handle);
        return;
    }
    // A SAUCE record is no art, whichever of the two halves it falls in.
    int h = handle;
    const long art = sauce_art_end(dos_filelength(handle), read_at, &h);
    // Cuts the lengths back to the end of the art. With l1 = 64000, l2 = 1000 and art = 64500, l2
    // becomes 500; art ending beyond both halves leaves them as they are.
    if (art < l1) {
        l1 = static_cast<uint16_t>(art);
        l2 = 0;
    } else if (art < static_cast<long>(l1) + l2) {
        l2 = static_cast<uint16_t>(art - l1);
    }
    dos_close(handle);
    show_ansi();
}

void exit_sequence() {
    set_vmode(3);
    // The module has to be stopped while the sound kit is still up.
    if (mod != nullptr) music_stop();
    sound_close();
    farfree(buf2);
    farfree(buf);
    farfree(pixelbuf);
}

}  // namespace

// Slot 2 is available even without VESA; a slot left at 0 has no mode. If the list holds two modes
// for one slot, the later one wins.
void build_mode_table() {
    std::memset(modes, 0, sizeof modes);
    std::memset(pages, 0, sizeof pages);
    modes[2] = 1;
    if (!vesa_present) return;
    for (int i = 0; modeList[i] != -1; ++i) {
        int xres, yres, bpl, bits, model, maxpage;
        long pagesize;
        if (!getSuperVGAModeInfo(modeList[i], &xres, &yres, &bpl, &bits, &model, &maxpage,
                                 &pagesize)) {
            continue;
        }
        const int slot = slot_for(xres, yres, bits, model);
        if (slot == 0) continue;
        modes[slot] = static_cast<int16_t>(modeList[i]);
        if (slot <= 6) pages[slot] = static_cast<int16_t>(maxpage);
    }
}

void menu_title() {
    decodeANSI(TITLEDATA, nullptr, sizeof TITLEDATA, 0);
    TextOffset = 0;
    for (int cell = 0; cell < 25 * kPicCols; ++cell) OutCh(charbuf[cell], attrbuf[cell]);
}

int ormview_main(int argc, char** argv) {
    start_up(argc, argv);
    for (;;) {
        menu_title();
        fetch_name(s);
        // Neither flag comes with a file to open, so the browser is asked again. Help overwrites
        // the decoded picture and the screen, hence the title is redrawn before the next
        // fetch_name.
        while (re_dir || show_help) {
            if (show_help) {
                decodeANSI(HELPDATA, nullptr, sizeof HELPDATA, 0);
                scroll(25);
                menu_title();
            }
            fetch_name(s);
        }
        if (s[0] == 0) break;
        handle_file();
    }
    exit_sequence();
    return 0;
}

}  // namespace ormview
