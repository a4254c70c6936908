/*
 * Runs the compacted view. showVGA converts the picture into pixelbuf, sets the mode, clears video
 * memory, draws the first screenful and then steps the window as scroll keys ask for it. The
 * unchained mode reads its position back from the start address, while a VBE mode keeps it in
 * display.
 */
#include "compact.h"

#include <pc/pc.h>

#include "../ansi/ansi.h"
#include "../ansi/scroll.h"
#include "../common/settings.h"
#include "../common/textscreen.h"
#include "graphics.h"
#include "palette.h"
#include "svga.h"
#include "views.h"

namespace ormview {

namespace {

constexpr int kRowBytes = 80;

// 320x200 with chain-4 off: four planes, 80 bytes a row, 64 KiB of rows to scroll through.
void set_unchained() {
    set_vmode(0x13);
    outpw(0x3C4, 0x0604);  // memory mode: chain-4 off
    outpw(0x3D4, 0xE317);  // CRTC mode control: byte mode
    outpw(0x3D4, 0x0014);  // underline location: doubleword mode off
    outpw(0x3C4, 0x0F02);  // map mask: all planes
    vmemset(0xA000, 0, 0, 32768);
    vmemset(0xA000, 32768, 0, 32768);
}

}  // namespace

void fillPaletteBuffer() {
    initPalette();
    doMessage("Building graphic...             ");
    fill_pixel_rows();
}

void putPixel_X(int x, int y, long color) {
    // Four neighbouring pixels share one address, each in its own plane: x = 122 selects plane 2
    // (mask 4) and byte 30 of the row.
    outpw(0x3C4, static_cast<uint16_t>((1 << (x & 3)) << 8 | 0x02));
    pokeb(0xA000, static_cast<uint16_t>(y * 80 + x / 4), static_cast<uint8_t>(color));
}

int CompactView::display_start() {
    return unchained ? GetStartAdr() / kRowBytes : display;
}

void CompactView::set_display_start(int start) {
    if (unchained) {
        StartAdr(static_cast<uint16_t>(start * kRowBytes));
    } else {
        display = start;
        vbe_display_start(display);
    }
}

int CompactView::down_units(int want, int start) const {
    const int bottom = bottom_row * rows_per_cell;
    // The unchained start moves on a grid of its step; a VBE window keeps within its copy.
    if (unchained && start % want != 0) return 1;
    // A full step may end exactly at the bottom: with bottom 300, 200 lines and want 8 it is
    // allowed up to top 92, and from 93 on the step is one row.
    if (bottom < top + lines + want) return 1;
    if (!unchained && lines - want <= start) return 1;
    return want;
}

int CompactView::up_units(int want, int start) const {
    if (unchained && (start % want != 0 || start <= 1)) return 1;
    if (want > top) return 1;
    if (!unchained && start <= want) return 1;
    return want;
}

void CompactView::draw(int first, int n, int vrow) const {
    for (int i = 0; i < n; ++i) draw_row(first + i, vrow + i);
}

bool CompactView::scroll_down(bool fast) {
    return step_down(fast ? 8 : 2);
}

bool CompactView::scroll_up(bool fast) {
    return step_up(fast ? 8 : 2);
}

void showVGA(int width) {
    if (width != 320 && width != 640 && width != 800 && width != 1024) return;
    // Must run before the mode change, because its status message goes into text video memory.
    fillPaletteBuffer();

    CompactView v = CompactView::at_width(width);
    if (v.unchained) {
        set_unchained();
        putPixel = putPixel_X;
    } else {
        // The lines test comes first, so modes is indexed here only with 3 to 6.
        if (v.lines == 0 || !setSuperVGAMode(modes[display_mode])) {
            mode_refused();
            return;
        }
        for (int p = 0; p <= v.last_page; ++p) {
            setActivePage(p);
            clear();
        }
        setActivePage(0);
    }
    // A mode set loads default colours, so the picture's palette goes in after it.
    setPalette();
    for (int r = 0; r < v.lines; ++r) v.draw_row(r, r);

    scroll_keys(v.unchained || v.last_page >= 1, [&v](bool going_down, bool fast) {
        return going_down ? v.scroll_down(fast) : v.scroll_up(fast);
    });
}

}  // namespace ormview
