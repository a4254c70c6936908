// The AGSE picture decoder: a stream of mode commands, palettes and packed bitmaps, decoded
// block by block straight onto the screen.
#pragma once

#include <cstdint>

void initAGSE();
void decodeAGSE(const uint8_t* block, uint16_t length);
// Ends the picture and returns to text mode 3.
void cleanupAGSE();
