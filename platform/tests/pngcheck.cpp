// Checks a screenshot: its size, the colour of given pixels, and whether it equals another PNG.
//
//   pngcheck FILE.png [--size WxH] [--same OTHER.png] [--pixel X,Y=RRGGBB]...
//
// Exit status 0 when every check holds; otherwise 1 with one line per failed check.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "testkit/core.h"

namespace {

// Prints its own message to standard error, so callers only return 1. An unreadable picture ends
// the run at once, while a failed check is counted and the next option still runs.
bool load(const char* path, testkit::Image* img) {
    if (testkit::ReadPng(path, img)) return true;
    std::fprintf(stderr, "%s: not a PNG that can be read\n", path);
    return false;
}

// Returns 2 so that main can hand it straight on, which keeps a malformed command line apart from
// a failed check (1).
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
    testkit::Image img;
    if (!load(path, &img)) return 1;
    int failures = 0;
    for (int i = 2; i < argc; ++i) {
        std::string opt = argv[i];
        // Each option takes one value: the ++i below consumes it, and the loop's own ++i then
        // moves to the next option.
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
            // The bounds test has to come before img.at, which is reached only with a pixel inside
            // the picture.
            if (x < 0 || y < 0 || x >= img.width || y >= img.height) {
                std::printf("%s: pixel %d,%d outside the image\n", path, x, y);
                ++failures;
            } else if (img.at(x, y) != rgb) {
                std::printf("%s: pixel %d,%d is %06X, expected %06X\n", path, x, y, img.at(x, y),
                            rgb);
                ++failures;
            }
        } else if (opt == "--same") {
            testkit::Image other;
            if (!load(arg, &other)) return 1;
            if (other.width != img.width || other.height != img.height) {
                std::printf("%s: %dx%d, %s: %dx%d\n", path, img.width, img.height, arg, other.width,
                            other.height);
                ++failures;
            } else {
                size_t differ = 0, first = 0;
                for (size_t p = 0; p < img.rgb.size(); ++p) {
                    if (img.rgb[p] != other.rgb[p]) {
                        // The old count is 0 only at the first mismatch, so first keeps the lowest
                        // differing index.
                        if (differ++ == 0) first = p;
                    }
                }
                if (differ) {
                    // Pixels are stored row by row: in a picture 320 wide, index 650 is x = 10, y
                    // = 2.
                    std::printf("%s and %s differ in %zu pixels, the first at %zu,%zu\n", path, arg,
                                differ, first % img.width, first / img.width);
                    ++failures;
                }
            }
        } else {
            return usage();
        }
    }
    // The count is reduced to 1 because an exit status keeps only its low eight bits: 256 failures
    // would otherwise read as success.
    return failures ? 1 : 0;
}
