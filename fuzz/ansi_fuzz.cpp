// The ANSI interpreter: any stream fills nothing below the last row it reports, and given in two
// parts split anywhere it fills the picture buffer as in one part (unless the first part holds
// the end-of-file mark 26, which ends only its own part).
#include <cstring>

#include "../viewer/ansi/ansi.h"
#include "fuzz.h"

namespace {

// The picture of the whole stream.
uint8_t g_chars[ormview::kPicCells], g_attrs[ormview::kPicCells];
uint8_t g_blank_chars[ormview::kPicCells], g_blank_attrs[ormview::kPicCells];
bool g_have_blank = false;
uint16_t g_bottom;

void decode(const uint8_t* p, size_t n, size_t split) {
    // The saved cursor outlives a decode; each run starts from the same one.
    ormview::oldx = ormview::oldy = 0;
    uint16_t len = static_cast<uint16_t>(n);
    uint16_t a = static_cast<uint16_t>(split % (n + 1));
    ormview::translate_ansi(p, a < len ? p + a : nullptr, a, static_cast<uint16_t>(len - a));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    uint16_t split = in.word();
    size_t n = in.left() > 64000 ? 64000 : in.left();
    const uint8_t* p = in.rest();

    if (!g_have_blank) {
        ormview::clear_buffer();
        std::memcpy(g_blank_chars, ormview::charbuf, ormview::kPicCells);
        std::memcpy(g_blank_attrs, ormview::attrbuf, ormview::kPicCells);
        g_have_blank = true;
    }

    decode(p, n, n);  // one part
    FUZZ_CHECK(ormview::bottom_row < ormview::kPicRows);
    g_bottom = ormview::bottom_row;
    size_t below = static_cast<size_t>(ormview::bottom_row + 1) * ormview::kPicCols;
    FUZZ_CHECK(std::memcmp(ormview::charbuf + below, g_blank_chars + below,
                           ormview::kPicCells - below) == 0);
    FUZZ_CHECK(std::memcmp(ormview::attrbuf + below, g_blank_attrs + below,
                           ormview::kPicCells - below) == 0);

    size_t a = split % (n + 1);
    if (a == n || std::memchr(p, 26, a)) return 0;
    size_t used = below;  // the rows the picture reached: all that can differ
    std::memcpy(g_chars, ormview::charbuf, used);
    std::memcpy(g_attrs, ormview::attrbuf, used);
    decode(p, n, split);  // two parts
    FUZZ_CHECK(ormview::bottom_row == g_bottom);
    FUZZ_CHECK(std::memcmp(ormview::charbuf, g_chars, used) == 0);
    FUZZ_CHECK(std::memcmp(ormview::attrbuf, g_attrs, used) == 0);
    FUZZ_CHECK(std::memcmp(ormview::charbuf + below, g_blank_chars + below,
                           ormview::kPicCells - below) == 0);
    FUZZ_CHECK(std::memcmp(ormview::attrbuf + below, g_blank_attrs + below,
                           ormview::kPicCells - below) == 0);
    return 0;
}
