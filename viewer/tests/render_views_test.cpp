// The graphic views of ORMVIEW run headless through PC_SCRIPT: screenshots of the compacted strip
// in the unchained 320x200 mode and the SuperVGA modes with its scrolling, the full-screen view's
// glyphs and blocks, the 32k view's colour words, and the refused mode set.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "../ansi/scroll.h"
#include "../common/picture.h"
#include "../common/textscreen.h"
#include "../render/compact.h"
#include "../render/fullscreen.h"
#include "../render/graphics.h"
#include "../render/svga.h"
#include "../render/views.h"
#include "ormview_run.h"
#include "render_machine.h"
#include "testkit/testkit.h"

namespace fs = std::filesystem;

namespace {

struct Shot {
    int w = 0, h = 0;
    std::vector<uint32_t> rgb;  // 0xRRGGBB
    uint32_t at(int x, int y) const { return rgb[static_cast<size_t>(y) * w + x]; }
};

bool read_png(const std::string& path, Shot* s) {
    testkit::Image img;
    if (!testkit::ReadPng(path, &img)) return false;
    s->w = img.width;
    s->h = img.height;
    s->rgb = std::move(img.rgb);
    return true;
}

// A 6-bit DAC colour as the screenshot shows it.
uint32_t dac(int r, int g, int b) {
    auto e = [](int v) { return static_cast<uint32_t>((v << 2) | (v >> 4)); };
    return e(r) << 16 | e(g) << 8 | e(b);
}
const uint32_t kBlack = 0, kWhite = dac(63, 63, 63);

// A 15-bit colour word as the screenshot shows it.
uint32_t word15(uint16_t w) {
    auto e = [](int v) { return static_cast<uint32_t>((v << 3) | (v >> 2)); };
    return e((w >> 10) & 31) << 16 | e((w >> 5) & 31) << 8 | e(w & 31);
}

const std::string E = "\x1b";

// A picture whose rows tell where they are: columns 0..8 hold the row number in binary (bright
// white full blocks for 1 bits), column 9 an upper half block white over red (the top pixel row
// of a cell is white, the bottom one red), then yellow-on-blue shades 176, 177, 178, 221 and the
// letters "ag".
std::string numbered_rows(int rows) {
    std::string s;
    for (int y = 0; y < rows; ++y) {
        for (int k = 0; k < 9; ++k) s += (y >> k) & 1 ? E + "[0;1;37m\xdb" : E + "[0m ";
        s += E + "[0;1;37;41m\xdf" + E + "[0;1;33;44m\xb0\xb1\xb2\xdd" + "ag";
        s += E + "[0m";
        if (y + 1 < rows) s += "\r\n";
    }
    return s;
}

// The pixel row of the compacted strip (aspect 25) shown at screen row `sy`, read back from the
// row number and the white-over-red marker; -1 when the row is not one of the picture's.
int strip_row(const Shot& s, int left, int sy) {
    int v = 0;
    for (int k = 0; k < 9; ++k) {
        const uint32_t p = s.at(left + k, sy);
        if (p == kWhite) {
            v |= 1 << k;
        } else if (p != kBlack) {
            return -1;
        }
    }
    const uint32_t marker = s.at(left + 9, sy);
    if (marker == kWhite) return 2 * v;
    if (marker == dac(42, 0, 0)) return 2 * v + 1;
    return -1;
}

class RenderViews : public OrmviewRun {
  protected:
    void picture(const std::string& data) {
        std::ofstream(dir_ / "PIC.ANS", std::ios::binary) << data;
    }
    // Runs ORMVIEW on the script (after the start-up key); returns its exit status.
    int run(const std::string& script, const std::string& env = "") {
        return run_ormview("key Space\n" + script, env);
    }
    Shot shot(const std::string& name) {
        Shot s;
        EXPECT_TRUE(read_png((root_ / name).string(), &s)) << name;
        return s;
    }
    std::string text(const std::string& name) { return testkit::ReadFile(root_ / name); }
    // Every screen row of the strip shows the pixel row `top` + its screen row.
    void expect_window(const Shot& s, int left, int top, int shown_rows) {
        for (int sy = 0; sy < shown_rows; ++sy) {
            ASSERT_EQ(strip_row(s, left, sy), top + sy) << "screen row " << sy;
        }
    }
};

// Browser keys from the start state (full screen, text) to the compacted view at each width.
struct Width {
    const char* keys;
    int w, h;
};
const Width kWidths[] = {{"key F6\n", 320, 200},
                         {"key F6\nkey F3\n", 640, 400},
                         {"key F6\nkey F3\nkey F3\n", 640, 480},
                         {"key F6\nkey F3\nkey F3\nkey F3\n", 800, 600},
                         {"key F6\nkey F3\nkey F3\nkey F3\nkey F3\n", 1024, 768}};

TEST_F(RenderViews, CompactedStripAtEachWidth) {
    picture(numbered_rows(30));
    for (const Width& m : kWidths) {
        SCOPED_TRACE(m.w);
        ASSERT_EQ(run(std::string(m.keys) + "key Enter\nwait 100\nshot s.png\ntext g.txt\n"
                                            "hold Down 20\nwait 100\nshot d.png\nkey Esc\n"
                                            "wait 100\ntext back.txt\nkey Esc\n"),
                  0);
        const Shot s = shot("s.png");
        ASSERT_EQ(s.w, m.w);
        ASSERT_EQ(s.h, m.h);
        const int left = m.w / 2 - 40;
        // 30 text rows: pixel rows 0..59, each from its own row; black to the left and below.
        expect_window(s, left, 0, 60);
        for (int y = 0; y < m.h; ++y) ASSERT_EQ(s.at(left - 1, y), kBlack) << y;
        for (int y = 60; y < m.h; y += 7) ASSERT_EQ(s.at(left + 9, y), kBlack) << y;
        // Yellow on blue: 176, 177, 178, 221 by the mixing rule; "ag" blue over yellow.
        for (int y : {0, 1, 58, 59}) {
            EXPECT_EQ(s.at(left + 10, y), dac(14, 14, 37));
            EXPECT_EQ(s.at(left + 11, y), dac(28, 28, 32));
            EXPECT_EQ(s.at(left + 12, y), dac(42, 42, 28));
            EXPECT_EQ(s.at(left + 13, y), dac(31, 31, 31));
            EXPECT_EQ(s.at(left + 14, y), y % 2 ? dac(63, 63, 21) : dac(0, 0, 42));
            EXPECT_EQ(s.at(left + 15, y), y % 2 ? dac(63, 63, 21) : dac(0, 0, 42));
        }
        EXPECT_EQ(s.at(left + 16, 0), kBlack);
        EXPECT_EQ(text("g.txt").substr(0, 13), "graphics mode");
        // The picture is shorter than the screen: the down keys change nothing.
        EXPECT_EQ(shot("d.png").rgb, s.rgb);
        // Esc: back in the browser in text mode.
        EXPECT_NE(text("back.txt").find("PIC.ANS"), std::string::npos);
    }
}

TEST_F(RenderViews, UnchainedScrollSteps) {
    picture(numbered_rows(400));
    // Down: 2 rows. PgDn from row 2 is off its 8-row grid: 1 row. Down from the odd row 3: 1
    // row, then 2 again. PgDn held to the end: the last shown row is 799.
    ASSERT_EQ(run("key F6\nkey Enter\nwait 100\nshot s0.png\nkey Up\nwait 50\nshot s1.png\n"
                  "key Down\nwait 50\nshot s2.png\nkey PgDn\nwait 50\nshot s3.png\n"
                  "key Down\nwait 50\nshot s4.png\nkey Down\nwait 50\nshot s5.png\n"
                  "hold Down 120\nwait 50\nshot w.png\n"
                  "hold PgDn 150\nwait 50\nshot s6.png\nhold Down 5\nwait 50\nshot s7.png\n"
                  "hold PgUp 150\nwait 50\nshot s8.png\nkey Esc\nkey Esc\n"),
              0);
    const struct {
        const char* shot;
        int top;
    } want[] = {{"s0.png", 0}, {"s1.png", 0},   {"s2.png", 2},   {"s3.png", 3}, {"s4.png", 4},
                {"s5.png", 6}, {"s6.png", 600}, {"s7.png", 600}, {"s8.png", 0}};
    for (const auto& w : want) {
        SCOPED_TRACE(w.shot);
        expect_window(shot(w.shot), 120, w.top, 200);
    }  // Down held past the end of the second copy: the window has jumped back to the first copy,
    // whose rows were written as mirrors on the way.
    const Shot w = shot("w.png");
    const int top = strip_row(w, 120, 0);
    EXPECT_GT(top, 200);
    EXPECT_LT(top, 400);
    expect_window(w, 120, top, 200);
}

TEST_F(RenderViews, SuperVgaScrollEndsAtTheLastRow) {
    picture(numbered_rows(400));
    // 640x480: the window ends with top 320 (rows 320..799); holding Up and Down together
    // changes nothing; PgUp back to the top.
    ASSERT_EQ(run("key F6\nkey F3\nkey F3\nkey Enter\nwait 100\nshot s0.png\n"
                  "key Down\nwait 50\nshot s1.png\nkey PgDn\nwait 50\nshot s2.png\n"
                  "hold PgDn 100\nwait 50\nshot s3.png\nhold Down 5\nwait 50\nshot s4.png\n"
                  "key Up\nwait 50\nshot s5.png\nhold PgUp 100\nwait 50\nshot s6.png\n"
                  "key Esc\nkey Esc\n"),
              0);
    const struct {
        const char* shot;
        int top;
    } want[] = {{"s0.png", 0},   {"s1.png", 2},   {"s2.png", 10}, {"s3.png", 320},
                {"s4.png", 320}, {"s5.png", 318}, {"s6.png", 0}};
    for (const auto& w : want) {
        SCOPED_TRACE(w.shot);
        expect_window(shot(w.shot), 280, w.top, 480);
    }
}

TEST_F(RenderViews, SuperVgaOnePageDoesNotScroll) {
    picture(numbered_rows(400));
    // With 512 KiB the 640x480 mode has one page only.
    ASSERT_EQ(run("key F6\nkey F3\nkey F3\nkey Enter\nwait 100\nshot s0.png\nhold PgDn 20\n"
                  "wait 50\nshot s1.png\nkey Esc\nkey Esc\n",
                  "PC_VESA=memory=512K"),
              0);
    const Shot s0 = shot("s0.png");
    ASSERT_EQ(s0.h, 480);
    expect_window(s0, 280, 0, 480);
    EXPECT_EQ(shot("s1.png").rgb, s0.rgb);
}

TEST_F(RenderViews, AspectFiftyShowsOneRowPerCell) {
    picture(numbered_rows(400));
    // 640x400 with aspect 50: rows 0..399 and one black row below the last, at the end top 1.
    // 1024x768: all 400 rows at once, black below; nothing scrolls.
    ASSERT_EQ(run("key F6\nkey F3\nkey F5\nkey Enter\nwait 100\nshot a0.png\nhold PgDn 20\n"
                  "wait 50\nshot a1.png\nkey Esc\nkey F3\nkey F3\nkey F3\nkey Enter\nwait 100\n"
                  "shot b0.png\nhold PgDn 20\nwait 50\nshot b1.png\nkey Esc\nkey Esc\n"),
              0);
    auto row_number = [](const Shot& s, int left, int sy) {
        int v = 0;
        for (int k = 0; k < 9; ++k)
            if (s.at(left + k, sy) == kWhite) v |= 1 << k;
        // One row per cell: the white-over-red marker is their half blend.
        return s.at(left + 9, sy) == dac(52, 31, 31) ? v : -1;
    };
    const Shot a0 = shot("a0.png"), a1 = shot("a1.png");
    for (int sy = 0; sy < 400; ++sy) ASSERT_EQ(row_number(a0, 280, sy), sy);
    // The half blend of yellow on blue for the letters.
    EXPECT_EQ(a0.at(280 + 14, 10), dac(31, 31, 31));
    for (int sy = 0; sy < 399; ++sy) ASSERT_EQ(row_number(a1, 280, sy), sy + 1);
    for (int x = 280; x < 360; ++x) ASSERT_EQ(a1.at(x, 399), kBlack);
    const Shot b0 = shot("b0.png");
    ASSERT_EQ(b0.w, 1024);
    for (int sy = 0; sy < 400; ++sy) ASSERT_EQ(row_number(b0, 472, sy), sy);
    for (int sy = 400; sy < 768; ++sy) ASSERT_EQ(b0.at(472 + 10, sy), kBlack);
    EXPECT_EQ(shot("b1.png").rgb, b0.rgb);
}

// The ROM fonts as the machine holds them.
std::vector<uint8_t> rom_font(int height) {
    std::vector<uint8_t> f;
    render_test::in_machine([&] {
        const uint8_t* p = height == 16 ? ormview::getFontVec() : ormview::getFontVecLo();
        ASSERT_NE(p, nullptr);
        f.assign(p, p + 256 * height);
    });
    return f;
}

// Checks one cell of the full-screen view: glyph pixels in `fg`, the others in `bg`.
void expect_glyph(const Shot& s, const std::vector<uint8_t>& font, int h, int row, int col,
                  uint8_t ch, uint32_t fg, uint32_t bg) {
    for (int r = 0; r < h; ++r) {
        for (int b = 0; b < 8; ++b) {
            const bool set = font[ch * h + r] & (0x80 >> b);
            ASSERT_EQ(s.at(col * 8 + b, row * h + r), set ? fg : bg)
                << "char " << int(ch) << " pixel " << b << "," << r;
        }
    }
}

TEST_F(RenderViews, FullScreenGlyphsAndBlocks) {
    // Row 0: "a" light grey on blue, "a" on black, 177 yellow on blue, 219 bright green on red,
    // then codes 201, 176 bright white on black and 130 light grey on black.
    picture(E + "[0;44ma" + E + "[0ma" + E + "[0;1;33;44m\xb1" + E + "[0;1;32;41m\xdb" + E +
            "[0;1;37m\xc9" + E + "[0m\x82\r\n" + numbered_rows(3));
    const auto font16 = rom_font(16), font8 = rom_font(8);
    // F2 in the full-screen setting: 640x400 graphics with fonts. F5 then gives 50 and 60 lines.
    ASSERT_EQ(run("key F2\nkey Enter\nwait 100\nshot f25.png\nkey Esc\nkey F5\nkey Enter\n"
                  "wait 100\nshot f50.png\nkey Esc\nkey F5\nkey Enter\nwait 100\nshot f60.png\n"
                  "key Esc\nkey Esc\n"),
              0);
    const struct {
        const char* name;
        int w, h, font_h;
        const std::vector<uint8_t>& font;
    } layouts[] = {{"f25.png", 640, 400, 16, font16},
                   {"f50.png", 640, 400, 8, font8},
                   {"f60.png", 640, 480, 8, font8}};
    const uint32_t grey = dac(42, 42, 42), blue = dac(0, 0, 42);
    for (const auto& l : layouts) {
        SCOPED_TRACE(l.name);
        const Shot s = shot(l.name);
        ASSERT_EQ(s.w, l.w);
        ASSERT_EQ(s.h, l.h);
        expect_glyph(s, l.font, l.font_h, 0, 0, 'a', grey, blue);
        expect_glyph(s, l.font, l.font_h, 0, 1, 'a', grey, kBlack);
        for (int y = 0; y < l.font_h; ++y)
            for (int x = 16; x < 24; ++x) ASSERT_EQ(s.at(x, y), dac(28, 28, 32));
        for (int y = 0; y < l.font_h; ++y)
            for (int x = 24; x < 32; ++x) ASSERT_EQ(s.at(x, y), dac(21, 63, 21));
        expect_glyph(s, l.font, l.font_h, 0, 4, 0xC9, kWhite, kBlack);
        expect_glyph(s, l.font, l.font_h, 0, 5, 0x82, grey, kBlack);
        // The numbered rows below: their 219 blocks are solid white cells.
        expect_glyph(s, l.font, l.font_h, 2, 0, 0xDB, kWhite, kBlack);
        for (int y = 4 * l.font_h; y < l.h; y += 3) ASSERT_EQ(s.at(3, y), kBlack) << y;
    }
    // The glyphs of 201 and 130 differ between the fonts' lower and upper halves.
    EXPECT_NE(std::vector<uint8_t>(font8.begin() + 0xC9 * 8, font8.begin() + 0xCA * 8),
              std::vector<uint8_t>(font8.begin() + 0x49 * 8, font8.begin() + 0x4A * 8));
}

// writeChar on its own, outside the view: the font follows the full-screen line count, and only
// the glyph's set bits are written, each in the given colour.
TEST(RenderGlyph, WriteCharTakesTheFontOfTheLineCount) {
    static std::vector<std::array<long, 3>> written;
    const struct {
        int lines;
        uint8_t ch;
        int height;
    } cases[] = {{25, 'a', 16}, {50, 0xC9, 8}, {60, 0x82, 8}};
    render_test::in_machine([&] {
        void (*saved)(int, int, long) = ormview::putPixel;
        ormview::putPixel = [](int x, int y, long c) { written.push_back({x, y, c}); };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.lines);
            ormview::aspect_ratio[1] = static_cast<int16_t>(c.lines);
            const uint8_t* font = c.height == 16 ? ormview::getFontVec() : ormview::getFontVecLo();
            std::vector<std::array<long, 3>> want;
            for (int r = 0; r < c.height; ++r)
                for (int b = 0; b < 8; ++b)
                    if (font[c.ch * c.height + r] & (0x80 >> b))
                        want.push_back({16 + b, 40 + r, 0x2A});
            ASSERT_FALSE(want.empty());
            written.clear();
            ormview::writeChar(16, 40, c.ch, 0x2A);
            EXPECT_EQ(written, want);
        }
        ormview::putPixel = saved;
    });
}

