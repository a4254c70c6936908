// mkicon: an application icon from one of the pack's own pictures.
//
//   mkicon PICTURE.png X Y SIDE SIZE OUT.png|OUT.cpp
//
// Cuts the SIDE x SIDE square at (X, Y) out of the indexed PICTURE and writes it as a
// SIZE x SIZE RGB PNG, or as the C++ source of the array `kProgramIcon` of its RGB bytes (the
// window's icon, built into a program). Each output pixel is the area-weighted mean of the picture
// pixels it covers, so whole-number enlargements keep every pixel sharp and reductions do not
// alias.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "png_io.h"

namespace {

bool write_rgb_png(const char* path, int size, const std::vector<uint8_t>& rgb) {
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, size, size, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < size; ++y)
        png_write_row(png, const_cast<png_bytep>(rgb.data() + static_cast<size_t>(y) * size * 3));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
}

bool write_rgb_source(const char* path, int size, const std::vector<uint8_t>& rgb) {
    FILE* f = std::fopen(path, "w");
    if (!f) return false;
    std::fprintf(f,
                 "// Made by mkicon: the window's icon, %dx%d RGB.\n"
                 "extern const int kProgramIconSize = %d;\n"
                 "extern const unsigned char kProgramIcon[] = {",
                 size, size, size);
    for (size_t i = 0; i < rgb.size(); ++i)
        std::fprintf(f, "%s%u,", i % 24 == 0 ? "\n" : "", static_cast<unsigned>(rgb[i]));
    std::fprintf(f, "\n};\n");
    return std::fclose(f) == 0;
}

// How much of the source interval [s, s + 1) the output interval [a, b) covers.
double overlap(double a, double b, int s) {
    double lo = a > s ? a : s;
    double hi = b < s + 1 ? b : s + 1;
    return hi > lo ? hi - lo : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr, "usage: mkicon PICTURE.png X Y SIDE SIZE OUT.png|OUT.cpp\n");
        return 2;
    }
    agse::Image img;
    std::string err;
    if (!agse::read_indexed_png(argv[1], &img, &err)) {
        std::fprintf(stderr, "mkicon: %s\n", err.c_str());
        return 1;
    }
    const int x0 = std::atoi(argv[2]), y0 = std::atoi(argv[3]);
    const int side = std::atoi(argv[4]), size = std::atoi(argv[5]);
    if (side <= 0 || size <= 0 || size > 1024 || x0 < 0 || y0 < 0 || x0 + side > img.width ||
        y0 + side > img.height) {
        std::fprintf(stderr, "mkicon: the square %dx%d at %d,%d does not fit the %dx%d picture\n",
                     side, side, x0, y0, img.width, img.height);
        return 2;
    }
    const double step = static_cast<double>(side) / size;
    std::vector<uint8_t> rgb(static_cast<size_t>(size) * size * 3);
    for (int oy = 0; oy < size; ++oy) {
        for (int ox = 0; ox < size; ++ox) {
            double acc[3] = {0, 0, 0}, weight = 0;
            const double ax = ox * step, bx = ax + step, ay = oy * step, by = ay + step;
            for (int sy = static_cast<int>(ay); sy < by && sy < side; ++sy) {
                for (int sx = static_cast<int>(ax); sx < bx && sx < side; ++sx) {
                    double w = overlap(ax, bx, sx) * overlap(ay, by, sy);
                    const uint8_t* p =
                        &img.palette[3 * img.pixels[static_cast<size_t>(y0 + sy) * img.width + x0 +
                                                    sx]];
                    for (int c = 0; c < 3; ++c) acc[c] += w * p[c];
                    weight += w;
                }
            }
            for (int c = 0; c < 3; ++c)
                rgb[(static_cast<size_t>(oy) * size + ox) * 3 + c] =
                    static_cast<uint8_t>(acc[c] / weight + 0.5);
        }
    }
    const std::string out = argv[6];
    const bool source = out.size() > 4 && out.compare(out.size() - 4, 4, ".cpp") == 0;
    if (!(source ? write_rgb_source(argv[6], size, rgb) : write_rgb_png(argv[6], size, rgb))) {
        std::fprintf(stderr, "mkicon: cannot write %s\n", argv[6]);
        return 1;
    }
    return 0;
}
