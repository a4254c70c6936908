// Screenshots: a displayed frame written as an 8-bit RGB PNG through libpng.
#if defined(__EMSCRIPTEN__)

#include "host/host.h"

namespace pc {

// The browser build has no libpng: a page shows its frames on its canvas instead.
bool write_png(const std::string& path, const Frame&, std::string* err) {
    if (err) *err = path + ": this build writes no PNG files";
    return false;
}

}  // namespace pc

#else

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/host.h"

namespace pc {

namespace {

struct PngError {
    std::string message;
};

// libpng requires that this handler does not return: it saves the message, then jumps back to the
// setjmp in write_png.
void on_png_error(png_structp png, png_const_charp msg) {
    auto* e = static_cast<PngError*>(png_get_error_ptr(png));
    if (e) e->message = msg ? msg : "libpng error";
    png_longjmp(png, 1);
}

// Passed so that libpng doesn't fall back to printing its warnings on standard error.
void on_png_warning(png_structp, png_const_charp) {}

}  // namespace

bool write_png(const std::string& path, const Frame& frame, std::string* err) {
    auto fail = [&](const std::string& why) {
        if (err) *err = path + ": " + why;
        return false;
    };
    // The buffers below are sized by width and height but filled by pixel count, so the two must
    // agree. An empty frame is refused before a file is created.
    if (frame.width <= 0 || frame.height <= 0 ||
        frame.pixels.size() != static_cast<size_t>(frame.width) * frame.height) {
        return fail("no frame to write");
    }

    // Rows of RGB bytes, prepared before libpng starts so that nothing with a destructor lives
    // across its longjmp.
    std::vector<png_byte> rgb(static_cast<size_t>(frame.width) * frame.height * 3);
    for (size_t i = 0; i < frame.pixels.size(); ++i) {
        // Red is in bits 16-23, green in 8-15, blue in 0-7: 0xFF8000 becomes FF 80 00. The top
        // byte is dropped.
        uint32_t p = frame.pixels[i];
        rgb[i * 3 + 0] = (p >> 16) & 0xFF;
        rgb[i * 3 + 1] = (p >> 8) & 0xFF;
        rgb[i * 3 + 2] = p & 0xFF;
    }
    std::vector<png_bytep> rows(frame.height);
    for (int y = 0; y < frame.height; ++y) rows[y] = &rgb[static_cast<size_t>(y) * frame.width * 3];

    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return fail(std::strerror(errno));

    PngError perr;
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &perr, on_png_error, on_png_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, nullptr);
        std::fclose(f);
        return fail("out of memory");
    }
    // Errors in the libpng calls below land here with a nonzero value. png, info and f are not
    // changed after the setjmp, so they still hold their values for the cleanup, and the partial
    // file is removed.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        std::remove(path.c_str());
        return fail(perr.message);
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, frame.width, frame.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);

    // Buffered bytes may reach the disk only now, so a full disk can show up here. errno is saved
    // first because remove may change it.
    if (std::fclose(f) != 0) {
        int e = errno;
        std::remove(path.c_str());
        return fail(std::strerror(e));
    }
    return true;
}

}  // namespace pc

#endif
