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

// Text view state.
int16_t screen_lines;
int16_t ypos;
int16_t mempos;
uint16_t offset;
int16_t lines_2_move;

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

bool step_down() {
    const int L = screen_lines;
    int n = pgdn ? 5 : 1;
    if (ypos + L > bottom_row) return false;
    offset = GetStartAdr();
    if (offset >= L * 80) {
        offset = 0;
        mempos = 0;
    }
    if (offset % (n * 80) != 0) n = 1;
    if (ypos + L + n - 1 > bottom_row) n = 1;
    lines_2_move = static_cast<int16_t>(n);
    offset = static_cast<uint16_t>(offset + n * 80);
    put_rows(ypos + L, n, mempos + L);
    wait_for_retrace_2_end();
    StartAdr(offset);
    wait_for_retrace();
    put_rows(ypos + L, n, mempos);
    ypos = static_cast<int16_t>(ypos + n);
    mempos = static_cast<int16_t>(mempos + n);
    return true;
}

bool step_up() {
    const int L = screen_lines;
    int n = pgup ? 5 : 1;
    if (ypos < 1) return false;
    offset = GetStartAdr();
    if (offset == 0) {
        offset = static_cast<uint16_t>(L * 80);
        mempos = static_cast<int16_t>(L);
    }
    if (offset % (n * 80) != 0) n = 1;
    if (ypos - n < 0) n = 1;
    if (offset <= 80) n = 1;
    lines_2_move = static_cast<int16_t>(n);
    offset = static_cast<uint16_t>(offset - n * 80);
    put_rows(ypos - n, n, mempos - n);
    wait_for_retrace_2_end();
    StartAdr(offset);
    wait_for_retrace();
    put_rows(ypos - n, n, mempos + L - n);
    ypos = static_cast<int16_t>(ypos - n);
    mempos = static_cast<int16_t>(mempos - n);
    return true;
}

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

void scroll(int lines) {
    screen_lines = static_cast<int16_t>(lines);

    // Hide the cursor: a start line below the end line.
    const uint8_t cursor_end = crtc_read(0x0B) & 0x1F;
    crtc_write(0x0A, static_cast<uint8_t>(cursor_end + 1));

    if (excolor == 1) {
        REGS r{};
        r.x.ax = 0x1003;
        r.h.bl = 0;
        int86(0x10, &r, &r);
    }

    ypos = 0;
    mempos = 0;
    put_rows(0, lines, 0);

    Init_KB();
    while (!esc) {
        const bool going_down = down || pgdn;
        const bool going_up = up || pgup;
        bool moved = false;
        if (going_down && !going_up) {
            moved = step_down();
        } else if (going_up && !going_down) {
            moved = step_up();
        }
        // A pass that moved nothing lets the machine deliver the next key event.
        if (!moved) idle();
    }
    Kill_KB();
    set_vmode(3);
}

}  // namespace ormview
