// The graphic views drawn whole, as ormart renders them: every view at every mode it offers,
// 25 or 50 rows, ExColor on or off, from the rest of the input as the file. A file is drawn or
// refused with a message; the image is the mode's width and at least a screenful high, its
// indices within its palette; the same file gives the same image twice.
#include <pc/pc.h>

#include <string>
#include <vector>

#include "../viewer/art/art.h"
#include "fuzz.h"

namespace {

namespace art = ormview::art;

bool same(const art::ViewImage& a, const art::ViewImage& b) {
    return a.indexed.width == b.indexed.width && a.indexed.height == b.indexed.height &&
           a.indexed.palette == b.indexed.palette && a.indexed.pixels == b.indexed.pixels &&
           a.rgb.width == b.rgb.width && a.rgb.height == b.rgb.height &&
           a.rgb.pixels == b.rgb.pixels;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const uint8_t choice = in.byte();
    const art::View view = static_cast<art::View>(choice % 3);
    const std::vector<art::ViewMode> modes = art::view_modes(view);
    const art::ViewMode mode = modes[(choice >> 2) % modes.size()];
    const int rows = choice & 0x40 ? 50 : 0;
    const bool ice = (choice & 0x80) == 0;

    std::string err;
    const int lines = art::view_lines(view, mode, rows, &err);
    art::ViewImage a, b;
    std::string err_a, err_b;
    const bool ok = art::render_view(in.rest(), in.left(), view, mode, rows, ice, &a, &err_a);
    // A row count the view lacks is refused before the file is looked at.
    if (lines == 0) FUZZ_CHECK(!ok);
    if (!ok) {
        FUZZ_CHECK(!err_a.empty());
        return 0;
    }
    const bool indexed = a.rgb.width == 0;
    const int w = indexed ? a.indexed.width : a.rgb.width;
    const int h = indexed ? a.indexed.height : a.rgb.height;
    FUZZ_CHECK(w == mode.width && h >= mode.height);
    if (indexed) {
        FUZZ_CHECK(!a.indexed.palette.empty() && a.indexed.palette.size() <= 256);
        FUZZ_CHECK(a.indexed.pixels.size() == static_cast<size_t>(w) * h);
        for (const uint8_t p : a.indexed.pixels) FUZZ_CHECK(p < a.indexed.palette.size());
    } else {
        FUZZ_CHECK(view == art::View::Hicolor);
        FUZZ_CHECK(a.rgb.pixels.size() == static_cast<size_t>(w) * h * 3);
    }
    FUZZ_CHECK(art::render_view(in.rest(), in.left(), view, mode, rows, ice, &b, &err_b));
    FUZZ_CHECK(same(a, b));
    return 0;
}
