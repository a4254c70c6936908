// The scene's formats on any bytes: ANSI (with and without PCBoard codes), BIN, XBin, TundraDraw,
// ArtWorx ADF and iCE Draw IDF, chosen by the name as a user's file would be. A picture that
// decodes has its cells, colours and font whole, and its first and last rows draw.
#include <string>
#include <vector>

#include "art/art.h"
#include "fuzz.h"

namespace {

namespace art = ormview::art;

const char* const kNames[] = {"a.ans", "a.pcb", "a.bin", "a.xb", "a.tnd", "a.adf", "a.idf"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const uint8_t how = in.byte();
    art::ModernOptions opt;
    opt.width = how & 0x80 ? 1 + in.byte() % 200 : 0;
    opt.bare_lf = how & 0x40;
    const std::string name = kNames[how % std::size(kNames)];
    art::Picture pic;
    std::string error;
    if (!art::decode_modern(in.rest(), in.left(), name, opt, &pic, &error)) {
        FUZZ_CHECK(!error.empty());
        return 0;
    }
    const size_t cells = static_cast<size_t>(pic.width) * pic.height;
    FUZZ_CHECK(pic.width >= 1 && pic.height >= 1);
    FUZZ_CHECK(pic.chars.size() == cells && pic.attrs.size() == cells);
    FUZZ_CHECK(pic.font.bits.size() == static_cast<size_t>(pic.font.glyphs) * pic.font.height);
    if (pic.extended()) {
        FUZZ_CHECK(pic.fg.size() == cells && pic.bg.size() == cells);
        FUZZ_CHECK(pic.colours.size() >= 16);
        for (size_t i = 0; i < cells; ++i) {
            FUZZ_CHECK(pic.fg[i] == art::Picture::kAttrColour || pic.fg[i] < pic.colours.size());
            FUZZ_CHECK(pic.bg[i] == art::Picture::kAttrColour || pic.bg[i] < pic.colours.size());
        }
    }
    art::RenderOptions ro;
    ro.cell_width = how & 0x20 ? 8 : 9;
    ro.blink = how & 0x10 ? art::Blink::Off : art::Blink::Ice;
    art::Renderer r(pic, ro);
    std::vector<uint8_t> row(static_cast<size_t>(r.width()) * 3);
    std::vector<uint32_t> idx(static_cast<size_t>(r.width()));
    for (int y : {0, r.height() - 1}) {
        if (pic.extended()) {
            r.row_colours(y, idx.data());
            for (uint32_t i : idx) FUZZ_CHECK(i < pic.colours.size());
            r.row_rgb(y, row.data());
        } else {
            r.row(y, row.data());
            for (int x = 0; x < r.width(); ++x) FUZZ_CHECK(row[static_cast<size_t>(x)] < 16);
        }
    }
    return 0;
}
