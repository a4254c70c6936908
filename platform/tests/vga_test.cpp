// The VGA adapter model driven through its ports and memory as programs drive it, checked
// through what is displayed (render(), text_screen()) and the timing.
#include "video/vga.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "machine/bios.h"

namespace pc {
namespace {

void crtc_out(Vga& v, uint8_t index, uint8_t value) {
    v.out(0x3D4, index);
    v.out(0x3D5, value);
}
void seq_out(Vga& v, uint8_t index, uint8_t value) {
    v.out(0x3C4, index);
    v.out(0x3C5, value);
}

// The 80x60 switch as a program makes it: 8x8 font with recalculation, then the 480-line
// vertical timing and the 28 MHz clock with negative/negative sync.
void set_80x60(Vga& v) {
    v.load_font(kRomFont8x8, 8, true);
    const uint8_t seq[][2] = {{0x11, 0x0C}, {0x06, 0x0D}, {0x07, 0x3E}, {0x10, 0xEA},
                              {0x11, 0x8C}, {0x12, 0xDF}, {0x15, 0xE7}, {0x16, 0x06}};
    for (auto& p : seq) crtc_out(v, p[0], p[1]);
    v.out(0x3C2, static_cast<uint8_t>((v.in(0x3CC) & 0x33) | 0xC4));
}

uint32_t dac_rgb(Vga& v, uint8_t index) {
    uint8_t r, g, b;
    v.get_dac(index, &r, &g, &b);
    auto e = [](uint8_t c) { return static_cast<uint32_t>((c << 2) | (c >> 4)); };
    return e(r) << 16 | e(g) << 8 | e(b);
}

uint32_t pixel(const Frame& f, int x, int y) {
    return f.pixels[static_cast<size_t>(y) * f.width + x];
}

struct TextModeCase {
    const char* name;
    std::function<void(Vga&)> setup;
    int rows;
    int frame_height;
    double refresh_hz;
};
// Test listings name a case by its name, not by its bytes.
void PrintTo(const TextModeCase& c, std::ostream* os) {
    *os << c.name;
}

class TextModes : public ::testing::TestWithParam<TextModeCase> {};

TEST_P(TextModes, RowsHeightAndRefreshFollowTheRegisters) {
    const TextModeCase& c = GetParam();
    Vga v{VesaProfile{}};
    v.set_standard_mode(3, true);
    c.setup(v);
    TextScreen ts = v.text_screen();
    EXPECT_TRUE(ts.text);
    EXPECT_EQ(ts.rows, c.rows);
    EXPECT_EQ(ts.cols, 80);
    Frame f;
    v.render(&f);
    EXPECT_EQ(f.width, 720);
    EXPECT_EQ(f.height, c.frame_height);
    FrameTiming t = v.timing();
    EXPECT_NEAR(1e9 / t.frame_ns, c.refresh_hz, 0.5);
    EXPECT_LT(t.display_end_ns, t.retrace_start_ns);
    EXPECT_LT(t.retrace_start_ns, t.retrace_end_ns);
    EXPECT_LE(t.retrace_end_ns, t.frame_ns);
    // vertical sync is two lines long
    double line_ns = t.display_end_ns / static_cast<double>(c.frame_height);
    EXPECT_NEAR((t.retrace_end_ns - t.retrace_start_ns) / line_ns, 2.0, 0.01);
}

INSTANTIATE_TEST_SUITE_P(
    Vga, TextModes,
    ::testing::Values(TextModeCase{"Mode3", [](Vga&) {}, 25, 400, 70.09},
                      TextModeCase{"Font8x8", [](Vga& v) { v.load_font(kRomFont8x8, 8, true); }, 50,
                                   400, 70.09},
                      TextModeCase{"Crtc80x60", set_80x60, 60, 480, 59.7}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Vga, CrtcProtectBitGuardsTimingRegisters) {
    Vga v{VesaProfile{}};
    crtc_out(v, 0x06, 0x0D);  // protected after the mode set (11h bit 7)
    crtc_out(v, 0x07, 0x2E);  // only line compare bit 8 (bit 4) gets through
    EXPECT_EQ(v.crtc(0x06), 0xBF);
    EXPECT_EQ(v.crtc(0x07), 0x0F);
    crtc_out(v, 0x11, 0x0E);
    crtc_out(v, 0x06, 0x0D);
    EXPECT_EQ(v.crtc(0x06), 0x0D);
}

TEST(Vga, StartAddressShowsFromTheNextRetrace) {
    Vga v{VesaProfile{}};
    v.write(0xB8000, 'A');
    v.write(0xB8000 + 160 * 3, 'B');  // row 3
    v.write(0xB8000 + 160 * 3 + 1, 0x1E);
    crtc_out(v, 0x0C, 0x00);
    crtc_out(v, 0x0D, 240);  // start at row 3, in cells
    EXPECT_EQ(v.text_screen().chars[0], 'A');
    v.latch_frame();
    TextScreen ts = v.text_screen();
    EXPECT_EQ(ts.chars[0], 'B');
    EXPECT_EQ(ts.attrs[0], 0x1E);
    Frame f;
    v.render(&f);
    // the blue background of the 'B' cell is now in the top-left corner
    EXPECT_EQ(pixel(f, 0, 0), dac_rgb(v, v.attr(1)));
}

TEST(Vga, Mode13hWritesAreLinearThroughChain4) {
    Vga v{VesaProfile{}};
    v.set_standard_mode(0x13, true);
    std::vector<uint8_t> pic(64000);
    for (size_t i = 0; i < pic.size(); ++i) pic[i] = static_cast<uint8_t>(i * 7);
    v.write_block(0xA0000, pic.data(), 64000);
    v.write(0xA0000 + 199 * 320 + 319, 0x2A);
    Frame f;
    v.render(&f);
    ASSERT_EQ(f.width, 320);
    ASSERT_EQ(f.height, 200);
    EXPECT_EQ(pixel(f, 0, 0), dac_rgb(v, pic[0]));
    EXPECT_EQ(pixel(f, 13, 57), dac_rgb(v, pic[57 * 320 + 13]));
    EXPECT_EQ(pixel(f, 319, 199), dac_rgb(v, 0x2A));
    EXPECT_NEAR(1e9 / v.timing().frame_ns, 70.09, 0.5);  // 200 rows scanned twice: 400 lines
    uint8_t back[4];
    v.read_block(0xA0000 + 57 * 320 + 13, back, 4);
    EXPECT_EQ(0, std::memcmp(back, &pic[57 * 320 + 13], 4));
    // the map mask still gates chained writes
    seq_out(v, 2, 0x01);
    v.write(0xA0001, 0x55);
    v.write(0xA0004, 0x55);
    EXPECT_EQ(v.read(0xA0001), pic[1]);
    EXPECT_EQ(v.read(0xA0004), 0x55);
}

// The text layer goes with the pixels it was declared over: in the DAC's colours, left out for
// good once a pixel of its rectangle changes (also when it changes back), cleared by a mode set.
TEST(Vga, TextLayerLastsAsLongAsItsPixels) {
    Vga v{VesaProfile{}};
    v.set_standard_mode(0x13, true);
    std::vector<uint8_t> pic(64000, 1);
    v.write_block(0xA0000, pic.data(), 64000);
    v.set_text_layer({{10, 20, 30, 8, 15, 1, "Name:"},
                      {100, 20, 20, 8, 14, 1, "Bob"},
                      {-4, 196, 20, 8, 14, 1, "cut"},
                      {400, 0, 20, 8, 14, 1, "outside"}});
    Frame f;
    std::vector<TextRun> runs;
    v.render(&f);
    v.text_runs(f, &runs);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0], (TextRun{10, 20, 30, 8, dac_rgb(v, 15), dac_rgb(v, 1), "Name:"}));
    EXPECT_EQ(runs[2], (TextRun{0, 196, 16, 4, dac_rgb(v, 14), dac_rgb(v, 1), "cut"}));
    v.write(0xA0000 + 27 * 320 + 119, 2);  // the last pixel of "Bob"
    v.render(&f);
    v.text_runs(f, &runs);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].text, "Name:");
    EXPECT_EQ(runs[1].text, "cut");
    v.write(0xA0000 + 27 * 320 + 119, 1);
    v.render(&f);
    v.text_runs(f, &runs);
    EXPECT_EQ(runs.size(), 2u);
    v.set_standard_mode(0x13, false);
    v.render(&f);
    v.text_runs(f, &runs);
    EXPECT_TRUE(runs.empty());
}