TEST_F(RenderViews, FullScreenScrollsOneTextRowPerStep) {
    picture(numbered_rows(101));  // bottom_row 100
    ASSERT_EQ(run("key F2\nkey Enter\nwait 100\nshot s0.png\nkey Down\nwait 50\nshot s1.png\n"
                  "hold PgDn 200\nwait 50\nshot s2.png\nkey Up\nwait 50\nshot s3.png\n"
                  "hold PgUp 200\nwait 50\nshot s4.png\nkey Esc\nkey Esc\n"),
              0);
    // The row number of the text row at screen row `r` (16 scan lines each).
    auto text_row = [](const Shot& s, int r) {
        int v = 0;
        for (int k = 0; k < 9; ++k)
            if (s.at(8 * k + 3, 16 * r + 8) == kWhite) v |= 1 << k;
        return v;
    };
    const struct {
        const char* shot;
        int top;
    } want[] = {{"s0.png", 0}, {"s1.png", 1}, {"s2.png", 76}, {"s3.png", 75}, {"s4.png", 0}};
    for (const auto& w : want) {
        SCOPED_TRACE(w.shot);
        const Shot s = shot(w.shot);
        for (int r = 0; r < 25; ++r) ASSERT_EQ(text_row(s, r), w.top + r) << "screen row " << r;
    }
}

