// The full-screen view: the picture drawn cell by cell with the ROM fonts in 640-wide
// 256-colour graphics, shade characters as solid blocks in their mixed colours, scrolling one
// text row per frame.
#pragma once

#include <cstdint>

#include "../ansi/ansi.h"

namespace ormview {

// Palette index of each cell's background block (0: no block), row-major like the picture.
extern uint8_t backbuf[kPicCells];

// Builds the palette and converts the picture buffer in place: shade characters become 219,
// attrbuf holds the foreground index of each cell, backbuf its background index.
void setfullscreen();
// Draws the set pixels of one glyph with its top-left pixel at (x, y), in the ROM font of the
// full-screen line count (8x16 for 25 lines, 8x8 for 50 and 60).
void writeChar(int x, int y, uint8_t character, long colour);

}  // namespace ormview
