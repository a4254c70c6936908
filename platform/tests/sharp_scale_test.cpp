// The window's horizontal sharp scaling: every row, 8-bit through its colours or 32-bit, gives
// each output pixel its two taps mixed byte by byte, in the vector loop as in the plain one.
#include "host/sharp_scale.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

namespace {

// The output pixel of two source pixels with weight w/256 of the second, byte by byte.
uint32_t mixed(uint32_t a, uint32_t b, uint32_t w) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t x = (a >> shift) & 255, y = (b >> shift) & 255;
        out |= ((x * (256 - w) + y * w) >> 8) << shift;
    }
    return out;
}

TEST(SharpScale, EveryOutputPixelMixesItsTwoTaps) {
    struct Case {
        int src, dst;
        bool vectors;  // the vector loops take it: an enlargement, or a row of one step
    } cases[] = {
        {1024, 1440, true},  {720, 1440, true}, {640, 1280, true},  {320, 1440, true},
        {800, 1440, true},   {640, 1440, true}, {720, 960, true},   {7, 13, true},
        {1, 5, true},        {300, 1021, true}, {1024, 1024, true}, {1024, 800, false},
        {1600, 1021, false}, {8, 3, true},
    };
    std::mt19937 random(34);
    std::array<uint32_t, 256> colours;
    for (uint32_t& c : colours) c = random();  // the top byte too: it is looked up and mixed
    for (const Case& c : cases) {
        std::vector<uint8_t> indices(static_cast<size_t>(c.src));
        std::vector<uint32_t> pixels(static_cast<size_t>(c.src));
        for (uint8_t& i : indices) i = static_cast<uint8_t>(random());
        for (uint32_t& p : pixels) p = random();
        const std::vector<pc::Tap> taps = pc::sharp_taps(c.src, c.dst);
        for (const pc::ScaleLoop widest :
             {pc::ScaleLoop::Avx512, pc::ScaleLoop::Avx2, pc::ScaleLoop::Plain}) {
            if (widest > pc::widest_scale_loop()) continue;  // not on this processor
            SCOPED_TRACE(testing::Message()
                         << c.src << " -> " << c.dst << " loop " << static_cast<int>(widest));
            pc::RowScaler s;
            s.setup(c.src, c.dst, widest);
            EXPECT_EQ(s.loop(), c.vectors ? widest : pc::ScaleLoop::Plain);
            s.set_colours(colours.data());
            // One pixel more on each side: scale() writes the row and nothing else.
            const uint32_t kMark = 0xA5A5A5A5;
            std::vector<uint32_t> out8(static_cast<size_t>(c.dst) + 2, kMark), out32 = out8;
            s.scale(indices.data(), out8.data() + 1);
            s.scale(pixels.data(), out32.data() + 1);
            EXPECT_EQ(out8.front(), kMark);
            EXPECT_EQ(out8.back(), kMark);
            EXPECT_EQ(out32.back(), kMark);
            int wrong8 = 0, wrong32 = 0;
            for (int o = 0; o < c.dst; ++o) {
                const pc::Tap& t = taps[static_cast<size_t>(o)];
                wrong8 += out8[o + 1] != mixed(colours[indices[t.a]], colours[indices[t.b]], t.w);
                wrong32 += out32[o + 1] != mixed(pixels[t.a], pixels[t.b], t.w);
            }
            EXPECT_EQ(wrong8, 0);
            EXPECT_EQ(wrong32, 0);
        }
    }
}

}  // namespace