TEST_F(RenderViews, HighColourWords) {
    // 1Eh with 176, 178, 221; 223 and 220 white on red; attribute 9Ch (bright red on blue,
    // bit 7 set) as a space and as 219.
    const std::string first = E + "[0;1;33;44m\xb0\xb2\xdd" + E + "[0;1;37;41m\xdf\xdc" + E +
                              "[0;1;5;31;44m \xdb" + E + "[0m\r\n";
    picture(first + numbered_rows(399));
    struct Mode {
        const char* keys;
        int w, h;
    };
    // F6 then F2 steps back from 320x200x256 to 1024x768x32k and on down the 32k modes.
    const Mode modes32k[] = {{"key F2\n", 1024, 768},
                             {"key F2\nkey F2\n", 800, 600},
                             {"key F2\nkey F2\nkey F2\n", 640, 480},
                             {"key F2\nkey F2\nkey F2\nkey F2\n", 320, 200}};
    for (const Mode& m : modes32k) {
        SCOPED_TRACE(m.w);
        ASSERT_EQ(run(std::string("key F6\n") + m.keys +
                      "key Enter\nwait 100\nshot h.png\nkey Space\nkey F7\nkey Enter\n"
                      "wait 100\nshot x.png\nkey Space\nwait 50\ntext back.txt\nkey Esc\n"),
                  0);
        const Shot s = shot("h.png");
        ASSERT_EQ(s.w, m.w);
        ASSERT_EQ(s.h, m.h);
        const int left = m.w / 2 - 40;
        for (int y : {0, 1}) {
            EXPECT_EQ(s.at(left + 0, y), word15(0x18D2));
            EXPECT_EQ(s.at(left + 1, y), word15(0x528D));
            EXPECT_EQ(s.at(left + 2, y), word15(0x3DEF));
            EXPECT_EQ(s.at(left + 6, y), word15(0x7D4A));  // 219: bright red
        }
        EXPECT_EQ(s.at(left + 3, 0), word15(0x7FFF));
        EXPECT_EQ(s.at(left + 3, 1), word15(0x5400));
        EXPECT_EQ(s.at(left + 4, 0), word15(0x5400));
        EXPECT_EQ(s.at(left + 4, 1), word15(0x7FFF));
        EXPECT_EQ(s.at(left + 5, 0), word15(0x294A | 0x001F));  // ExColor on: light blue
        EXPECT_EQ(s.at(left - 1, 0), 0u);
        // Two pixel rows per text row down to the last screen row: the last text row drawn is
        // (height / 2) - 1, which is picture row height / 2 - 2 of the numbered rows.
        int v = 0;
        for (int k = 0; k < 9; ++k)
            if (s.at(left + k, m.h - 1) == kWhite) v |= 1 << k;
        EXPECT_EQ(v, m.h / 2 - 2);
        EXPECT_EQ(s.at(left + 9, m.h - 2), kWhite);
        EXPECT_EQ(s.at(left + 9, m.h - 1), word15(0x5400));
        // ExColor off: the background of bits 4..6 only (blue).
        const Shot x = shot("x.png");
        EXPECT_EQ(x.at(left + 5, 0), word15(0x0015));
        EXPECT_NE(text("back.txt").find("PIC.ANS"), std::string::npos);
    }
}

