// The characters 80h-FFh of DOS code pages other than 437 in the ROM faces (8x16, 8x14, 8x8),
// drawn at build time from the PC ROM fonts' Unicode glyphs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace ormview::art {

struct CodePageGlyphs {
    int code_page;
    int height;            // 16, 14 or 8 lines
    const uint8_t* upper;  // 128 * height bytes, bit 7 the leftmost dot
    int lacking;           // characters the font does not have, drawn as U+FFFD
};

extern const CodePageGlyphs kCodePageGlyphs[];
extern const size_t kCodePageGlyphCount;

}  // namespace ormview::art
