// A file as ORMVIEW's text view shows it, decoded by the viewer's own interpreter.
#include <algorithm>
#include <cstring>

#include "../ansi/ansi.h"
#include "../common/sauce.h"
#include "../common/settings.h"
#include "art.h"

namespace ormview::art {

bool decode_ormview(const uint8_t* data, size_t size, int screen_rows, Picture* pic,
                    std::string* error) {
    if (screen_rows != 25 && screen_rows != 50) {
        *error = "the text view has 25 or 50 rows";
        return false;
    }
    // The viewer reads a file in two halves of 64000 bytes and never looks further.
    constexpr size_t kHalf = 64000;
    // Nor does it decode a SAUCE record.
    struct Mem {
        const uint8_t* data;
        size_t size;
    } mem{data, size};
    auto read = [](void* ctx, long offset, void* buf, unsigned n) {
        const Mem& m = *static_cast<Mem*>(ctx);
        if (offset < 0 || static_cast<size_t>(offset) + n > m.size) return false;
        std::memcpy(buf, m.data + offset, n);
        return true;
    };
    const size_t art = static_cast<size_t>(sauce_art_end(static_cast<long>(size), read, &mem));
    const uint16_t l1 = static_cast<uint16_t>(std::min(art, kHalf));
    const uint16_t l2 = static_cast<uint16_t>(art > kHalf ? std::min(art - kHalf, kHalf) : 0);
    translate_ansi(data, l2 ? data + kHalf : nullptr, l1, l2);
    if (bad_ansi) {
        *error = "the ANSI has unknown codes in it (ORMVIEW cannot translate it)";
        return false;
    }
    const int rows = std::max<int>(bottom_row + 1, screen_rows);
    pic->width = kPicCols;
    pic->height = rows;
    pic->chars.assign(charbuf, charbuf + rows * kPicCols);
    pic->attrs.assign(attrbuf, attrbuf + rows * kPicCols);
    pic->palette = vga_palette();
    pic->font = rom_font(screen_rows == 25 ? RomFont::Vga8x16 : RomFont::Vga8x8);
    pic->letter_spacing = 9;
    pic->aspect = 0;
    pic->ice = true;  // the viewer starts with ExColor on: bit 7 is an intense background
    pic->font_name.clear();
    return true;
}

}  // namespace ormview::art