// Chain-4 puts CPU byte a in plane a & 3 at offset a & ~3, and the doubleword mode reads it back
// from there: clearing chain-4 alone leaves the picture as it was, and the planes read after
// unchaining hold the bytes at those offsets.
TEST(Vga, Chain4BytesLieInEveryFourthByteOfAPlane) {
    Vga v{VesaProfile{}};
    v.set_standard_mode(0x13, true);
    std::vector<uint8_t> pic(64000);
    for (size_t i = 0; i < pic.size(); ++i) pic[i] = static_cast<uint8_t>(i * 7 + i / 320);
    v.write_block(0xA0000, pic.data(), 32000);  // the block path and the byte path
    for (uint32_t a = 32000; a < 64000; ++a) v.write(0xA0000 + a, pic[a]);
    Frame chained, unchained;
    v.render(&chained);
    seq_out(v, 0x04, 0x06);  // chain-4 off, the CRTC as it was
    v.render(&unchained);
    EXPECT_EQ(unchained.pixels, chained.pixels);
    EXPECT_EQ(pixel(unchained, 5, 3), dac_rgb(v, pic[3 * 320 + 5]));
    for (uint32_t a : {0u, 1u, 2u, 3u, 4u, 1283u, 63999u}) {
        v.out(0x3CE, 0x04);  // read map select
        v.out(0x3CF, static_cast<uint8_t>(a & 3));
        EXPECT_EQ(v.read(0xA0000 + (a & ~3u)), pic[a]) << "CPU byte " << a;
    }
    // offsets between those chain-4 reaches are plane memory of their own
    v.out(0x3CF, 0x01);
    EXPECT_EQ(v.read(0xA0001), 0);
    seq_out(v, 0x02, 0x02);
    v.write(0xA0001, 0xEE);
    seq_out(v, 0x04, 0x0E);  // chained again: plane 1 at offset 0 is CPU byte 1, untouched
    EXPECT_EQ(v.read(0xA0001), pic[1]);
    EXPECT_EQ(v.read(0xA0005), pic[5]);
}

