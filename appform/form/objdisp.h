// Object display: draws a loaded 3D object into the screen buffer, farthest plane first.
#pragma once

#include <cstdint>

namespace boglenet {

#pragma pack(push, 1)
struct OrderRec {
    int16_t Plane;
    double Distance;
};
struct ScreenPoint {
    int16_t X, Y;
};
#pragma pack(pop)
static_assert(sizeof(OrderRec) == 10);
static_assert(sizeof(ScreenPoint) == 4);

// Draws object n with the given shading mode (1: one-sided, 2: both sides lit); returns the
// number of entries of its draw order list.
int16_t DispObject(int16_t n, uint8_t mode);

}  // namespace boglenet
