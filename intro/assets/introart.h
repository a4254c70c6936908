// The intro's embedded pictures, morph frames and palettes, drawn at build time by
// tools/introart from font5x7.txt and intro.art in this folder.
#pragma once

#include <cstdint>

namespace pyre2 {

// Packed pictures: (colour, count) pairs covering their rectangles exactly.
extern const uint8_t hintro1[], hintro2[], hintro3[], hintro4[];
extern const uint8_t pyredeco[], pyretxt1[], pyretxt3[], mycreds[];
extern const unsigned hintro1_size, hintro2_size, hintro3_size, hintro4_size;
extern const unsigned pyredeco_size, pyretxt1_size, pyretxt3_size, mycreds_size;

// The morphing figure: eleven raw frames of 67 x 95 pixels, 0 transparent.
// The bounds make a frame of another size a compile error.
extern const uint8_t morph1[6365], morph2[6365], morph3[6365], morph4[6365], morph5[6365];
extern const uint8_t morph6[6365], morph7[6365], morph8[6365], morph9[6365], morph10[6365];
extern const uint8_t morph11[6365];

// 256 entries of (red, green, blue) on the 6-bit scale.
extern const int8_t palette[768];
extern const int8_t credpal[768];

}  // namespace pyre2