// Mode 13h unchained to four planes of 80 bytes a row with a byte start address.
void unchain(Vga& v) {
    v.set_standard_mode(0x13, true);
    seq_out(v, 0x04, 0x06);
    crtc_out(v, 0x17, 0xE3);
    crtc_out(v, 0x14, 0x00);
    seq_out(v, 0x02, 0x0F);
}

void put_pixel_x(Vga& v, int x, int y, uint8_t colour) {
    seq_out(v, 0x02, static_cast<uint8_t>(1 << (x & 3)));
    v.write(0xA0000 + y * 80 + x / 4, colour);
}

TEST(Vga, UnchainedModeSelectsPlanesByMapMask) {
    Vga v{VesaProfile{}};
    unchain(v);
    v.fill(0xA0000, 0, 65536);
    put_pixel_x(v, 5, 3, 40);
    put_pixel_x(v, 6, 3, 41);
    put_pixel_x(v, 317, 818, 42);  // the last of the 819 rows the planes hold
    Frame f;
    v.render(&f);
    ASSERT_EQ(f.width, 320);
    ASSERT_EQ(f.height, 200);
    EXPECT_EQ(pixel(f, 5, 3), dac_rgb(v, 40));
    EXPECT_EQ(pixel(f, 6, 3), dac_rgb(v, 41));
    EXPECT_EQ(pixel(f, 4, 3), dac_rgb(v, 0));
    // the start address counts bytes of one plane: 80 a row
    uint16_t start = 80 * 700;
    crtc_out(v, 0x0C, static_cast<uint8_t>(start >> 8));
    crtc_out(v, 0x0D, static_cast<uint8_t>(start));
    v.render(&f);
    EXPECT_EQ(pixel(f, 5, 3), dac_rgb(v, 40)) << "not before the retrace";
    v.latch_frame();
    v.render(&f);
    EXPECT_EQ(pixel(f, 317, 118), dac_rgb(v, 42));
    // all four planes are written at once with the full map mask
    seq_out(v, 0x02, 0x0F);
    v.write(0xA0000 + 700 * 80, 7);
    v.render(&f);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(pixel(f, x, 0), dac_rgb(v, 7));
}

TEST(Vga, DacTakesThreeSixBitValuesPerIndex) {
    Vga v{VesaProfile{}};
    v.out(0x3C8, 10);
    const uint8_t values[] = {0xFF, 0x20, 0x41, 1, 2, 3};
    for (uint8_t x : values) v.out(0x3C9, x);
    v.out(0x3C7, 10);
    EXPECT_EQ(v.in(0x3C7), 3);
    uint8_t back[6];
    for (uint8_t& b : back) b = v.in(0x3C9);
    const uint8_t expected[] = {0x3F, 0x20, 0x01, 1, 2, 3};
    EXPECT_EQ(0, std::memcmp(back, expected, 6));
    // a colour is stored only when its third value arrives
    v.out(0x3C8, 12);
    v.out(0x3C9, 9);
    v.out(0x3C9, 9);
    uint8_t r, g, b;
    v.get_dac(12, &r, &g, &b);
    EXPECT_NE(r, 9);
    v.out(0x3C9, 9);
    v.get_dac(12, &r, &g, &b);
    EXPECT_EQ(r, 9);
    EXPECT_EQ(dac_rgb(v, 10), 0xFF8204u);  // 63 -> FFh, 32 -> 82h, 1 -> 04h
}

