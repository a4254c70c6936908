// The window's frames (Vga::scan): 8 bits a pixel with the colours beside them, drawn only where
// something changed. Each case edits the adapter between two scans and checks that the second
// frame shows what render() shows, that every row whose picture changed is marked, and that the
// rows the edit cannot have touched are not.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "machine/bios.h"
#include "video/vga.h"

namespace pc {
namespace {

void text_screen(Vga& v) {
    v.set_standard_mode(3, true);
    v.load_font(kRomFont8x16, 16, true);
    for (uint32_t i = 0; i < 80 * 25; ++i) {
        v.write(0xB8000 + 2 * i, static_cast<uint8_t>('A' + i % 26));
        v.write(0xB8000 + 2 * i + 1, static_cast<uint8_t>(0x07 + (i / 80) * 0x10));
    }
    v.set_cursor(2, 5);
}

void mode13(Vga& v) {
    v.set_standard_mode(0x13, true);
    for (uint32_t i = 0; i < 64000; ++i) v.write(0xA0000 + i, static_cast<uint8_t>(i * 7));
}

void vesa640(Vga& v) {
    v.vesa_set_mode(0x101, true);
    for (uint32_t i = 0; i < 640 * 480; ++i) v.vram()[i] = static_cast<uint8_t>(i * 5);
}

struct ScanCase {
    const char* name;
    std::function<void(Vga&)> setup, edit;
    int first, last;  // the rows that may be marked; first > last: none, -1: every row
};
void PrintTo(const ScanCase& c, std::ostream* os) {
    *os << c.name;
}

class Scan : public ::testing::TestWithParam<ScanCase> {};

std::vector<uint32_t> picture(const Frame& f) {
    std::vector<uint32_t> px(static_cast<size_t>(f.width) * f.height);
    for (size_t i = 0; i < px.size(); ++i) px[i] = f.rgb(i);
    return px;
}

TEST_P(Scan, ShowsWhatRenderShowsAndMarksTheRowsThatChanged) {
    const ScanCase& c = GetParam();
    Vga v{VesaProfile{}};
    c.setup(v);
    v.latch_frame(32);  // the blink and cursor phases as after a whole period
    Frame f;
    v.scan(&f);
    const std::vector<uint32_t> before = picture(f);
    const uint64_t first_serial = f.serial;
    c.edit(v);
    v.scan(&f);
    EXPECT_EQ(f.previous, first_serial);

    Frame r;
    v.render(&r);
    ASSERT_EQ(f.width, r.width);
    ASSERT_EQ(f.height, r.height);
    ASSERT_TRUE(f.indexed());
    const std::vector<uint32_t> after = picture(f);
    EXPECT_EQ(after, r.pixels);
    EXPECT_EQ(f.border, r.border);
    ASSERT_EQ(f.changed.size(), static_cast<size_t>(f.height));
    const size_t w = static_cast<size_t>(f.width);
    for (int y = 0; y < f.height; ++y) {
        const bool differs =
            !std::equal(after.begin() + y * w, after.begin() + (y + 1) * w, before.begin() + y * w);
        if (differs) {
            EXPECT_TRUE(f.changed[y]) << "row " << y << " changed unmarked";
        }
        if (c.first >= 0 && (y < c.first || y > c.last)) {
            EXPECT_FALSE(f.changed[y]) << "row " << y << " marked";
        }
    }
    if (c.first == -1) {
        for (int y = 0; y < f.height; ++y) EXPECT_TRUE(f.changed[y]) << "row " << y;
    }
}

const ScanCase kCases[] = {
    {"TextUnchanged", text_screen, [](Vga&) {}, 1, 0},
    {"TextOneCell", text_screen, [](Vga& v) { v.write(0xB8000 + 2 * (5 * 80 + 7), '#'); }, 80, 95},
    {"TextOneAttribute", text_screen, [](Vga& v) { v.write(0xB8000 + 2 * (24 * 80) + 1, 0x4E); },
     384, 399},
    // Every row draws the letter: its glyph changes the whole screen.
    {"TextGlyph", text_screen,
     [](Vga& v) {
         uint8_t glyph[16] = {0xFF, 0x81, 0x81, 0xFF};
         v.load_font(glyph, 16, 'A', 1, 0, false);
     },
     0, 399},
    {"TextCursorMoves", text_screen, [](Vga& v) { v.set_cursor(10, 5); }, 32, 175},
    {"TextColourOfTheDac", text_screen, [](Vga& v) { v.set_dac(7, 63, 0, 0); }, -1, -1},
    {"TextBlinkPhase", text_screen,
     [](Vga& v) {
         v.set_blink(true);
         v.write(0xB8000 + 2 * (12 * 80) + 1, 0x87);
     },
     0, 399},
    {"TextSplitScreen", text_screen,
     [](Vga& v) {
         v.set_crtc(0x07, v.crtc(0x07) & ~0x10);
         v.set_crtc(0x09, v.crtc(0x09) & ~0x40);
         v.set_crtc(0x18, 200);
         v.latch_frame(32);
     },
     0, 399},
    {"TextScreenOff", text_screen,
     [](Vga& v) {
         v.out(0x3C4, 1);
         v.out(0x3C5, v.seq(1) | 0x20);
     },
     -1, -1},
    {"Mode13hUnchanged", mode13, [](Vga&) {}, 1, 0},
    {"Mode13hOnePixel", mode13, [](Vga& v) { v.write(0xA0000 + 100 * 320 + 9, 0xEE); }, 100, 100},
    {"Vesa8OnePixel", vesa640, [](Vga& v) { v.vram()[7 * 640 + 600] ^= 0xFF; }, 7, 7},
    {"Vesa8DisplayStart", vesa640,
     [](Vga& v) {
         v.vesa_set_display_start(0, 1);
         v.latch_frame();
     },
     0, 479},
};
INSTANTIATE_TEST_SUITE_P(Vga, Scan, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A frame of 0x00RRGGBB pixels in the 15/16-bit modes, every row marked.
TEST(Vga, ScanOfHighColourIsFullColour) {
    Vga v{VesaProfile{}};
    v.vesa_set_mode(0x110, true);
    v.vram()[0] = 0x1F;
    Frame f;
    v.scan(&f);
    Frame r;
    v.render(&r);
    EXPECT_FALSE(f.indexed());
    EXPECT_EQ(f.pixels, r.pixels);
    EXPECT_EQ(f.changed, std::vector<uint8_t>(480, 1));
}

}  // namespace
}  // namespace pc
