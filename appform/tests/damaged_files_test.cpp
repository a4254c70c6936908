// Robustness of the file readers: truncated and garbage object, palette and font files must
// neither crash nor write outside the screen buffer (run under the sanitizers to see it).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "3d/object3d.h"
#include "3d/tri.h"
#include "3d/xyzcore.h"
#include "form/buffer.h"
#include "form/gliblow.h"
#include "form/objdisp.h"
#include "testmachine.h"

namespace {

// Mode "wb" empties an existing file, so a short file does not keep the tail of the longer one
// from the round before. An empty vector gives an empty file.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& b) {
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
}

// A valid object with a few planes, to be cut and damaged.
std::vector<uint8_t> SampleObject(std::mt19937& rng) {
    // The layout is 104 header bytes, two 16-bit counts with the low byte first, 6 vertices of
    // three doubles from offset 108, and 5 planes of 10 bytes from offset 108 + 144 = 252, making
    // 302 bytes. Damage relies on these offsets, so both functions must change together.
    std::vector<uint8_t> b(104, 0);
    const int nv = 6, np = 5;
    b.insert(b.end(), {nv, 0, np, 0});
    std::uniform_real_distribution<double> coord(-2, 2);
    for (int i = 0; i < nv * 3; ++i) {
        double d = coord(rng);
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&d);
        b.insert(b.end(), p, p + 8);
    }
    for (int i = 0; i < np; ++i) {
        // A plane is a zero byte, four 16-bit vertex indices below nv, and a last byte from 1 to
        // 4.
        b.push_back(0);
        for (int k = 0; k < 4; ++k) b.insert(b.end(), {static_cast<uint8_t>(rng() % nv), 0});
        b.push_back(static_cast<uint8_t>(1 + rng() % 4));
    }
    return b;
}

// Works on its own copy and cycles through four kinds of damage by round. Flipping bytes takes a
// remainder by the size, so the object passed in must not be empty.
std::vector<uint8_t> Damage(std::vector<uint8_t> b, std::mt19937& rng, int round) {
    switch (round % 4) {
        case 0:  // truncated anywhere
            // The + 1 allows every length from 0 to the full 302, so both the empty file and the
            // undamaged one can occur.
            b.resize(rng() % (b.size() + 1));
            break;
        case 1:  // bytes flipped
            for (int i = 0; i < 8; ++i) b[rng() % b.size()] = static_cast<uint8_t>(rng());
            break;
        case 2:  // pure garbage of any length
            b.resize(rng() % 400);
            for (auto& x : b) x = static_cast<uint8_t>(rng());
            break;
        default: {  // extreme doubles and indices
            const double extremes[] = {1e300, -1e300, 0.0 / 1.0, 1e-300, 65536.0 * 65536.0};
            // Header and counts stay intact here, so the reader accepts the sizes and the bad
            // numbers get as far as the drawing code. About one coordinate in seven becomes NaN,
            // for which every ordered comparison is false; 1e300 fits no integer type.
            for (size_t off = 108; off + 8 <= b.size() && off < 108 + 6 * 24; off += 8) {
                double d = extremes[rng() % 5];
                if (rng() % 7 == 0) d = std::nan("");
                std::memcpy(&b[off], &d, 8);
            }
            for (size_t off = 108 + 6 * 24; off + 10 <= b.size(); off += 10) {
                // Replaces the low byte of one of the four indices, which can then be up to 255
                // although there are only 6 vertices. The last byte of the plane may become any
                // value.
                b[off + 1 + 2 * (rng() % 4)] = static_cast<uint8_t>(rng());
                b[off + 9] = static_cast<uint8_t>(rng());
            }
        }
    }
    return b;
}

