// Graphics library: lines, boxes, text, message box, title bar, fatal error, palette and font.
#include "form/gliblow.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>
#include <utility>
#include <vector>

#include "pc/pc.h"
#include "testmachine.h"

namespace {

using Pixels = std::set<std::pair<int, int>>;

// A plain screen buffer for the drawing routines that need no machine.
struct PlainScreen {
    std::vector<uint8_t> mem = std::vector<uint8_t>(boglenet::kScreenBytes, 0);
    PlainScreen() {
        boglenet::ScreenBuf = mem.data();
        boglenet::GSetClip(0, 0, 319, 199);
    }
    ~PlainScreen() { boglenet::ScreenBuf = nullptr; }
    Pixels Coloured(uint8_t c) const {
        Pixels p;
        for (unsigned i = 0; i < boglenet::kScreenBytes; ++i)
            if (mem[i] == c) p.insert({static_cast<int>(i % 320), static_cast<int>(i / 320)});
        return p;
    }
    uint8_t at(int x, int y) const { return mem[y * 320 + x]; }
};

Pixels Rect(int x0, int y0, int x1, int y1) {  // inclusive rectangle of pixels
    Pixels p;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) p.insert({x, y});
    return p;
}

TEST(GLine, PixelsFollowTheSteppingRules) {
    struct Case {
        int x1, y1, x2, y2;
        Pixels want;
    };
    const Case cases[] = {
        {10, 10, 17, 10, Rect(10, 10, 17, 10)},  // horizontal: both ends, 8 pixels
        {17, 10, 10, 10, Rect(10, 10, 17, 10)},
        {10, 10, 10, 17, Rect(10, 10, 10, 16)},  // vertical: the end row is not drawn
        {10, 17, 10, 10, Rect(10, 11, 10, 17)},
        {5, 5, 5, 5, {{5, 5}}},  // a point
        // The error is added before each plot: a diagonal steps y before its first pixel.
        {0, 0, 3, 3, {{0, 1}, {1, 2}, {2, 3}, {3, 4}}},
        {0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
        {0, 0, 1, 3, {{0, 0}, {0, 1}, {1, 2}}},  // mostly vertical: ay steps, x after 2
    };
    for (const auto& c : cases) {
        PlainScreen s;
        boglenet::GLine(c.x1, c.y1, c.x2, c.y2, 9);
        EXPECT_EQ(s.Coloured(9), c.want) << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2;
    }
}

TEST(GLine, ClipsPixelByPixel) {
    PlainScreen s;
    boglenet::GSetClip(12, 0, 14, 199);
    boglenet::GLine(10, 20, 20, 20, 7);
    EXPECT_EQ(s.Coloured(7), Rect(12, 20, 14, 20));
    // Lines running off the picture are kept inside the buffer whatever the clip says.
    boglenet::GSetClip(-1000, -1000, 1000, 1000);
    boglenet::GLine(-50, 199, 400, 199, 8);
    boglenet::GLine(310, 0, 330, 400, 8);
    EXPECT_EQ(s.Coloured(8).count({0, 199}), 1u);
    EXPECT_EQ(s.Coloured(8).count({319, 199}), 1u);
}

TEST(GBox, WholeScreenOutline) {
    PlainScreen s;
    boglenet::GBox(0, 0, 319, 199, 15);
    Pixels want = Rect(0, 0, 319, 0);
    want.merge(Rect(0, 199, 319, 199));
    want.merge(Rect(0, 0, 0, 198));
    want.merge(Rect(319, 0, 319, 198));
    EXPECT_EQ(s.Coloured(15), want);
}

TEST(GFillBox, FillsInclusiveRectangle) {
    PlainScreen s;
    boglenet::GFillBox(3, 4, 6, 5, 2);
    EXPECT_EQ(s.Coloured(2), Rect(3, 4, 6, 5));
}

// A font with glyphs 'A' (width 3) and '!' (width 8), set up directly in the font store.
struct TestFont {
    TestFont() {
        std::memset(boglenet::TheFont, 0, sizeof boglenet::TheFont);
        uint8_t* a = &boglenet::TheFont[('A' - 33) * 65];
        a[0] = 3;
        a[1 + 0] = 1;          // column 0, row 0: shade 1
        a[1 + 8 * 2 + 7] = 5;  // column 2, row 7: shade 5
        boglenet::TheFont[('!' - 33) * 65] = 8;
        std::memset(boglenet::Sections, 0, sizeof boglenet::Sections);
        boglenet::Sections[1] = 16;
        boglenet::Sections[5] = 250;
    }
};

TEST(CalcWidth, SpacesGlyphsGapsAndTheCap) {
    TestFont f;
    EXPECT_EQ(boglenet::CalcWidth(""), 0);
    EXPECT_EQ(boglenet::CalcWidth(" "), 5);
    EXPECT_EQ(boglenet::CalcWidth("A"), 4);
    EXPECT_EQ(boglenet::CalcWidth("A A!"), 4 + 5 + 4 + 9);
    EXPECT_EQ(boglenet::CalcWidth("B"), 1);  // no glyph loaded: width 0 plus the gap
    std::string longText(150, 'A');
    EXPECT_EQ(boglenet::CalcWidth(longText.c_str()), 400);
}

TEST(DispText, ShadesSectionsAlignmentAndWrap) {
    TestFont f;
    {
        PlainScreen s;
        boglenet::DispText(10, 20, "A", 1, 0, 0);
        EXPECT_EQ(s.at(10, 20), 16 + 4);
        EXPECT_EQ(s.at(12, 27), 16 + 20);
        EXPECT_EQ(s.Coloured(0).size(), boglenet::kScreenBytes - 2);
    }
    {
        PlainScreen s;
        boglenet::DispText(10, 20, "A", 5, 0, 0);  // 250 + 20 wraps to 14
        EXPECT_EQ(s.at(12, 27), 14);
    }
    {
        // "A A" is 13 wide: centred, x drops by 6; right-aligned by 13; vertically by 4 rows.
        PlainScreen s;
        boglenet::DispText(100, 50, "A A", 1, 1, 1);
        EXPECT_EQ(s.at(94, 46), 20);
        EXPECT_EQ(s.at(94 + 9, 46), 20);
        PlainScreen r;
        boglenet::DispText(100, 50, "A A", 1, 2, 0);
        EXPECT_EQ(r.at(87, 50), 20);
        EXPECT_EQ(r.at(96, 50), 20);
    }
    {
        // The 101st character is not drawn.
        PlainScreen s;
        std::string t(100, '!');
        t += "A";
        boglenet::DispText(0, 0, t.c_str(), 1, 0, 0);
        EXPECT_EQ(s.Coloured(0).size(), boglenet::kScreenBytes);
    }
    {
        // Text running off the picture is cut at its edges.
        PlainScreen s;
        boglenet::DispText(318, 196, "AAAA", 1, 0, 0);
        boglenet::DispText(-2, -3, "A", 1, 0, 0);
        EXPECT_EQ(s.at(318, 196), 20);
    }
}

TEST(Message, EnterAnswersOneAnythingElseZero) {
    struct Case {
        const char* keys;
        std::vector<int> answers;
    };
    const Case cases[] = {
        {"key Enter\n", {1}},
        {"key Esc\n", {0}},
        {"key Y\n", {0}},
        // A two-code key: the first read yields 0, the second its scan code.
        {"key Up\n", {0, 0}},
    };
    for (const auto& c : cases) {
        std::vector<int> got;
        int status = RunOnMachine(FreshDir("msg"), c.keys, [&] {
            boglenet::AllocGraphicsBuf();
            boglenet::GSetMode(0x13);
            for (size_t i = 0; i < c.answers.size(); ++i)
                got.push_back(boglenet::Message("Line one", "two"));
            // The box is in the screen buffer and on the screen.
            EXPECT_EQ(boglenet::ScreenBuf[79 * 320 + 64], 15);
            EXPECT_EQ(boglenet::ScreenBuf[100 * 320 + 100], 3);
            EXPECT_EQ(peekb(0xA000, 119 * 320 + 184), 15);
            boglenet::FreeGraphicsBuf();
        });
        EXPECT_EQ(status, 0) << c.keys;
        EXPECT_EQ(got, c.answers) << c.keys;
    }
}

TEST(GraphicsBuf, ParagraphAlignedInsideItsBlock) {
    RunOnMachine(FreshDir("buf"), "", [] {
        boglenet::AllocGraphicsBuf();
        ASSERT_NE(boglenet::Buffer, nullptr);
        const uint32_t block = FP_SEG(boglenet::Buffer) * 16u + FP_OFF(boglenet::Buffer);
        const uint32_t start = boglenet::BufSeg * 16u;
        EXPECT_GE(start - block, 1u);
        EXPECT_LE(start - block, 16u);
        EXPECT_LE(start + 64000, block + 64050);
        for (unsigned i = 0; i < boglenet::kScreenBytes; i += 997)
            EXPECT_EQ(boglenet::ScreenBuf[i], 0);
        boglenet::FreeGraphicsBuf();
    });
}

TEST(DispTitle, BlueBarWithCentredWhiteText) {
    RunOnMachine(FreshDir("title"), "", [] {
        clrscr();
        boglenet::DispTitle("HELLO");  // length 5: column 40 - 2 = 38
        for (int col = 0; col < 80; ++col) {
            EXPECT_EQ(peekb(0xB800, col * 2 + 1) >> 4, 1) << col;
        }
        EXPECT_EQ(peekb(0xB800, 37 * 2), 'H');
        EXPECT_EQ(peekb(0xB800, 37 * 2 + 1), 0x1F);
        EXPECT_EQ(peekb(0xB800, 36 * 2), ' ');
        EXPECT_EQ(peekb(0xB800, 36 * 2 + 1) & 0xF0, 0x10);
    });
}

TEST(FatalError, TextModeBarAndExitCodeZero) {
    testing::internal::CaptureStdout();
    const int status = RunOnMachine(FreshDir("fatal"), "", [] {
        boglenet::AllocGraphicsBuf();
        boglenet::GSetMode(0x13);
        boglenet::LoadNewFont("FONTLOW.DAT");
        ADD_FAILURE() << "FatalError returned";
    });
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find(" Can't open font: FONTLOW.DAT!"), std::string::npos) << out;
}

