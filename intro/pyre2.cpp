/*
 * Plays the intro from start to end: pyre2_main fades four titles in and out, composes the final
 * screen off-screen, runs animpass until a key arrives, then shows the credits and restores the
 * video mode. Larger pictures are drawn while the palette is black and revealed by fadeinout. The
 * animation state lives in globals shared by movesprite, nextframe and advanceangle, so
 * resetanimation has to run before the first pass.
 */
#include "pyre2.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "assets/introart.h"
#include "pc/pc.h"
#include "screen.h"

namespace pyre2 {

// ---- drawing routines ---------------------------------------------------------------------

void wait4trace() {
    while (!(inp(0x3DA) & 0x08)) {
    }
}

unsigned putpacked(const uint8_t* data, int ulx, int uly, int lrx, int lry, uint8_t* buffer) {
    int x = ulx, y = uly;
    unsigned read = 0;
    // The data is pairs of colour and run length, and runs wrap at lrx: in a rectangle 3 wide, the
    // pair 5, 4 fills the first row and one pixel of the second. Only passing lry ends the loop,
    // so the data must cover the whole rectangle.
    while (y <= lry) {
        uint8_t colour = data[read], n = data[read + 1];
        read += 2;
        for (int i = 0; i < n; i++) {
            // A run may reach past the last row of a bad picture: what lies below is not drawn.
            if (colour && y <= lry) buffer[y * SCREEN_WIDTH + x] = colour;
            if (++x > lrx) {
                x = ulx;
                y++;
            }
        }
    }
    return read;
}

void copywindow(const uint8_t* src, uint8_t* dst, int x1, int y1, int x2, int y2, int xstep,
                int ystep) {
    int left = std::max(x1 - xstep, 0), right = std::min(x2 + xstep, SCREEN_WIDTH - 1);
    int top = std::max(y1 - ystep, 0), bottom = std::min(y2 + ystep, SCREEN_HEIGHT - 1);
    // A window wholly off to one side would otherwise turn a negative width into a huge size_t.
    if (left > right) return;
    for (int y = top; y <= bottom; y++) {
        int ofs = y * SCREEN_WIDTH + left;
        std::memcpy(dst + ofs, src + ofs, size_t(right - left + 1));
    }
}

void putbuffer(const uint8_t* screenbuf, int x1, int y1, int x2, int y2, int xstep, int ystep) {
    copywindow(screenbuf, screenmem(), x1, y1, x2, y2, xstep, ystep);
}

void flipy(uint8_t* buffer, int x1, int y1, int x2, int y2, int x3, int y3) {
    for (int y = y1; y <= y2; y++) {
        uint8_t* row = buffer + y * SCREEN_WIDTH;
        uint8_t* dst = buffer + (y3 + y - y1) * SCREEN_WIDTH + x3;
        // When the final screen mirrors columns 0 to 160 onto 159, column 160 is written to 159
        // first and read back from there into 160; column 158 then lands on 161 and column 0 on
        // 319.
        for (int x = x2; x >= x1; x--) *dst++ = row[x];
    }
}

void flipx(uint8_t* buffer, int x1, int y1, int x2, int y2, int x3, int y3) {
    int d = y3;
    // With y2 and y3 both 99, row 99 is copied onto itself, 98 goes to 100 and 0 to 198, so row
    // 199 is not touched.
    for (int y = y2; y >= y1; y--, d++) {
        for (int x = x1; x <= x2; x++)
            buffer[d * SCREEN_WIDTH + x3 + x - x1] = buffer[y * SCREEN_WIDTH + x];
    }
}

void blackout(int x1, int y1, int x2, int y2, uint8_t* buffer) {
    for (int y = y1; y <= y2; y++)
        std::memset(buffer + y * SCREEN_WIDTH + x1, 0, size_t(x2 - x1 + 1));
}

void fadelevel(int8_t* out, const int8_t* palette, int c1, int c2, float tpercent) {
    float f = tpercent / 100.0f;
    for (int i = c1 * 3; i <= c2 * 3 + 2; i++)
        out[i] = static_cast<int8_t>(static_cast<int>(static_cast<float>(palette[i]) * f));
}

void fadeinout(int c1, int c2, int step, const int8_t* palette) {
    if (step == 0) return;
    int8_t p2[768] = {};
    int n = std::abs(step);
    // The division is in integers: 30 steps give 3 percent each, so a fade in ends at 90 percent
    // and a fade out runs from 97 down to 10. More than 100 steps would give 0 and no change of
    // level.
    float percent = static_cast<float>(100 / n);
    float tpercent = step < 0 ? 100.0f : 0.0f;
    for (int i = 0; i < n; i++) {
        tpercent = step < 0 ? tpercent - percent : tpercent + percent;
        fadelevel(p2, palette, c1, c2, tpercent);
        wait4trace();
        setpalette(p2);
    }
}

// ---- animation ----------------------------------------------------------------------------

Sprite morph(kMorphFrames, kMorphWidth, kMorphHeight);
int16_t current, step, count, repeatframe, fcount;
float angle, radius;
int16_t xorigin, yorigin, xofs, yofs, oldxofs, oldyofs, newx, newy, changeinx, changeiny;

void resetanimation() {
    current = 1;
    step = 1;
    count = 0;
    repeatframe = 1;
    fcount = 0;
    angle = 0.0f;
    radius = 0.0f;
    // This centres the 67 x 95 figure: half of 320 - 67 and of 200 - 95, rounded up.
    xorigin = 127;
    yorigin = 53;
    xofs = yofs = oldxofs = oldyofs = 0;
    newx = newy = changeinx = changeiny = 0;
}

void movesprite() {
    // sin and cos in double precision, as the C library computes them; only radius is kept
    // in single precision.
    radius = static_cast<float>(std::sin(static_cast<double>(4 * angle)) * 100);
    oldxofs = xofs;
    oldyofs = yofs;
    xofs = static_cast<int16_t>(std::cos(static_cast<double>(angle)) * radius);
    yofs = static_cast<int16_t>(std::sin(static_cast<double>(angle)) * radius);
    // Screen rows grow downwards, hence the sign change. Each stage truncates, so the order
    // matters: at angle 0.4 the radius is about 99.96, the offsets 92 and 38 become 110 and -22,
    // and the figure stands at (237, 31).
    yofs = static_cast<int16_t>(-yofs);
    yofs = static_cast<int16_t>(yofs * 0.6);
    xofs = static_cast<int16_t>(xofs * 1.2);
    newx = static_cast<int16_t>(xofs + xorigin);
    newy = static_cast<int16_t>(yofs + yorigin);
    changeinx = static_cast<int16_t>(std::abs(xofs - oldxofs));
    changeiny = static_cast<int16_t>(std::abs(yofs - oldyofs));
}

void nextframe() {
    if (repeatframe) {
        fcount++;
        if (fcount > framehold) {
            repeatframe = 0;
            fcount = 0;
        }
        return;
    }
    // A frame lasts three passes. The first hold shows frame 1 for 52 passes because count starts
    // at 0; later holds last 54, as count is already 1 when they begin. Reversing step at frames 1
    // and 11 keeps current within the table.
    if (count % 3 == 0) {
        count = 0;
        current = static_cast<int16_t>(current + step);
        if (current == kMorphFrames) {
            repeatframe = 1;
            step = -1;
        }
        if (current == 1) {
            repeatframe = 1;
            step = 1;
        }
    }
    count++;
}

void advanceangle() {
    angle = static_cast<float>(angle + 0.02);
    if (angle > 6.28318) angle = 0.0f;
}

void animpass(uint8_t* offscreen, uint8_t* dst) {
    morph.erase(offscreen);
    movesprite();
    morph.put(current, newx, newy, offscreen);
    // One copy covers the old and new places, so the screen never shows the erased state. Moving
    // from x 127 to 131 copies columns 127 to 202, which include both figures.
    copywindow(offscreen, dst, newx, newy - 1, newx + kMorphWidth, newy + kMorphHeight + 2,
               changeinx, changeiny);
    nextframe();
    advanceangle();
}

// ---- timeline -----------------------------------------------------------------------------

namespace {

int8_t zeroed[768];
uint8_t* offscreenbuf;
int oldmode;

struct Title {
    const uint8_t* data;
    int x1, y1, x2, y2;
};

}  // namespace

void intro() {
    static const Title titles[4] = {
        {hintro1, 101, 80, 192, 115},
        {hintro2, 102, 80, 188, 114},
        {hintro3, 59, 80, 266, 116},
        {hintro4, 109, 80, 226, 115},
    };
    uint8_t* screen = screenmem();
    for (int i = 0; i < 4; i++) {
        const Title& t = titles[i];
        putpacked(t.data, t.x1, t.y1, t.x2, t.y2, screen);
        fadeinout(0, 255, 30, palette);
        delay(500);
        fadeinout(0, 255, -30, palette);
        // The fade out stops at 10 percent, so the title must be removed before the next one. The
        // fourth stays until the final screen overwrites it.
        if (i < 3) blackout(t.x1, t.y1, t.x2, t.y2, screen);
    }
}

void showcredits() {
    uint8_t* screen = screenmem();
    cls(screen);
    setpalette(zeroed);
    putpacked(mycreds, 29, 1, 280, 39, screen);
    fadeinout(0, 255, 30, credpal);
    while (!kbhit()) {
    }
    getch();
    fadeinout(0, 255, -30, credpal);
}

int pyre2_main(int, char**) {
    oldmode = peekb(0x40, 0x49);
    setgmode(0x13);
    std::memset(zeroed, 0, sizeof zeroed);
    setpalette(zeroed);
    static const uint8_t* const frames[kMorphFrames] = {
        morph1, morph2, morph3, morph4, morph5, morph6, morph7, morph8, morph9, morph10, morph11};
    for (int16_t f = 1; f <= kMorphFrames; f++) morph.alloc(f, frames[f - 1]);
    resetanimation();
    offscreenbuf = static_cast<uint8_t*>(farmalloc(SCREEN_BYTES));
    if (!offscreenbuf) {
        setgmode(oldmode);
        dos_puts("PYRE2 needs 64000 bytes of free memory.");
        return 1;
    }
    intro();

    // The final screen: a quarter of the decoration mirrored into all four, two layers of
    // lettering over it and the figure at the centre of its path.
    setpalette(zeroed);
    cls(offscreenbuf);
    putpacked(pyredeco, 0, 0, 160, 99, offscreenbuf);
    flipy(offscreenbuf, 0, 0, 160, 99, 159, 0);
    flipx(offscreenbuf, 0, 0, 160, 99, 0, 99);
    flipx(offscreenbuf, 159, 0, 319, 99, 159, 99);
    putpacked(pyretxt1, 77, 42, 245, 144, offscreenbuf);
    putpacked(pyretxt3, 21, 22, 296, 185, offscreenbuf);
    // This also fills the save buffer, which the first animpass needs because it starts with an
    // erase.
    morph.put(1, xorigin, yorigin, offscreenbuf);
    putbuffer(offscreenbuf, 0, 0, 319, 199, 0, 0);
    fadeinout(0, 255, 30, palette);
    delay(200);

    uint8_t* screen = screenmem();
    for (;;) {
        if (kbhit()) {
            // The screen itself keeps the figure during the fade out, since no copy follows.
            morph.erase(offscreenbuf);
            break;
        }
        animpass(offscreenbuf, screen);
    }

    fadeinout(0, 255, -30, palette);
    // Takes the key that ended the animation, so that showcredits waits for a new one.
    getch();
    showcredits();
    setgmode(oldmode);
    farfree(offscreenbuf);
    offscreenbuf = nullptr;
    return 0;
}

}  // namespace pyre2
