/*
 * Moves pictures between palette PNG files and agse::Image, with libpng doing the format work.
 * Reading and writing take the same path: open the file, create libpng's two structs, run the
 * libpng calls under setjmp, then destroy the structs whether or not that worked. An error inside
 * libpng goes through on_png_error, which keeps the message and jumps back to the setjmp, where it
 * becomes the caller's *error. Both directions report failure by returning false, and File closes
 * the handle on each way out.
 */
#include "png_io.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>

namespace agse {

namespace {

struct File {
    FILE* f = nullptr;
    ~File() {
        if (f) std::fclose(f);
    }
};

// libpng requires an error handler that does not return, so this one leaves by longjmp. The error
// pointer is the png_error string given to the create call, which must live as long as png does.
void on_png_error(png_structp png, png_const_charp msg) {
    auto* error = static_cast<std::string*>(png_get_error_ptr(png));
    *error = msg;
    png_longjmp(png, 1);
}
void on_png_warning(png_structp, png_const_charp) {}

}  // namespace

bool read_indexed_png(const std::string& path, Image* img, std::string* error) {
    File file;
    file.f = std::fopen(path.c_str(), "rb");
    if (!file.f) {
        *error = "cannot open " + path;
        return false;
    }
    uint8_t sig[8] = {};
    if (std::fread(sig, 1, 8, file.f) != 8 || png_sig_cmp(sig, 0, 8) != 0) {
        *error = path + " is not a PNG file";
        return false;
    }
    std::string png_error;
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &png_error, on_png_error, on_png_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // One test covers both failed creations, since info stays null when png is null.
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        *error = "out of memory";
        return false;
    }
    // Everything libpng may jump out of lives in these two, released below on both paths.
    std::vector<uint8_t> pixels;
    std::vector<png_bytep> rows;
    // A local changed after setjmp has an indeterminate value after a longjmp unless it is
    // volatile.
    volatile bool ok = false;
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file.f);
        // The signature check has already consumed 8 bytes, so libpng must be told not to look for
        // them.
        png_set_sig_bytes(png, 8);
        png_read_info(png, info);
        png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
        int type = png_get_color_type(png, info);
        png_colorp pal = nullptr;
        int pal_n = 0;
        if (type != PNG_COLOR_TYPE_PALETTE || !png_get_PLTE(png, info, &pal, &pal_n)) {
            *error = path + " is not an indexed-colour (palette) PNG";
        } else if (w > 65536 || h > 65536) {
            *error = path + " is larger than 65536 pixels in a direction";
        } else {
            png_set_packing(png);  // 1, 2 and 4-bit indices to one byte each
            png_set_strip_16(png);
            if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE)
                png_set_interlace_handling(png);
            // Puts the transformations requested above into effect, which makes a row w bytes
            // long, the spacing used for the row pointers below.
            png_read_update_info(png, info);
            pixels.resize(size_t(w) * h);
            rows.resize(h);
            for (png_uint_32 y = 0; y < h; y++) rows[y] = &pixels[size_t(y) * w];
            png_read_image(png, rows.data());
            png_read_end(png, nullptr);
            // The picture is filled only after the last call that can jump, so a failed read
            // leaves *img as it was.
            img->width = int(w);
            img->height = int(h);
            img->palette.fill(0);
            for (int i = 0; i < pal_n && i < 256; i++) {
                img->palette[i * 3] = pal[i].red;
                img->palette[i * 3 + 1] = pal[i].green;
                img->palette[i * 3 + 2] = pal[i].blue;
            }
            img->pixels = std::move(pixels);
            ok = true;
        }
    } else {
        *error = path + ": " + png_error;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return ok;
}

bool write_indexed_png(const std::string& path, const Image& img, std::string* error,
                       int palette_entries) {
    if (palette_entries < 1 || palette_entries > 256 ||
        img.pixels.size() != size_t(img.width) * size_t(img.height) || img.width < 1 ||
        img.height < 1) {
        *error = "picture size is not usable";
        return false;
    }
    File file;
    file.f = std::fopen(path.c_str(), "wb");
    if (!file.f) {
        *error = "cannot create " + path;
        return false;
    }
    std::string png_error;
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &png_error, on_png_error, on_png_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        *error = "out of memory";
        return false;
    }
    // Built before setjmp so that a jump back skips no destructor.
    std::vector<png_color> pal(256);
    std::vector<png_const_bytep> rows(img.height);
    volatile bool ok = false;
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file.f);
        png_set_IHDR(png, info, png_uint_32(img.width), png_uint_32(img.height), 8,
                     PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        for (int i = 0; i < 256; i++)
            pal[i] = {img.palette[i * 3], img.palette[i * 3 + 1], img.palette[i * 3 + 2]};
        png_set_PLTE(png, info, pal.data(), palette_entries);
        png_write_info(png, info);
        for (int y = 0; y < img.height; y++) rows[y] = &img.pixels[size_t(y) * img.width];
        png_write_image(png, const_cast<png_bytepp>(rows.data()));
        png_write_end(png, nullptr);
        ok = true;
    } else {
        *error = path + ": " + png_error;
    }
    png_destroy_write_struct(&png, &info);
    // File's destructor drops the result of fclose, so buffered bytes are pushed out here, where a
    // full disk can still turn the result to false.
    if (ok && std::fflush(file.f) != 0) {
        *error = "cannot write " + path;
        ok = false;
    }
    return ok;
}

}  // namespace agse
