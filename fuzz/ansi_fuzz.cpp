// The ANSI interpreter: any stream fills nothing below the last row it reports, and given in two
// parts split anywhere it fills the picture buffer as in one part (unless the first part holds
// the end-of-file mark 26, which ends only its own part).
#include <cstring>

#include "../viewer/ansi/ansi.h"
#include "fuzz.h"

namespace {

uint8_t g_chars[kPicCells], g_attrs[kPicCells];  // the picture of the whole stream
uint8_t g_blank_chars[kPicCells], g_blank_attrs[kPicCells];
bool g_have_blank = false;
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

    if (!g_have_blank) {
        clear_buffer();
        std::memcpy(g_blank_chars, charbuf, kPicCells);
        std::memcpy(g_blank_attrs, attrbuf, kPicCells);
        g_have_blank = true;
    }

    decode(p, n, n);  // one part
    FUZZ_CHECK(bottom_row < kPicRows);
    g_bottom = bottom_row;
    size_t below = static_cast<size_t>(bottom_row + 1) * kPicCols;
    FUZZ_CHECK(std::memcmp(charbuf + below, g_blank_chars + below, kPicCells - below) == 0);
    FUZZ_CHECK(std::memcmp(attrbuf + below, g_blank_attrs + below, kPicCells - below) == 0);

    size_t a = split % (n + 1);
    if (a == n || std::memchr(p, 26, a)) return 0;
    size_t used = below;  // the rows the picture reached: all that can differ
    std::memcpy(g_chars, charbuf, used);
    std::memcpy(g_attrs, attrbuf, used);
    decode(p, n, split);  // two parts
    FUZZ_CHECK(bottom_row == g_bottom);
    FUZZ_CHECK(std::memcmp(charbuf, g_chars, used) == 0);
    FUZZ_CHECK(std::memcmp(attrbuf, g_attrs, used) == 0);
    FUZZ_CHECK(std::memcmp(charbuf + below, g_blank_chars + below, kPicCells - below) == 0);
    FUZZ_CHECK(std::memcmp(attrbuf + below, g_blank_attrs + below, kPicCells - below) == 0);
    return 0;
}