// A refused mode set: the message in white on cyan on the last text row, a key, and back with
// nothing drawn, in the text mode that was set. (One machine for the three views: the SuperVGA
// layer keeps its VBE block for the run.)
TEST(RenderRefused, ModeSetRefusedShowsTheMessage) {
    static uint8_t buffer[64000];
    ormview::pixelbuf = buffer;
    const struct {
        const char* name;
        int slot;
        void (*view)();
    } views[] = {
        {"compacted 640x480", 4, [] { ormview::showVGA(640); }},
        {"full screen 60 lines", 4, [] { ormview::showVGAfullscreen(); }},
        {"32k 640x480", 8, [] { ormview::hicolorVGA(640); }},
    };
    render_test::in_machine(
        [&] {
            for (const auto& v : views) {
                SCOPED_TRACE(v.name);
                render_test::blank_picture(0);
                ormview::set_vmode(3);
                ormview::display_mode = static_cast<int16_t>(v.slot);
                ormview::aspect_ratio[1] = 60;
                ormview::modes[v.slot] = v.slot == 8 ? 0x110 : 0x101;
                ormview::pages[v.slot] = 1;
                const uint32_t t0 = pc_millis();
                v.view();
                EXPECT_GE(pc_millis() - t0, 300u);  // the key wait
                EXPECT_EQ(render_test::message_row().substr(0, 25), "Unable to set video mode!");
                std::string attrs;
                for (int c = 0; c < 25; ++c)
                    attrs += static_cast<char>(peekb(0xB800, 3841 + 2 * c));
                EXPECT_EQ(attrs, std::string(25, '\x3F'));
                EXPECT_EQ(peekb(0x40, 0x49), 3);  // still text mode 3
            }
        },
        "wait 300\nkey Space\nwait 300\nkey Space\nwait 300\nkey Space\n", "without=0x101,0x110");
    ormview::pixelbuf = nullptr;
}

