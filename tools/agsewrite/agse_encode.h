// Writing AGSE pictures: the command stream (size, palette, bitmap) and the two bitmap
// compressions, run-length pairs for full 320x200 screens and LZSS for any size.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace agse {

// An indexed-colour picture: one palette index per pixel, rows top to bottom, and 256 RGB
// triplets with 8-bit components.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // width * height
    std::array<uint8_t, 768> palette{};
};

enum class Compression : uint8_t { Rle = 1, Lzss = 2 };

// Tuning of the LZSS match finder.
struct LzssOptions {
    int max_chain = 256;  // candidates looked at per position
    int lazy_below = 18;  // a match shorter than this is compared with the one a byte later
};

// Bitmap data only (what follows the 16-byte bitmap header).
std::vector<uint8_t> encode_lzss(const std::vector<uint8_t>& pixels, const LzssOptions& opt = {});
// pixels must hold exactly 64000 bytes (a 320x200 screen).
std::vector<uint8_t> encode_rle(const std::vector<uint8_t>& pixels);

// SAUCE description appended to the file so that the viewer's browser can show a title.
struct Sauce {
    std::string title, author, group, date;  // date as CCYYMMDD
};

// The whole file: a short text line, the size command, the palette, the bitmap and, when a
// title is given, a SAUCE record. Returns false with a message in *error when the picture does
// not fit the chosen compression.
bool build_file(const Image& img, Compression c, const Sauce* sauce, std::vector<uint8_t>* out,
                std::string* error, size_t* bitmap_bytes = nullptr);

}  // namespace agse
