/*
 * Writes characters and attributes straight into text video memory at one shared running offset,
 * and sets video modes through the BIOS.
 */
#include "textscreen.h"

#include <pc/pc.h>

#include "settings.h"

namespace ormview {

uint16_t TextOffset;

namespace {
constexpr uint16_t kTextSeg = 0xB800;
}

void OutCh(uint8_t ch, uint8_t attr) {
    pokeb(kTextSeg, TextOffset, ch);
    pokeb(kTextSeg, static_cast<uint16_t>(TextOffset + 1), attr);
    TextOffset = static_cast<uint16_t>(TextOffset + 2);
}

void outstr(const char* s, uint8_t attr) {
    while (*s) OutCh(static_cast<uint8_t>(*s++), attr);
}

void doMessage(const char* s) {
    TextOffset = kMessageRowOffset;
    outstr(s, 0x08);
}

void set_vmode(int mode) {
    REGS r{};
    r.h.ah = 0;
    r.h.al = static_cast<uint8_t>(mode);
    int86(0x10, &r, &r);
    vmode = static_cast<int16_t>(mode);
}

void set_50lines() {
    // The mode set loads the default font again, so the 8x8 font has to be loaded after it.
    set_vmode(3);
    REGS r{};
    r.x.ax = 0x1112;
    r.h.bl = 0;
    int86(0x10, &r, &r);
}

void wait_key() {
    if (getch() == 0) getch();
}

}  // namespace ormview
