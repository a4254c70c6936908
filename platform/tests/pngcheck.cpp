// Checks a screenshot: its size, the colour of given pixels, and whether it equals another PNG.
//
//   pngcheck FILE.png [--size WxH] [--same OTHER.png] [--pixel X,Y=RRGGBB]...
//
// Exit status 0 when every check holds; otherwise 1 with one line per failed check.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    uint32_t pixel(int x, int y) const {
        const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        return static_cast<uint32_t>(p[0] << 16 | p[1] << 8 | p[2]);
    }
};

bool load(const char* path, Image* img) {
    png_image pi;
    std::memset(&pi, 0, sizeof pi);
    pi.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&pi, path)) {
        std::fprintf(stderr, "%s: %s\n", path, pi.message);
        return false;
    }
    pi.format = PNG_FORMAT_RGB;
    img->width = static_cast<int>(pi.width);
    img->height = static_cast<int>(pi.height);
    img->rgb.resize(PNG_IMAGE_SIZE(pi));
    if (!png_image_finish_read(&pi, nullptr, img->rgb.data(), 0, nullptr)) {
        std::fprintf(stderr, "%s: %s\n", path, pi.message);
        png_image_free(&pi);
        return false;
    }
    return true;
}

int usage() {
    std::fprintf(stderr,
                 "usage: pngcheck FILE.png [--size WxH] [--same OTHER.png] "
                 "[--pixel X,Y=RRGGBB]...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const char* path = argv[1];
    Image img;
    if (!load(path, &img)) return 1;
    int failures = 0;
    for (int i = 2; i < argc; ++i) {
        std::string opt = argv[i];
        if (i + 1 >= argc) return usage();
        const char* arg = argv[++i];
        if (opt == "--size") {
            int w = 0, h = 0;
            if (std::sscanf(arg, "%dx%d", &w, &h) != 2) return usage();
            if (img.width != w || img.height != h) {
                std::printf("%s: size %dx%d, expected %dx%d\n", path, img.width, img.height, w, h);
                ++failures;
            }
        } else if (opt == "--pixel") {
            int x = 0, y = 0;
            unsigned rgb = 0;
            if (std::sscanf(arg, "%d,%d=%x", &x, &y, &rgb) != 3) return usage();
            if (x < 0 || y < 0 || x >= img.width || y >= img.height) {
                std::printf("%s: pixel %d,%d outside the image\n", path, x, y);
                ++failures;
            } else if (img.pixel(x, y) != rgb) {
                std::printf("%s: pixel %d,%d is %06X, expected %06X\n", path, x, y, img.pixel(x, y),
                            rgb);
                ++failures;
            }
        } else if (opt == "--same") {
            Image other;
            if (!load(arg, &other)) return 1;
            if (other.width != img.width || other.height != img.height) {
                std::printf("%s: %dx%d, %s: %dx%d\n", path, img.width, img.height, arg, other.width,
                            other.height);
                ++failures;
            } else {
                size_t differ = 0, first = 0;
                for (size_t p = 0; p < img.rgb.size() / 3; ++p) {
                    if (std::memcmp(&img.rgb[p * 3], &other.rgb[p * 3], 3) != 0) {
                        if (differ++ == 0) first = p;
                    }
                }
                if (differ) {
                    std::printf("%s and %s differ in %zu pixels, the first at %zu,%zu\n", path, arg,
                                differ, first % img.width, first / img.width);
                    ++failures;
                }
            }
        } else {
            return usage();
        }
    }
    return failures ? 1 : 0;
}
