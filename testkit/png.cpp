/*
 * Decodes a PNG into packed RGB pixels, but only once a strict pass has accepted the file. ReadPng
 * first has ValidPng walk the file with libpng's row reader and throw the rows away, then opens it
 * again with the simplified API, which delivers the pixels. An error in the strict pass leaves by
 * longjmp back into ValidPng, which frees its structs and returns false.
 */
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>

#include "testkit/core.h"

namespace testkit {

namespace {

void on_error(png_structp png, png_const_charp) {
    std::longjmp(png_jmpbuf(png), 1);
}

void on_warning(png_structp, png_const_charp) {}

// Reads the whole file as a strict reader does: every chunk's CRC checked (ancillary ones too),
// the image's zlib stream inflated to its end, benign errors fatal, IEND reached.
bool ValidPng(const std::filesystem::path& path) {
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    // Declared ahead of setjmp, because a longjmp past a vector's construction would skip its
    // destructor.
    std::vector<png_byte> row;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
    png_set_benign_errors(png, 0);
    png_init_io(png, f.get());
    png_read_info(png, info);
    // 7 for an Adam7 file, 1 otherwise. It comes before png_read_update_info, so that the row size
    // asked for next fits the rows delivered.
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    row.resize(png_get_rowbytes(png, info));
    const png_uint_32 height = png_get_image_height(png, info);
    for (int p = 0; p < passes; ++p) {
        for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, row.data(), nullptr);
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

bool ReadPng(const std::filesystem::path& path, Image* out) {
    if (!ValidPng(path)) return false;
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
    img.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> buf(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, buf.data(), 0, nullptr)) return false;
    // The caller's image is touched only from here on, so a failed read leaves it as it was.
    out->width = static_cast<int>(img.width);
    out->height = static_cast<int>(img.height);
    out->rgb.resize(static_cast<size_t>(out->width) * out->height);
    // The rows lie tightly packed, three bytes a pixel: 12 34 56 hex becomes 0x123456.
    for (size_t i = 0; i < out->rgb.size(); ++i)
        out->rgb[i] = uint32_t{buf[i * 3]} << 16 | uint32_t{buf[i * 3 + 1]} << 8 | buf[i * 3 + 2];
    return true;
}

}  // namespace testkit