TEST(Vga, NinthDotRepeatsOnlyForLineGraphics) {
    Vga v{VesaProfile{}};
    const uint8_t chars[] = {0xC4, 0xB3 /* outside C0h-DFh */};
    // C4h (horizontal line) in cell 0, B3h (vertical bar, bit 0 clear) irrelevant: use DBh-like
    v.write(0xB8000, chars[0]);
    v.write(0xB8001, 0x07);
    v.write(0xB8002, 0xDB);  // full block, inside the range
    v.write(0xB8003, 0x07);
    v.write(0xB8004, 0xB1);  // medium shade, outside the range, bit 0 set on some lines
    v.write(0xB8005, 0x07);
    Frame f;
    v.render(&f);
    const uint32_t fg = dac_rgb(v, v.attr(7)), bg = dac_rgb(v, v.attr(0));
    int line_y = -1;
    for (int y = 0; y < 16; ++y)
        if (kRomFont8x16[0xC4 * 16 + y] & 1) line_y = y;
    ASSERT_GE(line_y, 0);
    EXPECT_EQ(pixel(f, 8, line_y), fg);
    EXPECT_EQ(pixel(f, 9 + 8, 5), fg);  // full block fills all nine columns
    int shade_y = -1;
    for (int y = 0; y < 16; ++y)
        if (kRomFont8x16[0xB1 * 16 + y] & 1) shade_y = y;
    ASSERT_GE(shade_y, 0);
    EXPECT_EQ(pixel(f, 18 + 7, shade_y), fg);
    EXPECT_EQ(pixel(f, 18 + 8, shade_y), bg);
    // without the line graphics enable the ninth column is background everywhere
    v.out(0x3DA, 0);
    v.in(0x3DA);
    v.out(0x3C0, 0x30);
    v.out(0x3C0, 0x08);
    v.render(&f);
    EXPECT_EQ(pixel(f, 8, line_y), bg);
}

TEST(Vga, AttributeBit7BlinksOrBrightensTheBackground) {
    Vga v{VesaProfile{}};
    v.write(0xB8000, 0xDB);  // full block: only foreground pixels
    v.write(0xB8001, 0x9E);  // blink/bright, blue background, yellow foreground
    v.write(0xB8002, ' ');
    v.write(0xB8003, 0x9E);  // space: only background pixels
    const uint32_t yellow = dac_rgb(v, v.attr(14)), blue = dac_rgb(v, v.attr(1)),
                   bright_blue = dac_rgb(v, v.attr(9));
    Frame f;
    v.render(&f);
    EXPECT_EQ(pixel(f, 0, 0), yellow);
    EXPECT_EQ(pixel(f, 9, 0), blue);
    for (int i = 0; i < 16; ++i) v.latch_frame();
    v.render(&f);
    EXPECT_EQ(pixel(f, 0, 0), blue) << "hidden in the second half of the 32-frame period";
    for (int i = 0; i < 16; ++i) v.latch_frame();
    v.render(&f);
    EXPECT_EQ(pixel(f, 0, 0), yellow);

    v.set_blink(false);
    for (int i = 0; i < 16; ++i) v.latch_frame();
    v.render(&f);
    EXPECT_EQ(pixel(f, 0, 0), yellow);
    EXPECT_EQ(pixel(f, 9, 0), bright_blue);
}

TEST(Vga, CursorFollowsCrtcAndHidesWhenStartPassesEnd) {
    Vga v{VesaProfile{}};
    v.set_cursor(2, 5);
    TextScreen ts = v.text_screen();
    EXPECT_EQ(ts.cursor_row, 2);
    EXPECT_EQ(ts.cursor_col, 5);
    EXPECT_TRUE(ts.cursor_visible);
    Frame f;
    v.render(&f);
    const uint32_t fg = dac_rgb(v, v.attr(7));
    const int y = 2 * 16 + (v.crtc(0x0A) & 0x1F);
    EXPECT_EQ(pixel(f, 5 * 9, y), fg);  // cell is a blank space: only the cursor is lit
    crtc_out(v, 0x0A, static_cast<uint8_t>((v.crtc(0x0B) & 0x1F) + 1));
    EXPECT_FALSE(v.text_screen().cursor_visible);
    v.render(&f);
    EXPECT_NE(pixel(f, 5 * 9, y), fg);
}

TEST(Vga, BlinkCounterMattersOnlyWhereSomethingBlinks) {
    Vga v{VesaProfile{}};
    v.set_cursor(0, 0);
    EXPECT_TRUE(v.blink_shows());  // the cursor
    crtc_out(v, 0x0A, 0x20);       // cursor off
    EXPECT_FALSE(v.blink_shows());
    v.write(0xB8000 + 2 * 80 * 24 + 1, 0x8F);  // a blinking cell on the last row
    EXPECT_TRUE(v.blink_shows());
    v.set_blink(false);  // bit 7 is an intense background now
    EXPECT_FALSE(v.blink_shows());
    v.set_blink(true);
    v.set_standard_mode(0x13, true);
    EXPECT_FALSE(v.blink_shows());
}

