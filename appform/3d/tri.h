// The flat-shaded triangle rasteriser: fills one triangle of one colour into the screen buffer,
// clipped to the 3D view rectangle.
#pragma once

#include <cstdint>

namespace boglenet {

extern int32_t X1, Y1, X2, Y2, X3, Y3;
extern int32_t Color1;
extern int32_t ClipLeft, ClipTop, ClipRight, ClipBottom;

// Widens the corners into X1..Y3, the colour into Color1, and fills the triangle.
void GTri(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3, int16_t colour);
// Fills the triangle X1..Y3 in Color1.
void Tri();
// Fills screen-buffer bytes first..last (both included) with Color1.
void DispLine(int32_t first, int32_t last);

}  // namespace boglenet