// A held key in the 1024x768 view: every step is one displayed frame, none takes two, over
// about ten seconds of steps down and up the strip.
TEST(RenderTiming, ScrollStepsOncePerFrameAt1024) {
    static uint8_t buffer[64000];
    ormview::pixelbuf = buffer;
    render_test::in_machine([] {
        render_test::blank_picture(399);
        ormview::fullscreen = 0;
        for (int i = 0; i < ormview::kPicCells; ++i)
            ormview::attrbuf[i] = static_cast<uint8_t>(i * 7);
        ormview::fillPaletteBuffer();
        ASSERT_NE(ormview::setSuperVGAMode(0x105), 0);
        ormview::CompactView v;
        v.lines = 768;
        v.last_page = 1;
        v.left = 472;
        for (int r = 0; r < 768; ++r) v.draw_row(r, r);

        ormview::wait_for_retrace_2_end();
        ormview::wait_for_retrace();
        const uint32_t t0 = pc_millis();
        for (int i = 0; i < 60; ++i) {
            ormview::wait_for_retrace_2_end();
            ormview::wait_for_retrace();
        }
        const double frame_ms = (pc_millis() - t0) / 60.0;

        const uint32_t t1 = pc_millis();
        constexpr int kSteps = 600;
        for (int i = 0; i < kSteps; ++i) {
            const bool going_down = (i / 16) % 2 == 0;
            ASSERT_TRUE(going_down ? v.scroll_down(false) : v.scroll_up(false)) << i;
        }
        const double frames = (pc_millis() - t1) / frame_ms;
        EXPECT_NEAR(frames, kSteps, 1.0);
        EXPECT_GT(kSteps * frame_ms, 9000.0);
        // Each run of 16 steps down ends at top 31 (the last step shrinks to one row: 768 + 31
        // rows show the last pixel row 799) and 16 steps up come back to 0. After 18 whole runs,
        // 16 down and 8 up leave the strip at 31 - 16.
        EXPECT_EQ(v.top, 15);
    });
    ormview::pixelbuf = nullptr;
}

}  // namespace