TEST(Robustness, DamagedObjectFilesLoadAndDraw) {
    const std::string dir = FreshDir("damagedobj");
    std::string keys;
    // Damaged data may open message boxes, and each needs a key to go on.
    for (int i = 0; i < 400; ++i) keys += "key Esc\n";
    RunOnMachine(dir, keys, [&] {
        boglenet::AllocGraphicsBuf();
        boglenet::InitBufs(50, 8, 5000);
        // Types 0 and 4 get 24-byte values, room for three doubles, types 2 and 6 get 4 bytes, and
        // the odd types 10.
        for (int t = 0; t < 8; ++t)
            boglenet::AllocBufType(t, t % 4 == 0 ? 24 : t % 4 == 2 ? 4 : 10);
        // No palette is loaded, so the colour sections are set by hand: 32 of them, 8 apart, the
        // last starting at 248 and still within a byte.
        for (int s = 0; s < 32; ++s)
            boglenet::Sections[s] = static_cast<uint16_t>(s * 8), boglenet::SectionSizes[s] = 1;
        // The fixed seed repeats the same number sequence in every run, so a failing round can be
        // reproduced.
        std::mt19937 rng(1234);
        for (int round = 0; round < 300; ++round) {
            WriteBytes(dir + "/F.3D", Damage(SampleObject(rng), rng, round));
            // Loading must report success even for a damaged or empty file; the contents are
            // judged only by what drawing does with them.
            ASSERT_EQ(boglenet::Load3DObject("F.3D", 0), 1);
            // The corners range from -40 to beyond 320 by 200 and may come in reversed order, so
            // clipping is tested along with the object.
            boglenet::SetView(static_cast<int16_t>(rng() % 400) - 40,
                              static_cast<int16_t>(rng() % 300) - 40,
                              static_cast<int16_t>(rng() % 400), static_cast<int16_t>(rng() % 300));
            boglenet::XYZInit3D();
            boglenet::CalcPosition(rng() % 360, static_cast<int>(rng() % 180) - 90, 0.5 + rng() % 8,
                                   &boglenet::From);
            boglenet::Light = {5, 5, 5};
            boglenet::DispObject(0, static_cast<uint8_t>(1 + round % 2));
            if (boglenet::GetNumVals(0) > 0) {
                ASSERT_LE(boglenet::GetNumVals(3), boglenet::GetNumVals(1));
            }
        }
        boglenet::UninitBufs();
        boglenet::FreeGraphicsBuf();
    });
}

TEST(Robustness, DamagedPaletteAndFontFiles) {
    const std::string dir = FreshDir("damagedfont");
    RunOnMachine(dir, "", [&] {
        boglenet::AllocGraphicsBuf();
        std::mt19937 rng(99);
        for (int round = 0; round < 100; ++round) {
            // Lengths from 0 to 6999 include files that end in the middle of a glyph. The palette
            // gets at most the first 900 of the same bytes.
            std::vector<uint8_t> b(rng() % 7000);
            for (auto& x : b) x = static_cast<uint8_t>(rng());
            WriteBytes(dir + "/FONTLOW.DAT", b);
            WriteBytes(
                dir + "/PALETTE.DAT",
                std::vector<uint8_t>(b.begin(), b.begin() + std::min<size_t>(b.size(), 900)));
            boglenet::LoadNewFont("FONTLOW.DAT");
            boglenet::LoadPalette("PALETTE.DAT");
            // Every code, every section, anywhere near the edges.
            char text[130];
            // The codes start at 1 + round and are never 0, which would end the string early. At
            // 129 characters the text is also longer than the 100 that are drawn.
            for (int i = 0; i < 129; ++i) text[i] = static_cast<char>(1 + (i + round) % 255);
            text[129] = 0;
            // Tries sections -1, 16 and 33: one below the table of 32, one inside it and one
            // above.
            for (int16_t s = -1; s <= 33; s += 17) {
                boglenet::DispText(static_cast<int16_t>(rng() % 360) - 20,
                                   static_cast<int16_t>(rng() % 220) - 10, text, s,
                                   static_cast<int16_t>(rng() % 3), 1);
            }
            // Only 100 characters count, each at most 8 columns wide plus a gap of one, whatever
            // width the random font claims.
            EXPECT_LE(boglenet::CalcWidth(text), 100 * 9);
        }
        boglenet::FreeGraphicsBuf();
    });
}

}  // namespace