TEST(Vga, VesaBankWindowAndDisplayStart) {
    Vga v{VesaProfile{}};
    ASSERT_TRUE(v.vesa_set_mode(0x101, true));
    EXPECT_TRUE(v.graphics());
    // linear byte 4 * 64K + 0x1234 is pixel (0x41234 % 640, 0x41234 / 640)
    v.vesa_set_bank(4);
    v.write(0xA1234, 99);
    const uint32_t lin = 4 * 65536 + 0x1234;
    Frame f;
    v.render(&f);
    ASSERT_EQ(f.width, 640);
    ASSERT_EQ(f.height, 480);
    EXPECT_EQ(pixel(f, lin % 640, lin / 640), dac_rgb(v, 99));
    EXPECT_EQ(v.vram()[lin], 99);
    // B800h is not decoded in a SuperVGA mode
    v.write(0xB8000, 5);
    EXPECT_EQ(v.read(0xB8000), 0xFF);
    // the second page, shown from the display start on
    std::vector<uint8_t> row(640, 77);
    v.vesa_set_bank((480 * 640) / 65536);
    v.write_block(0xA0000 + (480 * 640) % 65536, row.data(), 640);
    v.vesa_set_display_start(0, 480);
    v.render(&f);
    EXPECT_NE(pixel(f, 100, 0), dac_rgb(v, 77));
    v.latch_frame();
    v.render(&f);
    EXPECT_EQ(pixel(f, 100, 0), dac_rgb(v, 77));
    EXPECT_NEAR(1e9 / v.timing().frame_ns, 59.94, 0.2);
}

TEST(Vga, VesaHighColourIsFiveFiveFive) {
    Vga v{VesaProfile{}};
    ASSERT_TRUE(v.vesa_set_mode(0x110, true));
    // pixel (3, 100): byte 100 * 1280 + 6, beyond the first 64K window
    const uint32_t lin = 100 * 1280 + 3 * 2;
    v.vesa_set_bank(lin >> 16);
    v.write(0xA0000 + (lin & 0xFFFF), 0x8D);
    v.write(0xA0000 + (lin & 0xFFFF) + 1, 0x52);  // 528Dh: red 20, green 20, blue 13
    Frame f;
    v.render(&f);
    ASSERT_EQ(f.width, 640);
    auto e = [](uint32_t c) { return (c << 3) | (c >> 2); };
    EXPECT_EQ(pixel(f, 3, 100), e(20) << 16 | e(20) << 8 | e(13));
    EXPECT_EQ(pixel(f, 4, 100), 0u);
}

TEST(Vga, VesaModesFollowTheProfile) {
    VesaProfile p;
    std::string err;
    ASSERT_TRUE(VesaProfile::parse("memory=1M,without=0x101,0x110", &p, &err)) << err;
    Vga v{p};
    EXPECT_FALSE(v.vesa_has_mode(0x101));
    EXPECT_FALSE(v.vesa_has_mode(0x110));
    EXPECT_FALSE(v.vesa_set_mode(0x101, true));
    EXPECT_TRUE(v.vesa_has_mode(0x105));
    EXPECT_EQ(v.vesa_pages(0x105), 1u);
    EXPECT_EQ(v.vesa_pages(0x103), 2u);
    EXPECT_EQ(v.vesa_pages(0x116), 0u);  // 1.5 MiB does not fit
    EXPECT_FALSE(v.vesa_set_mode(0x116, true));
    EXPECT_TRUE(v.vesa_set_mode(0x105, true));
    // a bank past the memory decodes nothing
    v.vesa_set_bank(16);
    v.write(0xA0000, 1);
    EXPECT_EQ(v.read(0xA0000), 0xFF);
}

struct ProfileCase {
    const char* setting;
    bool ok;
    bool present;
    uint16_t version;
    uint32_t memory;
    std::vector<uint16_t> without;
};

TEST(VesaProfile, Parse) {
    const ProfileCase cases[] = {
        {"", true, true, 0x0102, 4u << 20, {}},
        {"none", true, false, 0x0102, 4u << 20, {}},
        {"version=0x0101", true, true, 0x0101, 4u << 20, {}},
        {"version=1.2,memory=512K", true, true, 0x0102, 512u << 10, {}},
        {"without=0x101,0x110,memory=1M", true, true, 0x0102, 1u << 20, {0x101, 0x110}},
        {"memory=2097152", true, true, 0x0102, 2u << 20, {}},
        {"speed=fast", false, false, 0, 0, {}},
        {"memory=lots", false, false, 0, 0, {}},
        {"memory=64M", false, false, 0, 0, {}},
        {"version=0x0101,0x0102", false, false, 0, 0, {}},
        {"without=0xZZ", false, false, 0, 0, {}},
    };
    for (const ProfileCase& c : cases) {
        SCOPED_TRACE(c.setting);
        VesaProfile p;
        std::string err;
        bool ok = VesaProfile::parse(c.setting, &p, &err);
        ASSERT_EQ(ok, c.ok) << err;
        if (!ok) {
            EXPECT_FALSE(err.empty());
            continue;
        }
        EXPECT_EQ(p.present, c.present);
        EXPECT_EQ(p.version, c.version);
        EXPECT_EQ(p.memory_bytes, c.memory);
        EXPECT_EQ(p.without, c.without);
    }
}

