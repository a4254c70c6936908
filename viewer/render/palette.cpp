/*
 * Gives the colours a picture needs their places in a 256-entry palette. build_palette walks the
 * cells down to the last used row, sorts each character into a class for the current view and
 * registers its plain or mixed colours. register_color finds or adds the entry and leaves its
 * index in colorptr, where the drawing code looks it up. The build must run again before drawing
 * when the picture, fullscreen, aspect_ratio[0] or excolor changes, and before convert_fullscreen,
 * which overwrites the attributes read here.
 */
#include "palette.h"

#include <cstdlib>
#include <cstring>

#include "../ansi/ansi.h"
#include "../common/settings.h"

namespace ormview {

// Components are in the 0..63 range of the VGA DAC.
const paletterec BASE[16] = {
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
    {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
};

// The BASE colours halved and rounded down to the 0..31 range of 15-bit modes: 63 becomes 31 and
// 21 becomes 10.
const paletterec HIBASE[16] = {
    {0, 0, 0},    {0, 0, 21},   {0, 21, 0},   {0, 21, 21},  {21, 0, 0},   {21, 0, 21},
    {21, 10, 0},  {21, 21, 21}, {10, 10, 10}, {10, 10, 31}, {10, 31, 10}, {10, 31, 31},
    {31, 10, 10}, {31, 10, 31}, {31, 31, 10}, {31, 31, 31},
};

paletterec palette[256];
// First index is a colour number for the plain slot and an attribute byte for the mix slots. A
// build does not clear it, so unregistered entries keep old values.
uint8_t colorptr[256][5];
// Wider than a byte because it has to reach 256, the mark of a full palette.
int16_t palette_count;

namespace {

// Foreground weight m over d of each mix slot (index by slot number; the plain slot has none).
struct Weight {
    int m, d;
};
constexpr Weight kMix[5] = {{2, 9}, {4, 9}, {2, 3}, {1, 1}, {1, 2}};

int mask_of_excolor() {
    return excolor ? 15 : 7;
}

bool in(uint8_t ch, int lo, int hi) {
    return ch >= lo && ch <= hi;
}

paletterec mix(uint8_t attr, int slot) {
    const paletterec& f = BASE[fg_of(attr)];
    const paletterec& b = BASE[bg_of(attr)];
    const int m = kMix[slot].m, d = kMix[slot].d;
    // Foreground 15 on background 1 in slot 0 weighs 2 to 7: red and green are 126 / 9 = 14, blue
    // is (294 + 126) / 9 = 46.
    auto one = [&](int bv, int fv) { return static_cast<uint8_t>(((d - m) * bv + m * fv) / d); };
    return {one(b.red, f.red), one(b.green, f.green), one(b.blue, f.blue)};
}

int distance(const paletterec& a, const paletterec& b) {
    return std::abs(a.red - b.red) + std::abs(a.green - b.green) + std::abs(a.blue - b.blue);
}

bool same(const paletterec& a, const paletterec& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// Gives the colour a palette entry (its own, an equal one, or the nearest once all are used)
// and stores the entry's index in the slot.
void register_color(uint8_t* slot, const paletterec& c) {
    if (palette_count == 256) {
        int best = 0;
        int best_d = distance(c, palette[0]);
        for (int i = 1; i < 256; ++i) {
            const int d = distance(c, palette[i]);
            // The strict comparison keeps the lowest index among equally near entries.
            if (d < best_d) {
                best = i;
                best_d = d;
            }
        }
        *slot = static_cast<uint8_t>(best);
        return;
    }
    // Entry 0 is reserved for black before the first colour goes in, whatever that colour is. The
    // full-screen view relies on this, as it uses background index 0 for no block.
    if (palette_count == 0) {
        palette[0] = {0, 0, 0};
        colorptr[0][kSlotPlain] = 0;
        palette_count = 1;
    }
    if (c.red == 0 && c.green == 0 && c.blue == 0) {
        *slot = 0;
        return;
    }
    for (int i = 0; i < palette_count; ++i) {
        if (same(palette[i], c)) {
            *slot = static_cast<uint8_t>(i);
            return;
        }
    }
    // The count is below 256 here, so the new index fits a byte; it is stored before the count
    // moves on.
    palette[palette_count] = c;
    *slot = static_cast<uint8_t>(palette_count);
    ++palette_count;
}

// Slots registered since the build began. A slot always stands for the same colour, and a
// colour registered again gets the index it got the first time (its exact entry, or the same
// nearest one once the palette is full), so each slot is worked out once per picture.
bool registered[256][5];

void plain(int colour) {
    if (registered[colour][kSlotPlain]) return;
    registered[colour][kSlotPlain] = true;
    register_color(&colorptr[colour][kSlotPlain], BASE[colour]);
}

void mixed(uint8_t attr, int slot) {
    if (registered[attr][slot]) return;
    registered[attr][slot] = true;
    register_color(&colorptr[attr][slot], mix(attr, slot));
}

// Has to register each slot that fill_pixel_rows will use for the same class and aspect. A case
// changed in one must be changed in the other, or the drawing picks up a stale index.
void register_compact(uint8_t ch, uint8_t attr, bool tall) {
    switch (compact_class(ch)) {
        case CompactCell::Background:
            plain(bg_of(attr));
            break;
        case CompactCell::Shade:
            mixed(attr, ch - 176);
            break;
        case CompactCell::HalfBlock:
            mixed(attr, kSlotHalf);
            break;
        case CompactCell::LowerGlyph:
        case CompactCell::UpperHalf:
            // Two pixel rows show both colours separately; a single row can only show their half
            // mix.
            if (tall) {
                plain(fg_of(attr));
                plain(bg_of(attr));
            } else {
                mixed(attr, kSlotHalf);
            }
            break;
        case CompactCell::Solid:
            plain(fg_of(attr));
            break;
    }
}

void register_fullscreen(uint8_t ch, uint8_t attr) {
    switch (fullscreen_class(ch)) {
        case FullCell::Shade:
            mixed(attr, ch - 176);
            break;
        case FullCell::Background:
            plain(bg_of(attr));
            break;
        // The background is skipped because convert_fullscreen stores 0 for it instead of looking
        // it up.
        case FullCell::FullBlock:
            plain(fg_of(attr));
            break;
        case FullCell::Glyph:
            plain(fg_of(attr));
            plain(bg_of(attr));
            break;
    }
}

}  // namespace

// The compact view and its palette both sort characters through this, so they agree on each cell.
// Characters not listed, such as capitals, digits and 219, end up as Solid.
CompactCell compact_class(uint8_t ch) {
    if (ch == 32) return CompactCell::Background;
    if (in(ch, 176, 178)) return CompactCell::Shade;
    if (ch == 221 || ch == 222) return CompactCell::HalfBlock;
    if (ch == 223) return CompactCell::UpperHalf;
    if (ch == 44 || ch == 45 || ch == 46 || ch == 95 || in(ch, 97, 122) || ch == 183 || ch == 184 ||
        in(ch, 187, 194) || ch == 196 || in(ch, 200, 203) || ch == 205 || in(ch, 207, 214) ||
        ch == 217 || ch == 218 || ch == 220)
        return CompactCell::LowerGlyph;
    return CompactCell::Solid;
}

FullCell fullscreen_class(uint8_t ch) {
    if (in(ch, 176, 178)) return FullCell::Shade;
    if (ch == 32) return FullCell::Background;
    if (ch == 219) return FullCell::FullBlock;
    return FullCell::Glyph;
}

int bg_of(uint8_t attr) {
    // Attribute 9Fh gives 9 with excolor set and 1 without.
    return (attr >> 4) & mask_of_excolor();
}

void build_palette() {
    for (paletterec& p : palette) p = {0, 0, 0};
    palette_count = 0;
    // Must be cleared together with the count: a flag left set would make plain and mixed skip the
    // slot, and its index would still point into the previous palette.
    std::memset(registered, 0, sizeof registered);
    const bool full = fullscreen != 0;
    const bool tall = aspect_ratio[0] == 25;
    // Keeps the walk inside the picture buffer when bottom_row lies past its last row.
    const int last = bottom_row < kPicRows ? bottom_row : kPicRows - 1;
    for (int row = 0; row <= last; ++row) {
        const int cell = row * kPicCols;
        for (int col = 0; col < kPicCols; ++col) {
            const uint8_t ch = charbuf[cell + col];
            const uint8_t attr = attrbuf[cell + col];
            if (full) {
                register_fullscreen(ch, attr);
            } else {
                register_compact(ch, attr, tall);
            }
        }
    }
}

void RdColors(int index, uint8_t* red, uint8_t* green, uint8_t* blue) {
    // The mask wraps the index into the table, so 256 reads entry 0.
    const paletterec& p = palette[index & 255];
    *red = p.red;
    *green = p.green;
    *blue = p.blue;
}

void WrColors(int index, uint8_t red, uint8_t green, uint8_t blue) {
    palette[index & 255] = {red, green, blue};
}

}  // namespace ormview
