// The full-screen view's drawing: the picture buffer as glyphs and blocks in palette colours,
// row by row through the pixel writer.
#include <pc/romfont.h>

#include "../common/settings.h"
#include "fullscreen.h"
#include "palette.h"
#include "strip.h"
#include "svga.h"

namespace ormview {

uint8_t backbuf[kPicCells];

namespace {

constexpr uint8_t kFullBlock = 219;

// The ROM's font of a line count, as the BIOS hands it out.
GlyphFont rom_font_for(int line_count) {
    if (line_count == 25) return {pc::kRomFont8x16, 16};
    return {pc::kRomFont8x8, 8};
}

}  // namespace

void draw_glyph_at(const GlyphFont& font, int x, int y, uint8_t character, long colour) {
    if (font.base == nullptr) return;
    const uint8_t* glyph = font.base + font.height * character;
    for (int r = 0; r < font.height; ++r) {
        const uint8_t bits = glyph[r];
        if (bits == 0) continue;
        for (int b = 0; b < 8; ++b) {
            if (bits & (0x80 >> b)) putPixel(x + b, y + r, colour);
        }
    }
}

FullLayout::FullLayout(GlyphFont f) : font(f) {
    const int count = aspect_ratio[1];
    index = count == 60 ? 4 : 3;
    lines = count == 60 ? 480 : 400;
    screen_rows = lines / font.height;
}

bool FullLayout::can_scroll_down(int top) const {
    const int new_row = top + screen_rows;
    return new_row <= kPicRows - 1 && new_row <= bottom_row;
}

void convert_fullscreen() {
    const int mask = excolor ? 15 : 7;
    for (int i = 0; i < kPicCells; ++i) {
        const uint8_t ch = charbuf[i];
        const uint8_t attr = attrbuf[i];
        uint8_t fore, back;
        if (fullscreen_class(ch) == FullCell::Shade) {
            fore = colorptr[attr][ch - 176];
            back = 0;
            charbuf[i] = kFullBlock;
        } else {
            fore = colorptr[attr & 15][kSlotPlain];
            back = ch == kFullBlock ? 0 : colorptr[(attr >> 4) & mask][kSlotPlain];
        }
        attrbuf[i] = fore;
        backbuf[i] = back;
    }
}

void draw_text_row(const GlyphFont& font, int row, int vrow, bool every_block) {
    const int cell = row * kPicCols;
    for (int col = 0; col < kPicCols; ++col) {
        const uint8_t back = backbuf[cell + col];
        if (every_block || back != 0) draw_glyph_at(font, col * 8, vrow, kFullBlock, back);
        draw_glyph_at(font, col * 8, vrow, charbuf[cell + col], attrbuf[cell + col]);
    }
}

void fullscreen_strip(ViewStrip* out) {
    build_palette();
    convert_fullscreen();
    const FullLayout layout(rom_font_for(aspect_ratio[1]));
    int top = 0;
    while (layout.can_scroll_down(top)) ++top;
    const int rows = top + layout.screen_rows;
    const int h = layout.font.height;
    out->reset(640, rows * h, layout.lines, false);
    StripCapture capture(out);
    // The first screenful is drawn on a cleared page, the rows scrolled in over old ones.
    for (int row = 0; row < rows; ++row)
        draw_text_row(layout.font, row, row * h, row >= layout.screen_rows);
}

}  // namespace ormview