// The registers that move the picture, each against the unmoved frame: preset row scan, byte
// and pel panning, the line compare split (from address 0, panned or not as the attribute mode
// says), all taken at the vertical retrace.
TEST(Vga, PanningPresetRowScanAndSplitScreen) {
    auto row_of = [](const Frame& f, int y, int x0, int n) {
        return std::vector<uint32_t>(f.pixels.begin() + static_cast<size_t>(y) * f.width + x0,
                                     f.pixels.begin() + static_cast<size_t>(y) * f.width + x0 + n);
    };
    auto attr_out = [](Vga& v, uint8_t index, uint8_t value) {
        v.in(0x3DA);
        v.out(0x3C0, index);
        v.out(0x3C0, value);
        v.out(0x3C0, 0x20);
    };
    {
        SCOPED_TRACE("text");
        Vga v{VesaProfile{}};
        for (int i = 0; i < 80 * 50; ++i) {
            v.write(0xB8000 + i * 2, static_cast<uint8_t>('A' + i % 26));
            v.write(0xB8001 + i * 2, static_cast<uint8_t>(1 + i % 15));
        }
        v.latch_frame();
        Frame plain, moved;
        v.render(&plain);

        crtc_out(v, 0x08, 0x05);  // preset row scan 5
        v.render(&moved);
        EXPECT_EQ(row_of(moved, 0, 0, 720), row_of(plain, 0, 0, 720));  // not before the retrace
        v.latch_frame();
        v.render(&moved);
        EXPECT_EQ(row_of(moved, 0, 0, 720), row_of(plain, 5, 0, 720));
        EXPECT_EQ(row_of(moved, 20, 0, 720), row_of(plain, 25, 0, 720));

        crtc_out(v, 0x08, 0x20);  // byte panning: one character on
        v.latch_frame();
        v.render(&moved);
        EXPECT_EQ(row_of(moved, 3, 0, 711), row_of(plain, 3, 9, 711));

        crtc_out(v, 0x08, 0x00);
        attr_out(v, 0x13, 0x02);  // 9-dot cells: 2 pans three dots
        v.latch_frame();
        v.render(&moved);
        EXPECT_EQ(row_of(moved, 7, 0, 700), row_of(plain, 7, 3, 700));

        // split after scan line 199: from line 200 on, the rows from address 0, unpanned
        attr_out(v, 0x13, 0x08);
        v.set_start_address(10 * 80);
        crtc_out(v, 0x18, 199);
        crtc_out(v, 0x07, static_cast<uint8_t>(v.crtc(0x07) & ~0x10));
        crtc_out(v, 0x09, static_cast<uint8_t>(v.crtc(0x09) & ~0x40));
        v.latch_frame();
        v.render(&moved);
        EXPECT_EQ(row_of(moved, 199, 0, 720), row_of(plain, 160 + 199, 0, 720));
        EXPECT_EQ(row_of(moved, 200, 0, 720), row_of(plain, 0, 0, 720));
        EXPECT_EQ(row_of(moved, 399, 0, 720), row_of(plain, 199, 0, 720));
    }
    {
        SCOPED_TRACE("mode 13h");
        Vga v{VesaProfile{}};
        v.set_standard_mode(0x13, true);
        for (uint32_t i = 0; i < 64000; ++i)
            v.write(0xA0000 + i, static_cast<uint8_t>(i * 7 + i / 320));
        v.latch_frame();
        Frame plain, moved;
        v.render(&plain);
        attr_out(v, 0x13, 0x04);  // 256 colours: half pixels, 4 moves two pixels
        v.latch_frame();
        v.render(&moved);
        EXPECT_EQ(row_of(moved, 10, 0, 318), row_of(plain, 10, 2, 318));
        // split after scan line 199 of 400: frame row 100 on from address 0; with attribute
        // mode bit 5 the panning stops at the split
        crtc_out(v, 0x18, 199);
        crtc_out(v, 0x07, static_cast<uint8_t>(v.crtc(0x07) & ~0x10));
        crtc_out(v, 0x09, static_cast<uint8_t>(v.crtc(0x09) & ~0x40));
        attr_out(v, 0x10, static_cast<uint8_t>(v.attr(0x10) | 0x20));
        v.latch_frame();
        v.render(&moved);
        EXPECT_EQ(row_of(moved, 99, 0, 318), row_of(plain, 99, 2, 318));
        EXPECT_EQ(row_of(moved, 100, 0, 320), row_of(plain, 0, 0, 320));
        EXPECT_EQ(row_of(moved, 150, 0, 320), row_of(plain, 50, 0, 320));
        // double scanning: each row of the 200 shown twice, 100 rows on the 400 lines
        attr_out(v, 0x10, static_cast<uint8_t>(v.attr(0x10) & ~0x20));
        attr_out(v, 0x13, 0x00);
        crtc_out(v, 0x18, 0xFF);
        crtc_out(v, 0x07, static_cast<uint8_t>(v.crtc(0x07) | 0x10));
        crtc_out(v, 0x09, static_cast<uint8_t>(v.crtc(0x09) | 0x40 | 0x80));
        v.latch_frame();
        v.render(&moved);
        EXPECT_EQ(moved.height, 100);
        EXPECT_EQ(row_of(moved, 40, 0, 320), row_of(plain, 40, 0, 320));
    }
}