TEST(FatalError, PaletteMessageAndColours) {
    uint8_t attrs[3] = {};
    char row[4] = {};
    testing::internal::CaptureStdout();
    // The bar's colours are read back through a title bar-less probe: FatalError's own cells.
    const int status = RunOnMachine(FreshDir("fatalpal"), "", [&] {
        struct Probe {
            uint8_t* attrs;
            char* row;
            ~Probe() {
                // Runs while the program is unwinding from dos_exit, machine still present.
                attrs[0] = peekb(0xB800, 1);
                attrs[1] = peekb(0xB800, 2 * 1 + 1);
                attrs[2] = peekb(0xB800, 79 * 2 + 1);
                for (int i = 0; i < 3; ++i) row[i] = static_cast<char>(peekb(0xB800, (1 + i) * 2));
            }
        } probe{attrs, row};
        boglenet::LoadPalette("PALETTE.DAT");
    });
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find("Can't open palette: PALETTE.DAT!"), std::string::npos) << out;
    EXPECT_EQ(attrs[0] >> 4, 4);  // column 1: a red blank
    EXPECT_EQ(attrs[1], 0x4E);    // the message in yellow on red
    EXPECT_EQ(attrs[2] >> 4, 4);
    EXPECT_STREQ(row, "Can");
}

