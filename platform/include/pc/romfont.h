// The video BIOS's ROM fonts, code page 437, bit 7 the leftmost dot: the tables the machine
// copies into its ROM, for host tools that draw text cells the way the machine shows them.
#pragma once

#include <cstdint>

namespace pc {

extern const uint8_t kRomFont8x16[256 * 16];
extern const uint8_t kRomFont8x14[256 * 14];
extern const uint8_t kRomFont8x8[256 * 8];

}  // namespace pc