// The CRTC's byte panning (08h bits 5-6), line compare (18h, bit 8 in 07h bit 4, bit 9 in 09h
// bit 6) and double scan (09h bit 7) in 80x25 text: each scan line of the frame against the
// unmoved picture from a start address, and the text screen (what the terminal and the text
// dump show) against the cells the rows begin at.
TEST(Vga, TextModeCrtcRegisters) {
    struct Case {
        const char* name;
        uint8_t preset;    // CRTC 08h
        int line_compare;  // 10 bits, into 18h, 07h bit 4, 09h bit 6
        bool double_scan;  // 09h bit 7
        uint16_t start;
        // Expected: above the line compare, the picture from the start address moved left by
        // dx dots and up by dy lines; below it the picture from address 0. The text rows and
        // the cells some of them begin at.
        int dx, dy, rows;
        std::vector<std::pair<int, int>> row_cells;
    };
    const Case cases[] = {
        {"byte panning 1", 0x20, 0x3FF, false, 0, 9, 0, 25, {{0, 1}, {24, 24 * 80 + 1}}},
        {"byte panning 3, preset row scan 4", 0x64, 0x3FF, false, 0, 27, 4, 25, {{0, 3}, {1, 83}}},
        {"line compare 199", 0, 199, false, 800, 0, 0, 25, {{12, 1760}, {13, 0}, {24, 880}}},
        {"line compare 303, bit 8 set", 0, 0x12F, false, 800, 0, 0, 25, {{18, 2240}, {19, 0}}},
        {"line compare 559, bit 9 set: below", 0, 0x22F, false, 800, 0, 0, 25, {{24, 2720}}},
        {"double scan", 0, 0x3FF, true, 0, 0, 0, 12, {{0, 0}, {11, 11 * 80}}},
        {"double scan, line compare 199", 0, 199, true, 800, 0, 0, 12, {{6, 800 + 6 * 80}, {7, 0}}},
    };
    auto fill = [](Vga& v) {
        for (int i = 0; i < 80 * 50; ++i) {
            v.write(0xB8000 + i * 2, static_cast<uint8_t>(' ' + i % 95));
            v.write(0xB8001 + i * 2, static_cast<uint8_t>(1 + i % 15));
        }
    };
    Frame unmoved[2];  // from address 0 and from 800
    for (int i = 0; i < 2; ++i) {
        Vga v{VesaProfile{}};
        fill(v);
        v.set_start_address(static_cast<uint16_t>(i * 800));
        v.latch_frame();
        v.render(&unmoved[i]);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vga v{VesaProfile{}};
        fill(v);
        v.set_start_address(c.start);
        crtc_out(v, 0x08, c.preset);
        crtc_out(v, 0x18, static_cast<uint8_t>(c.line_compare));
        crtc_out(v, 0x07,
                 static_cast<uint8_t>((v.crtc(0x07) & ~0x10) | (c.line_compare >> 4 & 0x10)));
        crtc_out(v, 0x09,
                 static_cast<uint8_t>((v.crtc(0x09) & ~0xC0) | (c.line_compare >> 3 & 0x40) |
                                      (c.double_scan ? 0x80 : 0)));
        v.latch_frame();
        Frame f;
        v.render(&f);
        ASSERT_EQ(f.width, 720);
        ASSERT_EQ(f.height, 400);
        int compared = 0;
        const int scan = c.double_scan ? 2 : 1;
        for (int y = 0; y < 400; ++y) {
            const bool below = y > c.line_compare;
            const Frame& u = unmoved[below ? 0 : c.start / 800];
            const int dx = below ? 0 : c.dx;
            const int from = below ? (y - c.line_compare - 1) / scan : y / scan + c.dy;
            if (from >= 400) continue;
            const auto* got = &f.pixels[static_cast<size_t>(y) * 720];
            const auto* want = &u.pixels[static_cast<size_t>(from) * 720 + dx];
            ASSERT_TRUE(std::equal(got, got + 720 - dx, want)) << "scan line " << y;
            ++compared;
        }
        EXPECT_GT(compared, 390);
        const TextScreen ts = v.text_screen();
        EXPECT_EQ(ts.rows, c.rows);
        for (const auto& [row, cell] : c.row_cells) {
            EXPECT_EQ(ts.chars[static_cast<size_t>(row) * 80], ' ' + cell % 95) << "row " << row;
            EXPECT_EQ(ts.attrs[static_cast<size_t>(row) * 80 + 5], 1 + (cell + 5) % 15);
        }
    }
}

