/*
 * Scrolls the decoded picture in text mode by moving the CRTC display start instead of redrawing
 * the screen. scroll draws the first screenful and hands scroll_keys a step function; scroll_keys
 * polls the key flags and calls it. Each step runs in ScrollWindow, which asks TextWindow for the
 * step size and has it copy rows from charbuf and attrbuf. The position is held both in the CRTC
 * registers and in top and origin, so they must change together.
 */
#include "scroll.h"

#include <pc/pc.h>

#include "../common/settings.h"
#include "../common/textscreen.h"
#include "ansi.h"
#include "kb.h"

namespace ormview {

namespace {

constexpr uint16_t kCrtcIndex = 0x3D4;
constexpr uint16_t kCrtcData = 0x3D5;
constexpr uint16_t kInputStatus = 0x3DA;

// Writes picture rows first..first+n-1 into video rows vrow..vrow+n-1.
void put_rows(int first, int n, int vrow) {
    TextOffset = static_cast<uint16_t>(vrow * 160);
    for (int row = first; row < first + n; ++row) {
        const int cell = row * kPicCols;
        for (int c = 0; c < kPicCols; ++c) OutCh(charbuf[cell + c], attrbuf[cell + c]);
    }
}

uint8_t crtc_read(uint8_t index) {
    outp(kCrtcIndex, index);
    return inp(kCrtcData);
}

void crtc_write(uint8_t index, uint8_t value) {
    outp(kCrtcIndex, index);
    outp(kCrtcData, value);
}

// The text view: picture rows in video memory of 80 cells a row, the CRTC start in cells.
class TextWindow : public ScrollWindow<TextWindow> {
    friend class ScrollWindow<TextWindow>;
    bool can_step_down() const { return top + lines <= bottom_row; }
    int display_start() { return GetStartAdr() / 80; }
    void set_display_start(int start) { StartAdr(static_cast<uint16_t>(start * 80)); }
    int down_units(int want, int start) const {
        // A jump of 5 from row 23 would pass 25, where a 25-row window goes back to the first
        // copy, so single steps run until the start is a multiple of 5.
        if (start % want != 0) return 1;
        if (top + lines + want - 1 > bottom_row) return 1;
        return want;
    }
    int up_units(int want, int start) const {
        if (start % want != 0 || top - want < 0 || start <= 1) return 1;
        return want;
    }
    void draw(int first, int n, int vrow) const { put_rows(first, n, vrow); }
};

}  // namespace

void StartAdr(uint16_t start) {
    crtc_write(0x0C, static_cast<uint8_t>(start >> 8));
    crtc_write(0x0D, static_cast<uint8_t>(start & 0xFF));
}

uint16_t GetStartAdr() {
    const uint8_t high = crtc_read(0x0C);
    const uint8_t low = crtc_read(0x0D);
    return static_cast<uint16_t>(high * 256 + low);
}

void wait_for_retrace() {
    while (!(inp(kInputStatus) & 0x08)) {
    }
}

void wait_for_retrace_2_end() {
    while (inp(kInputStatus) & 0x01) {
    }
}

void scroll_keys(bool can_scroll, const std::function<bool(bool down, bool fast)>& step) {
    Init_KB();
    while (!esc) {
        const bool going_down = down || pgdn;
        const bool going_up = up || pgup;
        bool moved = false;
        if (can_scroll && going_down && !going_up) {
            moved = step(true, pgdn != 0);
        } else if (can_scroll && going_up && !going_down) {
            moved = step(false, pgup != 0);
        }
        // A pass that moved nothing lets the machine deliver the next key event.
        if (!moved) idle();
    }
    Kill_KB();
    set_vmode(3);
}

void scroll(int lines) {
    // Hide the cursor: a start line below the end line.
    const uint8_t cursor_end = crtc_read(0x0B) & 0x1F;
    crtc_write(0x0A, static_cast<uint8_t>(cursor_end + 1));

    if (excolor == 1) {
        REGS r{};
        // Function 1003h with BL 0 makes attribute bit 7 an intense background instead of
        // blinking.
        r.x.ax = 0x1003;
        r.h.bl = 0;
        int86(0x10, &r, &r);
    }

    TextWindow window;
    window.lines = lines;
    // The second copy needs no filling here: steps down write their rows into both copies, so it
    // is complete when the display start reaches it.
    put_rows(0, lines, 0);
    scroll_keys(true, [&](bool going_down, bool fast) {
        return going_down ? window.step_down(fast ? 5 : 1) : window.step_up(fast ? 5 : 1);
    });
}

}  // namespace ormview
