// The ROM BIOS: power-on state of the data area and the ROM, and the software interrupts.
#pragma once

#include "pc/pc.h"

namespace pc {

class Machine;

// ROM font tables in code page 437 order (rendered at build time from the PC ROM fonts).
extern const uint8_t kRomFont8x16[256 * 16];
extern const uint8_t kRomFont8x14[256 * 14];
extern const uint8_t kRomFont8x8[256 * 8];
// The 9-dot alternates: character code and rows of each glyph that differs in 9-dot cells,
// ended by a 00h byte.
extern const uint8_t kRomFont9x14Alt[];
extern const unsigned kRomFont9x14AltSize;
extern const uint8_t kRomFont9x16Alt[];
extern const unsigned kRomFont9x16AltSize;

// Where the video BIOS keeps its tables in the ROM (segment C000h).
constexpr uint16_t kRomSeg = 0xC000;
constexpr uint16_t kRomFont8x8Off = 0x1000;   // 2048 bytes, all 256 glyphs in one table
constexpr uint16_t kRomFont8x16Off = 0x2000;  // 4096 bytes
constexpr uint16_t kRomFont8x14Off = 0x3000;  // 3584 bytes
constexpr uint16_t kRomFont9x14AltOff = 0x3E00;
constexpr uint16_t kRomFont9x16AltOff = 0x4000;

// Video BIOS: fills the ROM, the data area and sets mode 3 (the mode current at start).
void bios_video_init(Machine& m);
// INT 10h.
void bios_int10(Machine& m, REGS* r, SREGS* s);
// INT 16h and INT 1Ah (keyboard.cpp / machine.cpp).
void bios_int16(Machine& m, REGS* r);

}  // namespace pc
