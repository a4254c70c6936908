// PYRE2: the intro's drawing routines, its animation state and its timeline.
#pragma once

#include <cstdint>

#include "mysprite.h"

namespace pyre2 {

// ---- drawing routines ---------------------------------------------------------------------
// Rectangles are inclusive corners (x1, y1) upper left, (x2, y2) lower right.

// Waits until a vertical retrace is in progress (returns at once during one).
void wait4trace();
// Decodes a packed picture into the rectangle (ulx, uly)-(lrx, lry) of buffer; colour 0
// leaves the destination alone. Returns the number of bytes read.
unsigned putpacked(const uint8_t* data, int ulx, int uly, int lrx, int lry, uint8_t* buffer);
// Copies the rectangle widened by xstep and ystep from screenbuf to the screen, clipped to the
// picture.
void putbuffer(const uint8_t* screenbuf, int x1, int y1, int x2, int y2, int xstep, int ystep);
// putbuffer onto any picture.
void copywindow(const uint8_t* src, uint8_t* dst, int x1, int y1, int x2, int y2, int xstep,
                int ystep);
// Mirrors the rectangle left to right onto (x3, y3) of the same picture, pixel by pixel in
// reading order (an overlapping destination reads pixels it has already written).
void flipy(uint8_t* buffer, int x1, int y1, int x2, int y2, int x3, int y3);
// Mirrors the rectangle top to bottom onto (x3, y3) of the same picture, bottom row first.
void flipx(uint8_t* buffer, int x1, int y1, int x2, int y2, int x3, int y3);
// Sets the rectangle to colour 0.
void blackout(int x1, int y1, int x2, int y2, uint8_t* buffer);
// Fades colours c1..c2 towards palette in step steps (negative: out from it), one step a
// retrace; colours outside c1..c2 are black meanwhile.
void fadeinout(int c1, int c2, int step, const int8_t* palette);
// One fade level: out = palette x (tpercent / 100) for colours c1..c2, truncated; the rest of
// out is left alone.
void fadelevel(int8_t* out, const int8_t* palette, int c1, int c2, float tpercent);

// ---- animation ----------------------------------------------------------------------------

constexpr int16_t framehold = 50;
constexpr int16_t kMorphFrames = 11, kMorphWidth = 67, kMorphHeight = 95;

extern Sprite morph;
extern int16_t current, step, count, repeatframe, fcount;
extern float angle, radius;
extern int16_t xorigin, yorigin, xofs, yofs, oldxofs, oldyofs, newx, newy, changeinx, changeiny;

// Puts the animation state back to its start.
void resetanimation();
// The path of one pass: from angle, the new offset, position and distance moved.
void movesprite();
// Advances the frame sequence by one pass.
void nextframe();
// Moves angle on by one pass, starting the path again after a revolution.
void advanceangle();
// One pass of the animation on the off-screen picture, copying the refresh window to dst
// (the screen in the intro).
void animpass(uint8_t* offscreen, uint8_t* dst);

// ---- timeline -----------------------------------------------------------------------------

void intro();
void showcredits();
int pyre2_main(int argc, char** argv);

}  // namespace pyre2
