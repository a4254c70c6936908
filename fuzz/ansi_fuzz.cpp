// The ANSI interpreter: any stream fills nothing below the last row it reports, and given in two
// parts split anywhere it fills the picture buffer as in one part (unless the first part holds
// the end-of-file mark 26, which ends only its own part).
#include <cstring>
#include <vector>

#include "../viewer/ansi/ansi.h"
#include "fuzz.h"

namespace {

std::vector<uint8_t> g_chars, g_attrs;
uint16_t g_bottom;

void decode(const uint8_t* p, size_t n, size_t split) {
    oldx = oldy = 0;  // the saved cursor outlives a decode; each run starts from the same one
    uint16_t len = static_cast<uint16_t>(n);
    uint16_t a = static_cast<uint16_t>(split % (n + 1));
    translate_ansi(p, a < len ? p + a : nullptr, a, static_cast<uint16_t>(len - a));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    uint16_t split = in.word();
    size_t n = in.left() > 64000 ? 64000 : in.left();
    const uint8_t* p = in.rest();

    clear_buffer();
    std::vector<uint8_t> blank_chars(charbuf, charbuf + kPicCells);
    std::vector<uint8_t> blank_attrs(attrbuf, attrbuf + kPicCells);

    decode(p, n, n);  // one part
    FUZZ_CHECK(bottom_row < kPicRows);
    g_chars.assign(charbuf, charbuf + kPicCells);
    g_attrs.assign(attrbuf, attrbuf + kPicCells);
    g_bottom = bottom_row;
    size_t below = static_cast<size_t>(bottom_row + 1) * kPicCols;
    FUZZ_CHECK(std::memcmp(charbuf + below, blank_chars.data() + below, kPicCells - below) == 0);
    FUZZ_CHECK(std::memcmp(attrbuf + below, blank_attrs.data() + below, kPicCells - below) == 0);

    size_t a = split % (n + 1);
    if (std::memchr(p, 26, a)) return 0;
    decode(p, n, split);  // two parts
    FUZZ_CHECK(bottom_row == g_bottom);
    FUZZ_CHECK(std::memcmp(charbuf, g_chars.data(), kPicCells) == 0);
    FUZZ_CHECK(std::memcmp(attrbuf, g_attrs.data(), kPicCells) == 0);
    return 0;
}
