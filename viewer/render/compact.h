// The compacted view: one pixel per character cell (two pixel rows per text row with aspect 25,
// one with aspect 50), an 80-pixel strip centred on a 256-colour screen that scrolls through a
// circular window of two copies in video memory.
#pragma once

#include <cstdint>

#include "../ansi/scroll.h"

namespace ormview {

constexpr int kPixelRows = 800;  // pixelbuf: 800 rows of 80 palette indices

// Converts text rows 0..399 into pixelbuf with the palette built for them.
void fill_pixel_rows();
// Builds the palette (initPalette) and converts the rows, with the status messages.
void fillPaletteBuffer();
// Pixel writer of the unchained 320x200 mode: one plane through the map mask.
void putPixel_X(int x, int y, long color);

// Where the strip stands while the view runs: a window of `lines` screen lines from pixelbuf
// row `top` on, the visible window beginning at video row `origin`.
struct CompactView : ScrollWindow<CompactView> {
    int display = 0;         // VBE: first displayed scan line (= origin)
    bool unchained = false;  // 320x200 unchained, else a VBE mode
    int last_page = 0;
    int left = 0;  // x of the strip's left edge
    int rows_per_cell = 2;

    // The strip at screen width 320, 640, 800 or 1024 (display_mode picks the 640-wide mode and
    // the VBE page count) and the current aspect ratio; lines 0 when the mode is none of these.
    static CompactView at_width(int width);

    // Writes pixelbuf row r at video row v.
    void draw_row(int r, int v) const;
    // Whether a step down may start: the window's bottom has not passed the picture's last row.
    bool can_scroll_down() const;
    // One step down or up (8 rows when fast, else 2, fewer near the ends); false when the
    // strip cannot move that way.
    bool scroll_down(bool fast);
    bool scroll_up(bool fast);

  private:
    friend class ScrollWindow<CompactView>;
    bool can_step_down() const { return can_scroll_down(); }
    int display_start();
    void set_display_start(int start);
    int down_units(int want, int start) const;
    int up_units(int want, int start) const;
    void draw(int first, int n, int vrow) const;
};

}  // namespace ormview
