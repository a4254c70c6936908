/*
 * Decodes a PNG file into one 0xRRGGBB value per pixel with libpng's simplified API.
 */
#include <png.h>

#include "testkit/core.h"

namespace testkit {

bool ReadPng(const std::filesystem::path& path, Image* out) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
    // Asking for RGB makes libpng convert other layouts to three bytes a pixel, which the packing
    // loop relies on.
    img.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> buf(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, buf.data(), 0, nullptr)) return false;
    // Written after decoding has succeeded, so a false return leaves out untouched.
    out->width = static_cast<int>(img.width);
    out->height = static_cast<int>(img.height);
    out->rgb.resize(static_cast<size_t>(out->width) * out->height);
    for (size_t i = 0; i < out->rgb.size(); ++i)
        out->rgb[i] = uint32_t{buf[i * 3]} << 16 | uint32_t{buf[i * 3 + 1]} << 8 | buf[i * 3 + 2];
    return true;
}

}  // namespace testkit
