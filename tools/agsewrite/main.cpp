// agsewrite: turns an indexed-colour PNG into an AGSE picture.
//
//   agsewrite [--rle|--lzss] [--title TEXT] [--author TEXT] [--group TEXT] [--date CCYYMMDD]
//             in.png out.agse
//
// LZSS (the default) takes any size; RLE takes full 320x200 screens only. With --title a SAUCE
// record is appended so that the viewer's browser lists the title. Prints the bitmap's size and
// its compression ratio (compressed bytes per pixel).
#include <cstdio>
#include <cstring>
#include <string>

#include "agse_encode.h"
#include "png_io.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: agsewrite [--rle|--lzss] [--title TEXT] [--author TEXT] [--group TEXT] "
                 "[--date CCYYMMDD] in.png out.agse\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    agse::Compression comp = agse::Compression::Lzss;
    agse::Sauce sauce;
    bool with_sauce = false;
    std::string in, out;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        auto value = [&](std::string* dst) {
            if (i + 1 >= argc) return false;
            *dst = argv[++i];
            with_sauce = true;
            return true;
        };
        if (a == "--rle") {
            comp = agse::Compression::Rle;
        } else if (a == "--lzss") {
            comp = agse::Compression::Lzss;
        } else if (a == "--title" || a == "--author" || a == "--group" || a == "--date") {
            std::string* dst = a == "--title"    ? &sauce.title
                               : a == "--author" ? &sauce.author
                               : a == "--group"  ? &sauce.group
                                                 : &sauce.date;
            if (!value(dst)) return usage();
        } else if (a.size() > 1 && a[0] == '-') {
            std::fprintf(stderr, "agsewrite: unknown option %s\n", a.c_str());
            return usage();
        } else if (in.empty()) {
            in = a;
        } else if (out.empty()) {
            out = a;
        } else {
            return usage();
        }
    }
    if (in.empty() || out.empty()) return usage();

    agse::Image img;
    std::string error;
    if (!agse::read_indexed_png(in, &img, &error)) {
        std::fprintf(stderr, "agsewrite: %s\n", error.c_str());
        return 1;
    }
    std::vector<uint8_t> file;
    size_t bitmap = 0;
    if (!agse::build_file(img, comp, with_sauce ? &sauce : nullptr, &file, &error, &bitmap)) {
        std::fprintf(stderr, "agsewrite: %s: %s\n", in.c_str(), error.c_str());
        return 1;
    }
    FILE* f = std::fopen(out.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "agsewrite: cannot create %s\n", out.c_str());
        return 1;
    }
    bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        std::fprintf(stderr, "agsewrite: cannot write %s\n", out.c_str());
        std::remove(out.c_str());
        return 1;
    }
    size_t npix = img.pixels.size();
    std::printf("%s: %dx%d %s, bitmap %zu bytes for %zu pixels (%.1f%%), file %zu bytes\n",
                out.c_str(), img.width, img.height, comp == agse::Compression::Rle ? "RLE" : "LZSS",
                bitmap, npix, 100.0 * double(bitmap) / double(npix), file.size());
    return 0;
}
