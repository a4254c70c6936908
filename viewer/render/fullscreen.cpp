#include "fullscreen.h"

#include <pc/pc.h>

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

// The view's window: text rows of the font's height, one a step, the display start in scan
// lines.
class FullWindow : public ScrollWindow<FullWindow> {
  public:
    explicit FullWindow(const FullLayout& layout) : layout_(layout) { lines = layout.screen_rows; }

  private:
    friend class ScrollWindow<FullWindow>;
    bool can_step_down() const { return layout_.can_scroll_down(top); }
    int display_start() { return display_; }
    void set_display_start(int start) {
        display_ = start;
        vbe_display_start(start * layout_.font.height);
    }
    int down_units(int, int) const { return 1; }
    int up_units(int, int) const { return 1; }
    void draw(int first, int n, int vrow) const {
        for (int i = 0; i < n; ++i)
            draw_text_row(layout_.font, first + i, (vrow + i) * layout_.font.height, true);
    }

  private:
    const FullLayout& layout_;
    int display_ = 0;  // in text rows
};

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
    const int last_page = pages[layout.index];
    const GlyphFont& font = layout.font;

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

    for (int row = 0; row < layout.screen_rows; ++row)
        draw_text_row(font, row, row * font.height, false);

    FullWindow window(layout);
    scroll_keys(last_page >= 1, [&window](bool going_down, bool) {
        return going_down ? window.step_down(1) : window.step_up(1);
    });
}

}  // namespace ormview
