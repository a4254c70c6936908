#include "e80x60.h"

#include <pc/pc.h>

namespace ormview {

void SetMode60() {
    REGS r{};
    r.x.ax = 0x0003;
    int86(0x10, &r, &r);
    r = REGS{};
    r.x.ax = 0x1112;
    r.h.bl = 0;
    int86(0x10, &r, &r);

    poke(0x40, 0x4C, 0x2000);  // regen buffer size
    pokeb(0x40, 0x84, 59);     // rows on screen minus one

    static const uint8_t kCrtc[][2] = {
        {0x11, 0x0C},  // vertical retrace end, registers 0-7 writable
        {0x06, 0x0D},  // vertical total
        {0x07, 0x3E},  // overflow
        {0x10, 0xEA},  // vertical retrace start
        {0x11, 0x8C},  // vertical retrace end, protected again
        {0x12, 0xDF},  // vertical display end
        {0x15, 0xE7},  // start vertical blanking
        {0x16, 0x06},  // end vertical blanking
    };
    const uint16_t crtc = peek(0x40, 0x63);
    disable();
    for (const auto& reg : kCrtc) {
        outp(crtc, reg[0]);
        outp(static_cast<uint16_t>(crtc + 1), reg[1]);
    }
    // 28.322 MHz dot clock (the 720-pixel clock), negative vertical sync for 480 lines.
    outp(0x3C2, static_cast<uint8_t>((inp(0x3CC) & 0x33) | 0xC4));
    enable();
}

}  // namespace ormview
