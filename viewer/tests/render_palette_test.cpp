// The palette builder on small pictures: entries first come first served, the mixing rule, the
// cell classes of both views, the approximation once 256 entries are used, the DAC load, and
// the compacted pixel buffer built from the slots.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <vector>

#include "../common/picture.h"
#include "../render/compact.h"
#include "../render/palette.h"
#include "render_machine.h"

using namespace render_test;

namespace {

// Checks the palette builder, the DAC load and the compacted buffer by writing cells straight into
// the picture buffers, calling one ormview function and comparing the globals it leaves behind.
// The inputs and results are shared state (settings, picture, `palette`, `colorptr`, row 24 of the
// text screen), so each picture starts from `blank_picture` and takes its settings and cells
// afterwards. The small pictures carry results worked out by hand in a table; the overflow test
// recomputes the mixing and the nearest-entry search on its own and compares the two.
struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

Rgb entry(int i) {
    return {ormview::palette[i].red, ormview::palette[i].green, ormview::palette[i].blue};
}

// Rows and columns count from 0. The low four bits of `attr` are the foreground and the high bits
// the background, so 0x1E is colour 14 (yellow) on colour 1 (blue).
struct Cell {
    int row, col;
    uint8_t ch, attr;
};
// `row` depends on the slot: for `kSlotPlain` it is a colour number such as 14, for the shade and
// half slots it is a whole attribute such as 0x1E.
struct Slot {
    int row, slot;
    int index;  // expected palette index in colorptr[row][slot]
};

// The length of `entries` is also the expected `palette_count`, so black has to be listed first in
// every case. Only the slots listed are compared.
struct Case {
    const char* name;
    int bottom;
    int full, aspect, excolor;  // fullscreen, aspect_ratio[0], excolor
    std::vector<Cell> cells;
    std::vector<Rgb> entries;  // palette entries 0.. in order; every later entry stays black
    std::vector<Slot> slots;
};

// Black is entry 0 even when the first cell of the picture is something else, and it is also the
// value expected in all entries past the last used one.
const Rgb K{0, 0, 0};

// Mixed values are weighted sums cut down to whole numbers. Yellow (63,63,21) on blue (0,0,42)
// under 176 takes 2/9 foreground: 2*63/9 = 14 and (7*42 + 2*21)/9 = 37. The half blend of 07h is
// 42/2 = 21 in each channel, equal to colour 8, which is why those two share an entry in either
// order. In the full screen case 221 adds nothing, as its two plain colours are already there.
std::vector<Case> cases() {
    return {
        {"all spaces on black", 5, 0, 25, 1, {}, {K}, {{0, ormview::kSlotPlain, 0}}},
        {"space on blue is entry 1",
         0,
         0,
         25,
         1,
         {{0, 3, ' ', 0x17}},
         {K, {0, 0, 42}},
         {{1, ormview::kSlotPlain, 1}, {0, ormview::kSlotPlain, 0}}},
        {"shades and half blend of yellow on blue",
         0,
         0,
         25,
         1,
         {{0, 0, 176, 0x1E}, {0, 1, 177, 0x1E}, {0, 2, 178, 0x1E}, {0, 3, 221, 0x1E}},
         {K, {14, 14, 37}, {28, 28, 32}, {42, 42, 28}, {31, 31, 31}},
         {{0x1E, ormview::kSlotLight, 1},
          {0x1E, ormview::kSlotMedium, 2},
          {0x1E, ormview::kSlotDark, 3},
          {0x1E, ormview::kSlotHalf, 4}}},
        {"half blend of 07h first, colour 8 reuses it",
         0,
         0,
         25,
         1,
         {{0, 0, 222, 0x07}, {0, 1, 'X', 0x08}},
         {K, {21, 21, 21}},
         {{0x07, ormview::kSlotHalf, 1}, {8, ormview::kSlotPlain, 1}}},
        {"colour 8 first, half blend of 07h reuses it",
         0,
         0,
         25,
         1,
         {{0, 0, 'X', 0x08}, {0, 1, 222, 0x07}},
         {K, {21, 21, 21}},
         {{8, ormview::kSlotPlain, 1}, {0x07, ormview::kSlotHalf, 1}}},
        {"ExColor off: 9Eh mixes yellow on blue in its own row",
         0,
         0,
         25,
         0,
         {{0, 0, 176, 0x9E}},
         {K, {14, 14, 37}},
         {{0x9E, ormview::kSlotLight, 1}}},
        {"ExColor on: 9Eh mixes yellow on light blue",
         0,
         0,
         25,
         1,
         {{0, 0, 176, 0x9E}},
         {K, {30, 30, 53}},
         {{0x9E, ormview::kSlotLight, 1}}},
        {"aspect 25: lower-case letter, foreground before background",
         0,
         0,
         25,
         1,
         {{0, 0, 'a', 0x1E}},
         {K, {63, 63, 21}, {0, 0, 42}},
         {{14, ormview::kSlotPlain, 1}, {1, ormview::kSlotPlain, 2}}},
        {"aspect 50: lower-case letter registers the half blend only",
         0,
         0,
         50,
         1,
         {{0, 0, 'a', 0x1E}},
         {K, {31, 31, 31}},
         {{0x1E, ormview::kSlotHalf, 1}}},
        {"aspect 25: upper half block and solid 219",
         0,
         0,
         25,
         1,
         {{0, 0, 223, 0x4F}, {0, 1, 219, 0x12}},
         {K, {63, 63, 63}, {42, 0, 0}, {0, 42, 0}},
         {{15, ormview::kSlotPlain, 1}, {4, ormview::kSlotPlain, 2}, {2, ormview::kSlotPlain, 3}}},
        {"full screen: glyph registers foreground then background, 219 foreground only",
         0,
         1,
         50,
         1,
         {{0, 0, 'a', 0x1E}, {0, 1, 219, 0x4A}, {0, 2, ' ', 0x50}, {0, 3, 221, 0x1E}},
         {K, {63, 63, 21}, {0, 0, 42}, {21, 63, 21}, {42, 0, 42}},
         {{14, ormview::kSlotPlain, 1},
          {1, ormview::kSlotPlain, 2},
          {10, ormview::kSlotPlain, 3},
          {5, ormview::kSlotPlain, 4}}},
        {"cells below bottom_row contribute nothing", 3, 0, 25, 1, {{4, 0, 176, 0x1E}}, {K}, {}},
    };
}

void build(const Case& c) {
    // Has to come first: it resets the settings and clears the picture, which would undo the
    // assignments and cells below.
    blank_picture(c.bottom);
    ormview::fullscreen = static_cast<int16_t>(c.full);
    ormview::aspect_ratio[0] = static_cast<int16_t>(c.aspect);
    ormview::excolor = static_cast<int16_t>(c.excolor);
    for (const Cell& cell : c.cells) put(cell.row, cell.col, cell.ch, cell.attr);
}

TEST(PaletteBuilder, SmallPictures) {
    in_machine([] {
        for (const Case& c : cases()) {
            SCOPED_TRACE(c.name);
            // Slots the picture does not register keep what they held.
            std::memset(ormview::colorptr, 0xEE, sizeof ormview::colorptr);
            // 9,9,9 is no expected colour in any case, so an unused entry that reads black
            // afterwards must have been written by `initPalette`.
            for (ormview::paletterec& p : ormview::palette) p = {9, 9, 9};
            build(c);
            ormview::initPalette();
            EXPECT_EQ(ormview::palette_count, static_cast<int>(c.entries.size()));
            for (int i = 0; i < 256; ++i) {
                const Rgb want = i < static_cast<int>(c.entries.size()) ? c.entries[i] : K;
                EXPECT_EQ(entry(i), want) << "entry " << i;
            }
            for (const Slot& s : c.slots) {
                EXPECT_EQ(ormview::colorptr[s.row][s.slot], s.index)
                    << "slot " << s.row << "," << s.slot;
            }
            // Tied to the start of the case's name, so the two must change together. Row 0x1E
            // still holding the 0xEE fill shows that the mix for 9Eh was not stored under the
            // attribute without its top bit.
            if (std::string(c.name).rfind("ExColor off", 0) == 0) {
                EXPECT_EQ(ormview::colorptr[0x1E][ormview::kSlotLight], 0xEE);
            }
            EXPECT_EQ(message_row(), "Calculating color palette...");
        }
    });
}

// Every mixed colour of all 256 attributes under the four mix slots, in picture order: far more
// than 256 distinct colours.
TEST(PaletteBuilder, ApproximatesOnceTheEntriesRunOut) {
    in_machine([] {
        // 256 attributes times 4 characters make 1024 cells; the last, number 1023, falls on row
        // 12, column 63. The blanks after it are black and add no colour.
        blank_picture(12);
        ormview::fullscreen = 0;
        ormview::aspect_ratio[0] = 25;
        ormview::excolor = 1;
        const uint8_t chars[4] = {176, 177, 178, 221};
        std::vector<std::array<int, 3>> order;  // (attribute, slot) in visiting order
        int n = 0;
        for (int attr = 0; attr < 256; ++attr) {
            for (int k = 0; k < 4; ++k, ++n) {
                put(n / 80, n % 80, chars[k], static_cast<uint8_t>(attr));
                // The first three characters use their position as the slot number, so the light,
                // medium and dark slots must stay 0, 1 and 2.
                order.push_back({attr, k == 3 ? ormview::kSlotHalf : k, 0});
            }
        }
        ormview::initPalette();
        EXPECT_EQ(ormview::palette_count, 256);
        EXPECT_EQ(message_row(), "No colors left! Approximating...");

        // The expected colours by the mixing rule, worked out here on their own.
        auto mixed = [](int attr, int slot) {
            // Foreground weight and divisor, indexed by slot number; both arrays must follow the
            // numbering of the slot constants.
            const int m[5] = {2, 4, 2, 0, 1}, d[5] = {9, 9, 3, 1, 2};
            const ormview::paletterec& f = ormview::BASE[attr & 15];
            // All four high bits pick the background because `excolor` is 1 here; 0x9E therefore
            // mixes with colour 9, not colour 1.
            const ormview::paletterec& b = ormview::BASE[(attr >> 4) & 15];
            auto one = [&](int bv, int fv) {
                // The division comes last, after the sum, so only one rounding down takes place:
                // red of 0x9E in the light slot is (7*21 + 2*63)/9 = 273/9 = 30.
                return ((d[slot] - m[slot]) * bv + m[slot] * fv) / d[slot];
            };
            return Rgb{one(b.red, f.red), one(b.green, f.green), one(b.blue, f.blue)};
        };
        std::vector<Rgb> distinct{K};
        int ties = 0, approximated = 0;
        for (auto& o : order) {
            const Rgb c = mixed(o[0], o[1]);
            const int got = ormview::colorptr[o[0]][o[1]];
            int found = -1;
            for (size_t i = 0; i < distinct.size(); ++i)
                if (distinct[i] == c) found = static_cast<int>(i);
            if (found >= 0 && (found < 256)) {
                EXPECT_EQ(got, found) << "attr " << o[0] << " slot " << o[1];
                continue;
            }
            // A new colour takes the next free index, which is the list's size before the push.
            // Once 256 are held the list stays fixed, so approximated colours never become
            // candidates themselves.
            if (distinct.size() < 256) {
                EXPECT_EQ(got, static_cast<int>(distinct.size()));
                distinct.push_back(c);
                continue;
            }
            // Nearest entry by |dr| + |dg| + |db|, the lowest index among equals.
            ++approximated;
            int best = -1, best_d = 1 << 30, at_best = 0;
            for (int i = 0; i < 256; ++i) {
                const int dist = std::abs(distinct[i].r - c.r) + std::abs(distinct[i].g - c.g) +
                                 std::abs(distinct[i].b - c.b);
                // The strict comparison keeps the lowest index among equals; `at_best` restarts at
                // 1 with each closer entry and so counts the ties at the final distance.
                if (dist < best_d) {
                    best = i;
                    best_d = dist;
                    at_best = 1;
                } else if (dist == best_d) {
                    ++at_best;
                }
            }
            if (at_best > 1) ++ties;
            EXPECT_EQ(got, best) << "attr " << o[0] << " slot " << o[1];
        }
        // Stops here on a short list, since the loop below indexes all 256 elements. That loop
        // also shows that approximating left the stored entries unchanged.
        ASSERT_EQ(distinct.size(), 256u);
        for (int i = 0; i < 256; ++i) EXPECT_EQ(entry(i), distinct[i]) << "entry " << i;
        EXPECT_GT(approximated, 100);
        EXPECT_GT(ties, 0);  // the data does exercise the tie rule
    });
}

TEST(PaletteBuilder, SetPaletteLoadsTheDacInIndexOrder) {
    in_machine([] {
        // Values stay within the DAC's 6 bits, and neighbouring entries differ in all three
        // channels, so a shift by one index would show. Entry 10 is (10, 6, 53), as 70 & 63 = 6.
        for (int i = 0; i < 256; ++i)
            ormview::WrColors(i, static_cast<uint8_t>(i & 63), static_cast<uint8_t>((i * 7) & 63),
                              static_cast<uint8_t>(63 - (i & 63)));
        ormview::setPalette();
        // Sets the DAC's read index to 0; it moves on by itself after every three reads of 0x3C9.
        outp(0x3C7, 0);
        for (int i = 0; i < 256; ++i) {
            // Separate declarators run left to right, which keeps the port reads in red, green,
            // blue order.
            const int r = inp(0x3C9), g = inp(0x3C9), b = inp(0x3C9);
            uint8_t er, eg, eb;
            ormview::RdColors(i, &er, &eg, &eb);
            ASSERT_EQ((Rgb{r, g, b}), (Rgb{er, eg, eb})) << "index " << i;
        }
    });
}

// The compacted pixel buffer: two rows per cell with aspect 25, one with aspect 50.
TEST(CompactedBuffer, CellsBecomeSlotIndices) {
    // 80 bytes per line times 800 lines. Being static, it can be used in the lambda without a
    // capture.
    static uint8_t buffer[64000];
    ormview::pixelbuf = buffer;
    in_machine([] {
        for (int aspect : {25, 50}) {
            SCOPED_TRACE(aspect);
            // A nonzero fill, so the zeros expected outside the picture must really have been
            // written.
            std::memset(buffer, 0x77, sizeof buffer);
            blank_picture(1);
            ormview::fullscreen = 0;
            ormview::aspect_ratio[0] = static_cast<int16_t>(aspect);
            put(0, 0, 'g', 0x1E);  // lower glyph
            put(0, 1, 223, 0x1E);  // upper half
            put(0, 2, 177, 0x1E);  // shade
            put(0, 3, 'H', 0x1E);  // solid
            put(1, 0, ' ', 0x40);  // background
            put(1, 1, 222, 0x1E);  // half block
            // The slots are read only after this call; the test does not run `initPalette` itself.
            ormview::fillPaletteBuffer();
            EXPECT_EQ(message_row(), "Building graphic...");
            // Indices are looked up instead of written as numbers, so the pixel checks do not
            // depend on the order in which colours were registered; the `entry` checks tie them to
            // real colours.
            const int yellow = ormview::colorptr[14][ormview::kSlotPlain],
                      blue = ormview::colorptr[1][ormview::kSlotPlain];
            const int red = ormview::colorptr[4][ormview::kSlotPlain],
                      half = ormview::colorptr[0x1E][ormview::kSlotHalf];
            const int medium = ormview::colorptr[0x1E][ormview::kSlotMedium];
            auto px = [](int r, int c) { return static_cast<int>(buffer[r * 80 + c]); };
            EXPECT_EQ(entry(medium), (Rgb{28, 28, 32}));
            if (aspect == 25) {
                EXPECT_EQ(entry(yellow), (Rgb{63, 63, 21}));
                EXPECT_EQ(entry(blue), (Rgb{0, 0, 42}));
                EXPECT_EQ(px(0, 0), blue);
                EXPECT_EQ(px(1, 0), yellow);
                EXPECT_EQ(px(0, 1), yellow);
                EXPECT_EQ(px(1, 1), blue);
                EXPECT_EQ(px(0, 2), medium);
                EXPECT_EQ(px(1, 2), medium);
                EXPECT_EQ(px(0, 3), yellow);
                EXPECT_EQ(px(1, 3), yellow);
                EXPECT_EQ(px(2, 0), red);
                EXPECT_EQ(px(3, 0), red);
                EXPECT_EQ(px(2, 1), half);
                EXPECT_EQ(px(3, 1), half);
                // Byte 799*80 + 79 = 63999, the last of the buffer.
                EXPECT_EQ(px(799, 79), 0);
            } else {
                // With a single line per cell, 'g' and 223 cannot show two halves and take the
                // same blend as 222: (0 + 63)/2 and (42 + 21)/2 both give 31.
                EXPECT_EQ(entry(half), (Rgb{31, 31, 31}));
                EXPECT_EQ(px(0, 0), half);
                EXPECT_EQ(px(0, 1), half);
                EXPECT_EQ(px(0, 2), medium);
                EXPECT_EQ(px(0, 3), yellow);
                EXPECT_EQ(px(1, 0), red);
                EXPECT_EQ(px(1, 1), half);
                EXPECT_EQ(px(2, 0), 0);
                for (int r = 400; r < 800; ++r) ASSERT_EQ(px(r, r % 80), 0) << r;
            }
        }
    });
    // Drops the global's pointer to this test's buffer, so code run later in the process does not
    // write into it.
    ormview::pixelbuf = nullptr;
}

}  // namespace
