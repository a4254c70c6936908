// The AGSE decoder on a headless machine: commands, palettes, RLE and LZSS bitmaps, streams
// split between blocks, and the failures.
#include "../agse/agse.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "../common/settings.h"
#include "agse_decode.h"
#include "agse_encode.h"
#include "machine/config.h"
#include "pc/pc.h"
#include "testkit/testkit.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Runs `body` as the program of a fresh headless machine whose script is `script`.
int on_machine(const std::string& script, std::function<void()> body) {
    testkit::Scratch dir("agse");
    pc::MachineConfig cfg;
    cfg.display = "headless";
    cfg.script_path = dir.write("s.pcs", script).string();
    return testkit::RunInMachine(
        cfg,
        [&] {
            ormview::reset_settings();
            body();
        },
        "AGSETEST", 120);
}

void append(Bytes& b, std::initializer_list<int> v) {
    for (int x : v) b.push_back(static_cast<uint8_t>(x));
}

Bytes q(int x, int y) {
    return {0xFF, 'Q', uint8_t(x), uint8_t(x >> 8), uint8_t(y), uint8_t(y >> 8), 0};
}

Bytes t(int xres, int yres, int type) {
    // A 16-byte header: what follows the type is zero.
    Bytes b(16, 0);
    const uint8_t head[] = {
        0xFF,         'T', uint8_t(xres), uint8_t(xres >> 8), uint8_t(yres), uint8_t(yres >> 8),
        uint8_t(type)};
    std::copy(std::begin(head), std::end(head), b.begin());
    return b;
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

void decode(const Bytes& b) {
    ormview::decodeAGSE(b.data(), static_cast<uint16_t>(b.size()));
}

Bytes screen13() {
    Bytes s(64000);
    vmemget(s.data(), 0xA000, 0, 64000);
    return s;
}

std::array<uint8_t, 3> dac(uint8_t index) {
    outp(0x3C7, index);
    return {inp(0x3C9), inp(0x3C9), inp(0x3C9)};
}

TEST(Agse, LzssBitmapsDrawTheirPixelsAndHandBackTheStream) {
    struct Case {
        const char* name;
        Bytes bitmap;  // after the "T" header
        int xres, yres;
        std::vector<std::pair<int, int>> pixels;  // offset, colour
    };
    Bytes seventy = {0xFF};  // marker
    for (int g = 0; g < 8; ++g) {
        seventy.push_back(0xFF);
        for (int k = 0; k < 8; ++k) seventy.push_back(uint8_t(g * 8 + k + 1));
    }
    append(seventy, {0xFF, 0xFF, 65, 66, 67, 68, 69, 70});
    const Case cases[] = {
        {"2x2 literals", {0xFF, 0xFF, 1, 2, 3, 4}, 1, 1, {{0, 1}, {1, 2}, {320, 3}, {321, 4}}},
        // A literal, then a match at FEEh (where it was stored) of length 3: a run of four.
        {"overlapping match",
         {0xFF, 0xFD, 0x41, 0xEE, 0xF0},
         3,
         0,
         {{0, 0x41}, {1, 0x41}, {2, 0x41}, {3, 0x41}}},
        {"match into the zero ring",
         {0xFF, 0xFD, 9, 0x00, 0x00},
         3,
         0,
         {{0, 9}, {1, 0}, {2, 0}, {3, 0}}},
        {"70x1 with two markers", seventy, 69, 0, {{0, 1}, {63, 64}, {64, 65}, {69, 70}}},
    };
    for (const Case& c : cases) {
        on_machine("", [&] {
            ormview::initAGSE();
            decode(q(319, 199));
            vmemset(0xA000, 0, 7, 64000);  // so that drawn zeros show
            decode(cat({t(c.xres, c.yres, 2), c.bitmap, {0xFF, 'S', 16, 0, 252, 128, 4}}));
            Bytes s = screen13();
            for (auto [off, colour] : c.pixels) EXPECT_EQ(s[off], colour) << c.name << " @" << off;
            EXPECT_EQ(s[c.xres + 1], 7) << c.name << ": drew past its last pixel";
            // The bitmap ended with its last pixel: the "S" after it was read as a command.
            EXPECT_EQ(dac(16), (std::array<uint8_t, 3>{63, 32, 1})) << c.name;
            EXPECT_EQ(ormview::bad_agse, 0);
        });
    }
}

TEST(Agse, WrongSecondMarkerEndsTheBitmapAfter64Tokens) {
    on_machine("", [] {
        ormview::initAGSE();
        decode(q(319, 199));
        vmemset(0xA000, 0, 7, 64000);
        Bytes b = cat({t(99, 0, 2), {0xFF}});
        for (int g = 0; g < 8; ++g) {
            b.push_back(0xFF);
            for (int k = 0; k < 8; ++k) b.push_back(uint8_t(100 + g));
        }
        append(b, {0x00, 0xFF, 'S', 5, 0, 4, 8, 12});  // wrong marker, then a command
        decode(b);
        Bytes s = screen13();
        EXPECT_EQ(s[63], 107);
        EXPECT_EQ(s[64], 7);
        EXPECT_EQ(dac(5), (std::array<uint8_t, 3>{1, 2, 3}));
    });
}

TEST(Agse, RleBitmaps) {
    on_machine("", [] {
        ormview::initAGSE();
        decode(q(319, 199));
        vmemset(0xA000, 0, 7, 64000);
        decode(cat({t(319, 199, 1), {10, 5, 0, 99, 0xFF, 'S', 1, 0, 8, 8, 8}}));
        Bytes s = screen13();
        EXPECT_EQ(s[0], 5);
        EXPECT_EQ(s[9], 5);
        EXPECT_EQ(s[10], 7);
        EXPECT_EQ(dac(1), (std::array<uint8_t, 3>{2, 2, 2}));
        // Runs adding up to exactly 64000 end the bitmap without a zero pair.
        Bytes full = t(319, 199, 1);
        for (int k = 0; k < 250; ++k) append(full, {256 - 1, k & 1 ? 3 : 4});
        append(full, {250, 6, 0xFF, 'S', 2, 0, 40, 40, 40});  // 250 * 255 + 250 = 64000
        decode(full);
        s = screen13();
        EXPECT_EQ(s[0], 4);
        EXPECT_EQ(s[63999], 6);
        EXPECT_EQ(dac(2), (std::array<uint8_t, 3>{10, 10, 10}));
    });
}

TEST(Agse, CommandsPalettesAndNoise) {
    on_machine("", [] {
        ormview::initAGSE();
        // FFh FFh: the second is an unknown letter; free text between commands is ignored.
        decode(cat({{0xFF, 0xFF, 'h', 'i', '\r', '\n'},
                    {0xFF, '0', 1, 2, 3, 4},
                    q(319, 199),
                    {0xFF, 'X'},
                    {0xFF, 'S', 16, 0, 255, 0, 127},
                    {0xFF, 'S', 254, 2},
                    {4, 4, 4, 8, 8, 8, 12, 12, 12}}));
        EXPECT_EQ(peekb(0x40, 0x49), 0x13);
        EXPECT_EQ(ormview::vmode, 0x13);
        EXPECT_EQ(dac(16), (std::array<uint8_t, 3>{63, 0, 31}));
        EXPECT_EQ(dac(254), (std::array<uint8_t, 3>{1, 1, 1}));
        EXPECT_EQ(dac(255), (std::array<uint8_t, 3>{2, 2, 2}));
        EXPECT_EQ(dac(0), (std::array<uint8_t, 3>{3, 3, 3}));  // the index wraps
        // "R" returns to text mode at once.
        decode({0xFF, 'R'});
        EXPECT_EQ(peekb(0x40, 0x49), 0x03);
    });
}

TEST(Agse, StreamSplitAnywhereGivesTheSamePicture) {
    // Literals, an overlapping match, a match of earlier output, then a flag byte of literals:
    // 23 pixels.
    Bytes lz = {0xFF, 0b11011011, 1, 2, 0xEE, 0xF2, 3, 4, 0xF0, 0xF1, 5, 6};
    lz.push_back(0xFF);
    for (int k = 0; k < 8; ++k) lz.push_back(uint8_t(k * 3));
    Bytes stream = cat({q(319, 199),
                        {0xFF, 'S', 0, 1, 10, 20, 30, 40, 50, 60},
                        t(22, 0, 2),
                        lz,
                        {'x', 0xFF, 'S', 9, 0, 100, 104, 108},
                        t(319, 199, 1),
                        {40, 1, 200, 2, 7, 3, 0, 0}});
    Bytes whole, whole_pal;
    on_machine("", [&] {
        ormview::initAGSE();
        decode(stream);
        whole = screen13();
        for (int i = 0; i < 10; ++i)
            for (uint8_t v : dac(static_cast<uint8_t>(i))) whole_pal.push_back(v);
    });
    ASSERT_EQ(whole.size(), 64000u);
    for (size_t split = 1; split < stream.size(); ++split) {
        on_machine("", [&] {
            ormview::initAGSE();
            ormview::decodeAGSE(stream.data(), static_cast<uint16_t>(split));
            ormview::decodeAGSE(stream.data() + split,
                                static_cast<uint16_t>(stream.size() - split));
            Bytes pal;
            for (int i = 0; i < 10; ++i)
                for (uint8_t v : dac(static_cast<uint8_t>(i))) pal.push_back(v);
            EXPECT_TRUE(screen13() == whole) << "split at " << split;
            EXPECT_EQ(pal, whole_pal) << "split at " << split;
        });
    }
}

TEST(Agse, PicturesTooLargeForTheCardAreRefused) {
    struct Case {
        int x, y;
        int16_t mode640, mode800;
        const char* message;
    };
    const Case cases[] = {
        {639, 479, 0, 0x103, "This requires a VESA resolution of 640x480 to be displayed!"},
        {1024, 200, 0x101, 0x103, "This requires a VESA resolution of 1025x201 to be displayed!"},
    };
    for (const Case& c : cases) {
        std::string row;
        int status = on_machine("text row.txt\nkey Space\n", [&] {
            ormview::initAGSE();
            ormview::modes[4] = c.mode640;
            ormview::modes[5] = c.mode800;
            decode(cat({q(c.x, c.y), {0xFF, 'S', 3, 0, 252, 252, 252}}));
            EXPECT_EQ(ormview::bad_agse, 1);
            EXPECT_EQ(dac(3)[0], 0) << "decoding went on after the failure";
            char cells[160];
            vmemget(cells, 0xB800, 3840, 160);
            for (int k = 0; k < 160; k += 2) row += cells[k];
            ormview::cleanupAGSE();  // no second key wait: the script has one key only
        });
        EXPECT_EQ(status, 0);
        EXPECT_EQ(row.substr(0, std::string(c.message).size()), c.message);
    }
}

TEST(Agse, SuperVgaPictureGoesThroughThePixelWriter) {
    on_machine("", [] {
        ormview::initAGSE();
        ormview::modes[4] = 0x101;
        decode(cat({q(639, 479), t(639, 479, 2), {0xFF, 0xFF, 11, 12, 13, 14, 15, 16, 17, 18}}));
        // The first 8 pixels of the 640x480x8 page: bank 0 of the VESA window.
        uint8_t px[8];
        vmemget(px, 0xA000, 0, 8);
        for (int k = 0; k < 8; ++k) EXPECT_EQ(px[k], 11 + k);
    });
}

TEST(Agse, UnknownCompressionSwallowsTheRest) {
    on_machine("key Space\n", [] {
        ormview::initAGSE();
        decode(cat({q(319, 199), t(319, 199, 7), {0xFF, 'S', 4, 0, 200, 200, 200}}));
        EXPECT_NE(dac(4)[0], 50) << "the palette command after the bitmap was executed";
        EXPECT_EQ(ormview::bad_agse, 0);
        ormview::cleanupAGSE();  // waits for the key, then text mode
        EXPECT_EQ(peekb(0x40, 0x49), 0x03);
    });
}

TEST(Agse, EscBetweenBlocksEndsALongDecode) {
    // An endless run of palette blocks: only the Esc of the script can end it.
    Bytes block;
    while (block.size() + 7 <= 64000) append(block, {0xFF, 'S', 5, 0, 4, 8, 12});
    int status = on_machine("key Esc\n", [&] {
        ormview::initAGSE();
        decode(q(319, 199));
        long blocks = 0;
        for (; blocks < 1000000 && !ormview::agse_finished(); ++blocks) decode(block);
        EXPECT_LT(blocks, 1000000);
        EXPECT_TRUE(ormview::agse_finished());
        EXPECT_EQ(ormview::bad_agse, 0);
        ormview::cleanupAGSE();  // no wait for another key: the script has none
        EXPECT_EQ(peekb(0x40, 0x49), 0x03);
    });
    EXPECT_EQ(status, 0);
}

TEST(Agse, WorkIsBoundedByWhatCanBeDrawn) {
    struct Case {
        const char* name;
        Bytes head;  // then zero bytes, far more than a picture could use
    };
    const Case cases[] = {
        {"garbage after the picture", cat({q(319, 199), t(0, 0, 2), {0xFF, 0xFF, 1}})},
        {"unknown compression", cat({q(319, 199), t(319, 199, 7)})},
        {"bitmap before any mode", t(65535, 65535, 2)},
        {"bitmap rows below the screen", cat({q(319, 199), t(0, 65535, 2)})},
    };
    Bytes zeros(64000, 0);
    for (const Case& c : cases) {
        on_machine("key Space\n", [&] {
            ormview::initAGSE();
            decode(c.head);
            long blocks = 0;
            // 64000 bytes of zero LZSS tokens are 512000 pixels (matches of 3 into the ring).
            for (; blocks < 4000 && !ormview::agse_finished(); ++blocks) decode(zeros);
            EXPECT_TRUE(ormview::agse_finished()) << c.name;
            EXPECT_LT(blocks, 300) << c.name;
            EXPECT_EQ(ormview::bad_agse, 0) << c.name;
            ormview::cleanupAGSE();
        });
    }
}

TEST(Agse, RandomStreamsNeverWriteOutsideTheScreen) {
    // Noise with commands and bitmap headers mixed in, in mode 13h and in a SuperVGA mode: a tall
    // one-pixel-wide bitmap walks its pixels far past the video memory.
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<uint8_t>(seed >> 16);
    };
    for (int round = 0; round < 6; ++round) {
        on_machine("", [&] {
            ormview::initAGSE();
            ormview::modes[4] = 0x101;
            Bytes b = round % 2 ? q(639, 479) : q(319, 199);
            Bytes tall = t(0, 65535, 2);
            b.insert(b.end(), tall.begin(), tall.end());
            for (int group = 0; group < 800; ++group) {  // 800 x 8 matches of 18 pixels
                if (group % 8 == 0) b.push_back(0xFF);   // the marker before every eighth
                b.push_back(0x00);
                for (int m = 0; m < 8; ++m) append(b, {next(), 0x0F | (next() & 0xF0)});
            }
            for (int k = 0; k < 60000; ++k) {
                uint8_t v = next();
                if (k % 997 == 0) {
                    Bytes hdr = t(next(), next(), 1 + next() % 3);
                    b.insert(b.end(), hdr.begin(), hdr.end());
                }
                b.push_back(v);
            }
            decode(b);
            EXPECT_EQ(ormview::bad_agse, 0);
        });
    }
}

}  // namespace