// A machine that takes the adapter's state over (a child program on its parent's screen, the
// parent after it) shows the picture as the last retrace latched it, not as the registers
// say until its own first retrace: preset row scan, panning and the split come along.
TEST(Vga, StateHandedOverShowsTheLatchedPicture) {
    Vga parent{VesaProfile{}};
    for (int i = 0; i < 80 * 25; ++i) {
        parent.write(0xB8000 + i * 2, static_cast<uint8_t>('A' + i % 26));
        parent.write(0xB8001 + i * 2, static_cast<uint8_t>(1 + i % 15));
    }
    crtc_out(parent, 0x08, 0x03);  // preset row scan 3
    crtc_out(parent, 0x18, 99);    // split after scan line 99
    crtc_out(parent, 0x07, static_cast<uint8_t>(parent.crtc(0x07) & ~0x10));
    crtc_out(parent, 0x09, static_cast<uint8_t>(parent.crtc(0x09) & ~0x40));
    parent.in(0x3DA);
    parent.out(0x3C0, 0x33);  // pel panning 2: three dots
    parent.out(0x3C0, 0x02);
    parent.latch_frame();
    crtc_out(parent, 0x08, 0x07);  // not latched yet: the next frame's
    Frame shown;
    parent.render(&shown);

    Vga child{VesaProfile{}};
    ASSERT_TRUE(child.load_state(parent.save_state()));
    Frame first;
    child.render(&first);
    EXPECT_EQ(first.pixels, shown.pixels);
    // and from the next retrace on, what the registers say
    parent.latch_frame();
    child.latch_frame();
    parent.render(&shown);
    child.render(&first);
    EXPECT_EQ(first.pixels, shown.pixels);
    EXPECT_FALSE(child.load_state({1, 2, 3}));
}

// Glyphs whose ROM bytes are well known, in each table: digits, the letter A, the shades and
// block, and the Greek letters that the generator takes from other code points.
TEST(RomFont, WellKnownGlyphs) {
    struct Case {
        int height;
        uint8_t ch;
        std::vector<uint8_t> rows;
    };
    const Case cases[] = {
        {16,
         0x30,
         {0x00, 0x00, 0x38, 0x6C, 0xC6, 0xC6, 0xD6, 0xD6, 0xC6, 0xC6, 0x6C, 0x38, 0, 0, 0, 0}},
        {16, 0xFE, {0, 0, 0, 0, 0x7C, 0x7C, 0x7C, 0x7C, 0x7C, 0x7C, 0x7C, 0, 0, 0, 0, 0}},
        {16,
         0x41,
         {0x00, 0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0xC6, 0, 0, 0, 0}},
        {16, 0xE0, {0, 0, 0, 0, 0, 0x76, 0xDC, 0xD8, 0xD8, 0xD8, 0xDC, 0x76, 0, 0, 0, 0}},
        {16, 0x20, std::vector<uint8_t>(16, 0x00)},
        {16, 0xDB, std::vector<uint8_t>(16, 0xFF)},
        {14, 0x30, {0x00, 0x00, 0x7C, 0xC6, 0xCE, 0xDE, 0xF6, 0xE6, 0xC6, 0xC6, 0x7C, 0, 0, 0}},
        {14, 0x41, {0x00, 0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0, 0, 0}},
        {14, 0xDC, {0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {8, 0x30, {0x7C, 0xC6, 0xCE, 0xDE, 0xF6, 0xE6, 0x7C, 0x00}},
        {8, 0x41, {0x30, 0x78, 0xCC, 0xCC, 0xFC, 0xCC, 0xCC, 0x00}},
        {8, 0xB2, {0xDB, 0x77, 0xDB, 0xEE, 0xDB, 0x77, 0xDB, 0xEE}},
        {8, 0xE0, {0x00, 0x00, 0x76, 0xDC, 0xC8, 0xDC, 0x76, 0x00}},
        // the three glyphs in which the VGA's 8x8 differs from the PC BIOS's
        {8, 0x32, {0x78, 0xCC, 0x0C, 0x38, 0x60, 0xCC, 0xFC, 0x00}},
        {8, 0x3B, {0x00, 0x30, 0x30, 0x00, 0x00, 0x30, 0x30, 0x60}},
        {8, 0xED, {0x06, 0x0C, 0x7E, 0xDB, 0xDB, 0x7E, 0x60, 0xC0}},
    };
    for (const Case& c : cases) {
        const uint8_t* table = c.height == 16   ? kRomFont8x16
                               : c.height == 14 ? kRomFont8x14
                                                : kRomFont8x8;
        std::vector<uint8_t> got(table + c.ch * c.height, table + (c.ch + 1) * c.height);
        EXPECT_EQ(got, c.rows) << "8x" << c.height << " character " << std::hex << int(c.ch);
    }
}

}  // namespace
}  // namespace pc
