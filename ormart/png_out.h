// PNG files of rendered pictures: indexed (libpng), RGB thumbnails (libpng) and the two-frame
// animated PNG of blinking cells. Each file is written under a temporary name beside its target
// and renamed into place when complete, so a failure never leaves a partial PNG.
#pragma once

#include <string>

#include "art/art.h"

namespace ormart {

namespace art = ormview::art;

struct PngSettings {
    int level = -1;   // zlib's level 0..9, or -1: the encoder made for text cells
    int threads = 1;  // deflate threads for one large image
    int cell = 9;     // pixels across a text cell (for the cell encoder)
};

bool write_indexed_png(const std::string& path, art::Renderer& r, const PngSettings& s,
                       std::string* error);
bool write_rgb_png(const std::string& path, const art::RgbImage& img, const PngSettings& s,
                   std::string* error);
// An image in memory with a palette of up to 256 colours, as an 8-bit palette PNG.
bool write_image_png(const std::string& path, const art::Image& img, const PngSettings& s,
                     std::string* error);
// A picture of extended colours: an 8-bit palette PNG of its colours when they are at most 256,
// else RGB; row by row.
bool write_colour_png(const std::string& path, art::Renderer& r, const PngSettings& s,
                      std::string* error);
// Frame 1 with blinking cells shown, frame 2 with them hidden, each for 16 frames of the VGA's
// 70.09 Hz text mode, repeated for ever.
bool write_blink_apng(const std::string& path, art::Renderer& on, art::Renderer& off,
                      const PngSettings& s, std::string* error);

// Removes the temporary file of a write in progress (for signal handlers; async-signal-safe).
void remove_partial_file();

}  // namespace ormart
