/*
 * Reports a refused video mode on the text screen and wraps the BIOS calls for the display start
 * and the 8x8 font.
 */
#include "graphics.h"

#include <pc/pc.h>

#include "../common/textscreen.h"

namespace ormview {

void mode_refused() {
    TextOffset = kMessageRowOffset;
    outstr("Unable to set video mode!", 0x3F);
    wait_key();
}

void vbe_display_start(int line) {
    REGS r{};
    r.x.ax = 0x4F07;
    r.x.bx = 0;
    r.x.cx = 0;
    r.x.dx = static_cast<uint16_t>(line);
    int86(0x10, &r, &r);
}

const uint8_t* getFontVecLo() {
    REGS r{};
    SREGS s{};
    r.x.ax = 0x1130;
    // The font address comes back in ES:BP, so the call must also return segment registers.
    r.h.bh = 0x03;
    int86x(0x10, &r, &r, &s);
    return static_cast<const uint8_t*>(MK_FP(s.es, r.x.bp));
}

}  // namespace ormview
