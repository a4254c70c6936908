// Direct output to the colour text screen (B800h) and the video mode helpers.
#pragma once

#include <cstdint>

namespace ormview {

// Byte offset in text video memory of the next cell OutCh writes (160 bytes per row).
extern uint16_t TextOffset;
constexpr uint16_t kMessageRowOffset = 3840;  // row 24, column 0

void OutCh(uint8_t ch, uint8_t attr);
void outstr(const char* s, uint8_t attr);
// A status text on row 24 in dark grey.
void doMessage(const char* s);
void set_vmode(int mode);
// 80x50 text: mode 3 with the 8x8 ROM font.
void set_50lines();
// Waits for one key from the BIOS keyboard (an extended key is read whole).
void wait_key();

}  // namespace ormview
