// The views of an ANSI picture: text in 25, 50 and 60 rows, full screen (text and graphics),
// compacted in 256 and 32k colours at every width, driven by scrolling keys and left with Esc.
// Every view ends in text mode 3 with the far heap as it was, and all but the full-screen view
// (which converts it in place) leave the picture buffer as it was.
#include <pc/pc.h>

#include <cstring>
#include <string>
#include <vector>

#include "../viewer/ansi/ansi.h"
#include "../viewer/ansi/e80x60.h"
#include "../viewer/ansi/scroll.h"
#include "../viewer/common/picture.h"
#include "../viewer/common/settings.h"
#include "../viewer/common/textscreen.h"
#include "../viewer/render/svga.h"
#include "../viewer/render/views.h"
#include "../viewer/shell/ormview.h"
#include "fuzz.h"
#include "input/script.h"
#include "machine/machine.h"

// One picture is translated from the input, shown in one view under a key script, and compared
// with copies taken beforehand. The setup runs once and keeps its far memory for the whole run, so
// it is already counted when an input measures the heap. Within an input the order matters:
// settings and mode table, translation, copies and heap reading, script, view, checks. The view
// returns because the script ends with Esc.
void fuzz_setup() {
    ormview::pixelbuf = static_cast<uint8_t*>(farmalloc(64000));
    ormview::initSuperVGA();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    // The byte is used twice: modulo 7 it picks the view, and its upper bits pick width and rows.
    // For example 0x0B is 11, so 11 % 7 = 4 is the 256-colour view, and 11 >> 3 = 1 gives width
    // 640 with display mode 4.
    uint8_t view = in.byte();
    uint8_t nkeys = in.byte() % 9;
    static const char* const kKeys[] = {"key Down",  "key Up",      "key PgDn",    "key PgUp",
                                        "key Home",  "key End",     "hold Down 7", "hold PgDn 3",
                                        "hold Up 4", "hold PgUp 2", "wait 40",     "key Space"};
    std::string script;
    for (int k = 0; k < nkeys; ++k) script += std::string(kKeys[in.byte() % 12]) + "\n";
    script += "key Esc\n";
    // The length is passed as 16 bits, so without the limit 65546 bytes would become 10.
    size_t n = in.left() > 64000 ? 64000 : in.left();
    // The cases below write display_mode and aspect_ratio, which are globals and would otherwise
    // carry over into the next input.
    ormview::reset_settings();
    ormview::build_mode_table();
    ormview::translate_ansi(in.rest(), nullptr, static_cast<uint16_t>(n), 0);
    std::vector<uint8_t> chars(ormview::charbuf, ormview::charbuf + ormview::kPicCells),
        attrs(ormview::attrbuf, ormview::attrbuf + ormview::kPicCells);
    uint16_t bottom = ormview::bottom_row;
    unsigned long heap = farcoreleft();

    fuzz::drain_keys();
    fuzz::use_script(script);
    static const int kWidths[4] = {320, 640, 800, 1024};
    int width = kWidths[(view >> 3) & 3];
    switch (view % 7) {
        case 0:
            ormview::scroll(25);
            break;
        case 1:
            ormview::set_50lines();
            ormview::scroll(50);
            break;
        case 2:
            ormview::SetMode60();
            ormview::scroll(60);
            break;
        case 3:
            ormview::aspect_ratio[1] = view & 0x20 ? 60 : 50;
            ormview::showVGAfullscreen();
            break;
        case 4:
            // The mode number and the width passed to the view describe the same choice and have
            // to agree.
            ormview::display_mode = static_cast<int16_t>(width == 320   ? 2
                                                         : width == 640 ? 4
                                                         : width == 800 ? 5
                                                                        : 6);
            ormview::showVGA(width);
            break;
        case 5:
            ormview::display_mode = static_cast<int16_t>(width == 320   ? 7
                                                         : width == 640 ? 8
                                                         : width == 800 ? 9
                                                                        : 10);
            ormview::hicolorVGA(width);
            break;
        // Reached for 6 alone. Modes 3 to 6 go with widths 640, 640, 800 and 1024, so the 320 at
        // index 0 is replaced for mode 3.
        default:
            ormview::aspect_ratio[0] = view & 0x20 ? 50 : 25;
            ormview::display_mode = static_cast<int16_t>(3 + (view >> 3) % 4);
            ormview::showVGA(ormview::display_mode == 3 ? 640 : kWidths[(view >> 3) & 3]);
            break;
    }
    fuzz::use_script("");
    fuzz::drain_keys();
    // The BIOS data area keeps the current video mode at 40:49, so this reads what the machine is
    // really in.
    FUZZ_CHECK(peekb(0x40, 0x49) == 0x03);
    FUZZ_CHECK(farcoreleft() == heap);
    // This holds for the full-screen view too, which may change the cells but not the picture's
    // height.
    FUZZ_CHECK(ormview::bottom_row == bottom);
    if (view % 7 != 3) {  // the full-screen view converts the picture in place
        FUZZ_CHECK(std::memcmp(ormview::charbuf, chars.data(), ormview::kPicCells) == 0);
        FUZZ_CHECK(std::memcmp(ormview::attrbuf, attrs.data(), ormview::kPicCells) == 0);
    }
    return 0;
}