namespace {

// A picture with long runs, repeats and noise, so that literals and matches of every length and
// distance occur.
Bytes texture(int w, int h) {
    Bytes px(static_cast<size_t>(w) * h);
    uint32_t seed = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            int v = ((x / 13) ^ (y / 7)) & 31;
            if ((seed >> 27) == 0) v = static_cast<int>(seed >> 8) & 255;
            px[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(v + (y * 3 / h) * 64);
        }
    return px;
}

// The first n bytes of SuperVGA video memory, through the 64 KiB window bank by bank.
Bytes svga_memory(size_t n) {
    Bytes out(n);
    for (size_t base = 0; base < n; base += 65536) {
        REGS r{};
        r.x.ax = 0x4F05;
        r.x.dx = static_cast<uint16_t>(base >> 16);
        int86(0x10, &r, &r);
        size_t len = std::min<size_t>(65536, n - base);
        vmemget(out.data() + base, 0xA000, 0, static_cast<unsigned>(len));
    }
    return out;
}

}  // namespace

TEST(Agse, LargeLzssPicturesEqualTheReferenceReaderInBlocksOfAnySize) {
    struct Case {
        int w, h, mode_slot, vesa_mode;
        size_t block;  // 0: blocks of varying size
    };
    const Case cases[] = {{800, 600, 5, 0x103, 64000},
                          {800, 600, 5, 0x103, 0},
                          {640, 480, 4, 0x101, 1},
                          {317, 200, 0, 0, 0}};
    for (const Case& c : cases) {
        Bytes pixels = texture(c.w, c.h);
        Bytes stream = cat({q(c.w - 1, c.h - 1),
                            t(c.w - 1, c.h - 1, 2),
                            agse::encode_lzss(pixels),
                            {0xFF, 'S', 16, 0, 252, 128, 4}});
        agse::Reader ref;
        ref.feed(stream.data(), stream.size());
        ASSERT_TRUE(ref.bitmap_done);
        on_machine("", [&] {
            ormview::initAGSE();
            if (c.vesa_mode) ormview::modes[c.mode_slot] = c.vesa_mode;
            uint32_t seed = 99;
            for (size_t off = 0; off < stream.size();) {
                seed = seed * 1664525u + 1013904223u;
                size_t len = c.block ? c.block : 1 + (seed >> 16) % 9000;
                len = std::min(len, stream.size() - off);
                ormview::decodeAGSE(stream.data() + off, static_cast<uint16_t>(len));
                off += len;
            }
            ASSERT_EQ(ormview::bad_agse, 0);
            if (c.vesa_mode) {
                EXPECT_TRUE(svga_memory(pixels.size()) == ref.canvas) << c.w << "x" << c.h;
            } else {
                // Mode 13h: a row of the bitmap starts every 320 bytes.
                Bytes s = screen13();
                for (size_t k = 0; k < pixels.size(); ++k) {
                    size_t at = k / c.w * 320 + k % c.w;
                    if (s[at] != ref.canvas[k]) {
                        ADD_FAILURE() << "13h pixel " << k;
                        break;
                    }
                }
            }
            EXPECT_EQ(dac(16), (std::array<uint8_t, 3>{63, 32, 1})) << "the command after it";
        });
    }
}
