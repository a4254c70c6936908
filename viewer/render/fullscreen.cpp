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

namespace {

// The BIOS's font of a full-screen line count: 8x16 for 25 lines, 8x8 for 50 and 60.
GlyphFont font_for(int line_count) {
    if (line_count == 25) return {getFontVec(), 16};
    return {getFontVecLo(), 8};
}

}  // namespace

void setfullscreen() {
    initPalette();
    convert_fullscreen();
}

void writeChar(int x, int y, uint8_t character, long colour) {
    draw_glyph_at(font_for(aspect_ratio[1]), x, y, character, colour);
}

void showVGAfullscreen() {
    setfullscreen();

    // The font is fetched once for the view; writeChar on its own asks the BIOS every time.
    const FullLayout layout(font_for(aspect_ratio[1]));
    const int lines = layout.lines;
    const int last_page = pages[layout.index];
    const GlyphFont& font = layout.font;
    const int font_height = font.height;

    if (!setSuperVGAMode(modes[layout.index])) {
        mode_refused();
        return;
    }
    for (int p = 0; p <= last_page; ++p) {
        setActivePage(p);
        clear();
    }
    setActivePage(0);
    setPalette();

    const int screen_rows = layout.screen_rows;
    int top = 0, origin = 0, display = 0;
    for (int row = 0; row < screen_rows; ++row) draw_text_row(font, row, row * font_height, false);

    Init_KB();
    while (!esc) {
        bool moved = false;
        const bool going_down = down || pgdn;
        const bool going_up = up || pgup;
        if (last_page >= 1 && going_down && !going_up) {
            const int new_row = top + screen_rows;
            if (layout.can_scroll_down(top)) {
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
