#include "compact.h"

#include <pc/pc.h>

#include "../ansi/ansi.h"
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
    outpw(0x3C4, static_cast<uint16_t>((1 << (x & 3)) << 8 | 0x02));
    pokeb(0xA000, static_cast<uint16_t>(y * 80 + x / 4), static_cast<uint8_t>(color));
}

bool CompactView::scroll_down(bool fast) {
    int step = fast ? 8 : 2;
    const int bottom = bottom_row * rows_per_cell;
    if (!can_scroll_down()) return false;
    uint16_t new_start = 0;
    if (unchained) {
        uint16_t start = GetStartAdr();
        if (start >= lines * kRowBytes) {
            start = 0;
            origin = 0;
        }
        if (start % (step * kRowBytes) != 0) step = 1;
        if (bottom < top + lines + step) step = 1;
        new_start = static_cast<uint16_t>(start + step * kRowBytes);
    } else {
        if (display == lines) {
            display = 0;
            origin = 0;
        }
        if (bottom < top + lines + step) step = 1;
        if (lines - step <= display) step = 1;
        display = static_cast<uint16_t>(display + step);
    }
    for (int i = 0; i < step; ++i) draw_row(top + lines + i, origin + lines + i);
    wait_for_retrace_2_end();
    if (unchained) {
        StartAdr(new_start);
    } else {
        vbe_display_start(display);
    }
    wait_for_retrace();
    for (int i = 0; i < step; ++i) draw_row(top + lines + i, origin + i);
    top = static_cast<uint16_t>(top + step);
    origin = static_cast<uint16_t>(origin + step);
    return true;
}

bool CompactView::scroll_up(bool fast) {
    int step = fast ? 8 : 2;
    if (top == 0) return false;
    uint16_t new_start = 0;
    if (unchained) {
        uint16_t start = GetStartAdr();
        if (start == 0) {
            start = static_cast<uint16_t>(lines * kRowBytes);
            origin = lines;
        }
        if (start % (step * kRowBytes) != 0) step = 1;
        if (step > top) step = 1;
        if (start <= kRowBytes) step = 1;
        new_start = static_cast<uint16_t>(start - step * kRowBytes);
    } else {
        if (display == 0) {
            display = lines;
            origin = lines;
        }
        if (step > top) step = 1;
        if (display <= step) step = 1;
        display = static_cast<uint16_t>(display - step);
    }
    for (int i = 0; i < step; ++i) draw_row(top - 1 - i, origin - 1 - i);
    wait_for_retrace_2_end();
    if (unchained) {
        StartAdr(new_start);
    } else {
        vbe_display_start(display);
    }
    wait_for_retrace();
    for (int i = 0; i < step; ++i) draw_row(top - 1 - i, origin + lines - 1 - i);
    top = static_cast<uint16_t>(top - step);
    origin = static_cast<uint16_t>(origin - step);
    return true;
}

void showVGA(int width) {
    if (width != 320 && width != 640 && width != 800 && width != 1024) return;
    fillPaletteBuffer();

    CompactView v = CompactView::at_width(width);
    if (v.unchained) {
        set_unchained();
        putPixel = putPixel_X;
    } else {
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
    setPalette();
    for (int r = 0; r < v.lines; ++r) v.draw_row(r, r);

    Init_KB();
    const bool can_scroll = v.unchained || v.last_page >= 1;
    while (!esc) {
        bool moved = false;
        const bool going_down = down || pgdn;
        const bool going_up = up || pgup;
        if (can_scroll && going_down && !going_up) {
            moved = v.scroll_down(pgdn != 0);
        } else if (can_scroll && going_up && !going_down) {
            moved = v.scroll_up(pgup != 0);
        }
        if (!moved) idle();
    }
    Kill_KB();
    set_vmode(3);
}

}  // namespace ormview
