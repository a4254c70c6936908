// Indexed-colour PNG files through libpng.
#pragma once

#include <string>

#include "agse_encode.h"

namespace agse {

// Reads a palette PNG (any bit depth); a palette shorter than 256 entries is padded with black.
bool read_indexed_png(const std::string& path, Image* img, std::string* error);
// Writes img as an 8-bit palette PNG with the first palette_entries (1..256) entries.
bool write_indexed_png(const std::string& path, const Image& img, std::string* error,
                       int palette_entries = 256);

}  // namespace agse
