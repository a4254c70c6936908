// Pieces the graphic views of an ANSI picture share: the refused-mode message, the VBE display
// start and the ROM 8x8 font.
#pragma once

#include <cstdint>

namespace ormview {

// "Unable to set video mode!" on the last text row in white on cyan, then a key wait.
void mode_refused();
// VBE display start (function 4F07h): the screen shows video memory from scan line `line` on.
void vbe_display_start(int line);
// The ROM 8x8 font: 256 glyphs of 8 bytes (INT 10h 1130h, BH=03h).
const uint8_t* getFontVecLo();

}  // namespace ormview
