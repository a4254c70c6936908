// The full-screen view: the picture drawn cell by cell with the ROM fonts in 640-wide
// 256-colour graphics, shade characters as solid blocks in their mixed colours, scrolling one
// text row per frame.
#pragma once

#include <cstdint>

#include "../ansi/ansi.h"

namespace ormview {

// Palette index of each cell's background block (0: no block), row-major like the picture.
extern uint8_t backbuf[kPicCells];

// Converts the picture buffer in place with the palette built for it: shade characters become
// 219, attrbuf holds the foreground index of each cell, backbuf its background index.
void convert_fullscreen();
// Builds the palette (initPalette) and converts the picture buffer.
void setfullscreen();

// A ROM font: 256 glyphs of `height` bytes from `base`.
struct GlyphFont {
    const uint8_t* base;
    int height;
};
// Draws the set pixels of one glyph with its top-left pixel at (x, y).
void draw_glyph_at(const GlyphFont& font, int x, int y, uint8_t character, long colour);
// Draws text row `row` at video row `vrow` in the view's font. A row that scrolls in paints
// every background block, index 0 included, over what the video row held before.
void draw_text_row(const GlyphFont& font, int row, int vrow, bool every_block);

// The screen of the view at the line count aspect_ratio[1] in `font`: its mode slot and lines,
// and how far down the picture its window may go.
struct FullLayout {
    explicit FullLayout(GlyphFont f);
    int index, lines;
    GlyphFont font;
    int screen_rows;
    // Whether the window may move down from `top`: a row of the picture is left below it.
    bool can_scroll_down(int top) const;
};
// Draws the set pixels of one glyph with its top-left pixel at (x, y), in the ROM font of the
// full-screen line count (8x16 for 25 lines, 8x8 for 50 and 60).
void writeChar(int x, int y, uint8_t character, long colour);

}  // namespace ormview