TEST(Files, PaletteAndFontReaders) {
    const std::string dir = FreshDir("files");
    CopyFixture("TEST.PAL", dir, "PALETTE.DAT");
    CopyFixture("TEST.FNT", dir, "FONTLOW.DAT");
    RunOnMachine(dir, "", [] {
        boglenet::GSetMode(0x13);
        boglenet::LoadPalette("PALETTE.DAT");
        boglenet::LoadNewFont("FONTLOW.DAT");
        EXPECT_EQ(boglenet::RGBs[70 * 3], 6 * 63 / 63);
        EXPECT_EQ(boglenet::RGBs[70 * 3 + 1], 20);
        EXPECT_EQ(boglenet::NumSections, 6);
        EXPECT_EQ(boglenet::Sections[2], 64);
        EXPECT_EQ(boglenet::SectionSizes[2], 4);
        EXPECT_EQ(boglenet::Sections[5], 250);
        // The DAC holds the palette.
        outp(0x3C7, 200);
        EXPECT_EQ(inp(0x3C9), 8);
        EXPECT_EQ(inp(0x3C9), 60);
        EXPECT_EQ(boglenet::CalcWidth("A"), 4);
        EXPECT_EQ(boglenet::CalcWidth("i"), 2);
        EXPECT_EQ(boglenet::CalcWidth("M"), 9);
        EXPECT_EQ(boglenet::TheFont[(132 - 33) * 65], 2);
        const uint8_t* w = &boglenet::TheFont[('W' - 33) * 65];
        EXPECT_EQ(w[0], 8);
        EXPECT_EQ(w[1], 3);
        EXPECT_EQ(w[1 + 8 * 7 + 7], 2);
    });
}

TEST(Files, ShortFilesLeaveTheRestAsItWas) {
    const std::string dir = FreshDir("short");
    std::vector<uint8_t> pal(800, 7);  // RGBs, NumSections, then 15 of the section words
    pal[768] = 3;
    pal[769] = 0;
    std::ofstream(dir + "/P.DAT", std::ios::binary)
        .write(reinterpret_cast<const char*>(pal.data()), static_cast<std::streamsize>(pal.size()));
    std::vector<uint8_t> font(65 * 2, 0);
    font[0] = 3;
    font[65] = 4;
    std::ofstream(dir + "/F.DAT", std::ios::binary)
        .write(reinterpret_cast<const char*>(font.data()),
               static_cast<std::streamsize>(font.size()));
    RunOnMachine(dir, "", [] {
        for (auto& s : boglenet::Sections) s = 0xAAAA;
        for (auto& s : boglenet::SectionSizes) s = 0xBBBB;
        std::memset(boglenet::TheFont, 0, sizeof boglenet::TheFont);
        boglenet::TheFont[2 * 65] = 5;
        EXPECT_TRUE(boglenet::ReadPaletteFile("P.DAT"));
        EXPECT_TRUE(boglenet::ReadFontFile("F.DAT"));
        EXPECT_EQ(boglenet::NumSections, 3);
        EXPECT_EQ(boglenet::Sections[14], 0x0707);
        EXPECT_EQ(boglenet::Sections[15], 0xAAAA);
        EXPECT_EQ(boglenet::SectionSizes[0], 0xBBBB);
        EXPECT_EQ(boglenet::CalcWidth("!\"#"), 4 + 5 + 6);
        EXPECT_FALSE(boglenet::ReadFontFile("NONE.DAT"));
    });
}

}  // namespace
