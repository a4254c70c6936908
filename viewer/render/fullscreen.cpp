#include "fullscreen.h"

#include <pc/pc.h>

#include "../ansi/kb.h"
#include "../ansi/scroll.h"
#include "../common/settings.h"
#include "../common/textscreen.h"
#include "graphics.h"
#include "palette.h"
#include "svga.h"
#include "views.h"

namespace ormview {

uint8_t backbuf[kPicCells];

namespace {

constexpr uint8_t kFullBlock = 219;

// A ROM font: 256 glyphs of `height` bytes from `base`.
struct Font {
    const uint8_t* base;
    int height;
};

// The font of a full-screen line count: 8x16 for 25 lines, 8x8 for 50 and 60.
Font font_for(int line_count) {
    if (line_count == 25) return {getFontVec(), 16};
    return {getFontVecLo(), 8};
}

void draw_glyph(const Font& font, int x, int y, uint8_t character, long colour) {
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

// Draws text row `row` at video row `vrow` in the view's font. A row that scrolls in paints
// every background block, index 0 included, over what the video row held before.
void draw_text_row(const Font& font, int row, int vrow, bool every_block) {
    const int cell = row * kPicCols;
    for (int col = 0; col < kPicCols; ++col) {
        const uint8_t back = backbuf[cell + col];
        if (every_block || back != 0) draw_glyph(font, col * 8, vrow, kFullBlock, back);
        draw_glyph(font, col * 8, vrow, charbuf[cell + col], attrbuf[cell + col]);
    }
}

}  // namespace

void setfullscreen() {
    initPalette();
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

void writeChar(int x, int y, uint8_t character, long colour) {
    draw_glyph(font_for(aspect_ratio[1]), x, y, character, colour);
}

void showVGAfullscreen() {
    setfullscreen();

    const int count = aspect_ratio[1];
    const int index = count == 60 ? 4 : 3;
    const int lines = count == 60 ? 480 : 400;
    const int last_page = pages[index];
    // The font is fetched once for the view; writeChar on its own asks the BIOS every time.
    const Font font = font_for(count);
    const int font_height = font.height;

    if (!setSuperVGAMode(modes[index])) {
        mode_refused();
        return;
    }
    for (int p = 0; p <= last_page; ++p) {
        setActivePage(p);
        clear();
    }
    setActivePage(0);
    setPalette();

    const int screen_rows = lines / font_height;
    int top = 0, origin = 0, display = 0;
    for (int row = 0; row < screen_rows; ++row) draw_text_row(font, row, row * font_height, false);

    Init_KB();
    while (!esc) {
        bool moved = false;
        const bool going_down = down || pgdn;
        const bool going_up = up || pgup;
        if (last_page >= 1 && going_down && !going_up) {
            const int new_row = top + screen_rows;
            if (new_row <= kPicRows - 1 && new_row <= bottom_row) {
                if (display == lines) {
                    display = 0;
                    origin = 0;
                }
                display += font_height;
                draw_text_row(font, new_row, origin + lines, true);
                wait_for_retrace_2_end();
                vbe_display_start(display);
                wait_for_retrace();
                draw_text_row(font, new_row, origin, true);
                ++top;
                origin += font_height;
                moved = true;
            }
        } else if (last_page >= 1 && going_up && !going_down) {
            if (top > 0) {
                if (display == 0) {
                    display = lines;
                    origin = lines;
                }
                display -= font_height;
                draw_text_row(font, top - 1, origin - font_height, true);
                wait_for_retrace_2_end();
                vbe_display_start(display);
                wait_for_retrace();
                draw_text_row(font, top - 1, origin + lines - font_height, true);
                --top;
                origin -= font_height;
                moved = true;
            }
        }
        if (!moved) idle();
    }
    Kill_KB();
    set_vmode(3);
}

}  // namespace ormview
