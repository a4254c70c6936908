// The video BIOS's ROM fonts, code page 437, bit 7 the leftmost dot: the tables the machine
// copies into its ROM, for host tools that draw text cells the way the machine shows them.
#pragma once

#include <cstdint>

namespace pc {

extern const uint8_t kRomFont8x16[256 * 16];
extern const uint8_t kRomFont8x14[256 * 14];
extern const uint8_t kRomFont8x8[256 * 8];

// Where the tables' glyphs come from, for --version and the about texts: they are rendered at
// build time from the Px fonts, whose licence asks for this attribution.
inline constexpr const char* kRomFontCredit =
    "ROM font glyphs: adapted from the Px fonts of fonts-pc/fonts-pc-extra, (c) VileR "
    "(int10h.org), CC BY-SA 4.0";

}  // namespace pc
