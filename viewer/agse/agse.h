// The AGSE picture decoder: a stream of mode commands, palettes and packed bitmaps, decoded
// block by block straight onto the screen.
#pragma once

#include <cstdint>

namespace ormview {

void initAGSE();
// Decodes the next block of the file. Before each block an Esc waiting on the keyboard is taken
// and stops the picture.
void decodeAGSE(const uint8_t* block, uint16_t length);
// Nothing more of the file can change the picture: Esc stopped it, a bitmap of unknown
// compression swallows the rest, or a long stretch of bytes did nothing (trailing garbage).
// The caller need not read further.
bool agse_finished();
// Ends the picture (after a key, unless Esc stopped it) and returns to text mode 3.
void cleanupAGSE();

}  // namespace ormview
