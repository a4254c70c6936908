// The terminal host as a terminal sees it: the screen writer's output read back through a
// terminal emulator, the key decoder, and the demo program in a pseudo-terminal (keys typed as
// escape sequences, every way out, a resized terminal).
#include <gtest/gtest.h>
#include <signal.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "host/term_input.h"
#include "host/term_screen.h"
#include "machine/machine.h"
#include "pc/pc.h"
#include "testkit/testkit.h"
#include "vt.h"

namespace {

using pc::Frame;
using pc::HostEvent;
using pc::term::Colors;
using pc::term::Graphics;
using pc::term::ScreenWriter;

// A text frame of cols x rows cells with the default palette; cell (r, c) holds character
// (r * cols + c) & 255 in attribute (r + c) & 255 unless given.
Frame text_frame(int cols, int rows) {
    // The palette comes from the emulator's own VGA table, so a cell's expected colours are the
    // ones the tests look up. Cells are filled row by row, and characters wrap at 256: in 80
    // columns, cell (3, 16) is 3 * 80 + 16 = 256 and holds character 0.
    Frame f;
    f.is_text = true;
    pc::TextView& t = f.text;
    t.cols = cols;
    t.rows = rows;
    for (int i = 0; i < 16; ++i) t.palette[i] = vt::kVga[i];
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            t.chars.push_back(static_cast<uint8_t>(r * cols + c));
            t.attrs.push_back(static_cast<uint8_t>(r + c));
        }
    // With the cursor off, an unchanged frame has only its cells to compare. Tests of the cursor
    // turn it on themselves.
    t.cursor_visible = false;
    return f;
}

// A writer joined to an emulated terminal. The writer sends only what changed since its last draw,
// so the emulator must be fed each draw in order. Both therefore live as long as the test case,
// and a lost draw would leave the screen wrong from then on.
struct Term {
    ScreenWriter w;
    vt::Screen screen;
    std::string last;  // the bytes of the last draw
    size_t total = 0;
    Term(int cols, int rows, Colors colors = Colors::True, Graphics g = Graphics::Blocks)
        : screen(cols, rows) {
        w.configure(colors, g);
        // The two zeros stand where the image test gives 10 and 20, the pixel width and height of
        // a cell. Text and half blocks are drawn here without them.
        w.resize(cols, rows, 0, 0);
    }
    void draw(const Frame& f) {
        // Emptied first, so that last.size() measures this draw alone. The tests on how little is
        // sent depend on it.
        last.clear();
        w.draw(f, &last);
        total += last.size();
        screen.feed(last);
    }
};

// Every cell of the text frame as the VGA shows it, blink phase included.
// The text rows from `top` on, as many as `rows` (all: -1), at terminal cell (y0, x0).
void expect_cells_match(const Term& t, const Frame& f, int x0 = 0, int y0 = 0, int top = 0,
                        int rows = -1) {
    const pc::TextView& v = f.text;
    int bad = 0;
    const int cols = std::min(v.cols, t.screen.cols());
    for (int r = top; r < (rows < 0 ? v.rows : top + rows); ++r)
        for (int c = 0; c < cols; ++c) {
            uint8_t a = v.attrs[r * v.cols + c];
            int fg = a & 15, bg = a >> 4;
            if (v.blink) {
                bg &= 7;
                if ((a & 0x80) && !v.blink_on) fg = bg;
            }
            vt::Cell cell = t.screen.cell(r - top + y0, c + x0);
            bool ok = cell.ch == vt::cp437_char(v.chars[r * v.cols + c]) &&
                      cell.fg == v.palette[fg] && cell.bg == v.palette[bg];
            if (!ok && ++bad < 5)
                ADD_FAILURE() << "cell " << r << "," << c << ": U+" << std::hex
                              << static_cast<uint32_t>(cell.ch) << " " << cell.fg << "/" << cell.bg;
        }
    EXPECT_EQ(bad, 0);
}

TEST(TerminalScreen, TextCellsAreCharactersAndColoursOfTheVga) {
    Term t(80, 25);
    Frame f = text_frame(80, 25);
    t.draw(f);
    expect_cells_match(t, f);
    // The glyphs of the control characters and 7Fh, the blocks.
    EXPECT_EQ(t.screen.cell(0, 1).ch, U'\u263A');
    // In row 0 the column is the character code, so this is character 31.
    EXPECT_EQ(t.screen.cell(0, 31).ch, U'\u25BC');
    EXPECT_EQ(t.screen.cell(1, 47).ch, U'\u2302');  // 127 = 1 * 80 + 47
    EXPECT_EQ(t.screen.cell(2, 59).ch, U'\u2588');  // 219
    // An unchanged screen sends nothing; one changed cell sends little.
    t.draw(f);
    // Exactly nothing, not even a cursor move or a colour reset, so a machine that stands still
    // costs no output.
    EXPECT_EQ(t.last.size(), 0u);
    // The cell held (5 * 80 + 7) & 255 = 151, so 'X' is a real change.
    f.text.chars[5 * 80 + 7] = 'X';
    t.draw(f);
    // Forty bytes leave room for a cursor move, colours and the character, but not for resending a
    // row of 80.
    EXPECT_LT(t.last.size(), 40u);
    expect_cells_match(t, f);
    // A palette change shows in every cell of that colour.
    f.text.palette[1] = 0x123456;
    // Characters and attributes are the same as in the last draw. A writer comparing only those
    // would send nothing and leave the old colour on the screen.
    t.draw(f);
    expect_cells_match(t, f);
}

// A terminal reads what the program wrote in pieces cut anywhere, through a character too (a
// pseudo-terminal under load does): the screen is the same.
TEST(TerminalScreen, OutputReadInPiecesShowsTheSameCells) {
    for (size_t piece : {1, 2, 5, 4093}) {
        SCOPED_TRACE(piece);
        Term t(80, 25);
        Frame f = text_frame(80, 25);
        for (uint8_t& a : f.text.attrs) a = 0x1F;  // runs of characters in one colour
        std::string out;
        t.w.draw(f, &out);
        for (size_t i = 0; i < out.size(); i += piece)
            t.screen.feed(std::string_view(out).substr(i, piece));
        expect_cells_match(t, f);
    }
}

TEST(TerminalScreen, BlinkAsTheVgaShowsIt) {
    Term t(80, 25);
    Frame f = text_frame(80, 25);
    f.text.blink = true;
    f.text.blink_on = true;
    t.draw(f);
    expect_cells_match(t, f);
    f.text.blink_on = false;  // blinking characters hidden: only those cells change
    t.draw(f);
    expect_cells_match(t, f);
    // The bound is 40,000 bytes, half of 40 bytes for each of the 2000 cells.
    EXPECT_LT(t.last.size(), 80u * 25 * 40 / 2);
    f.text.blink = false;  // bright backgrounds
    t.draw(f);
    expect_cells_match(t, f);
}

// Foreground 1 on background 0 (bits 3 and 7 aside) is underlined where the mode's underline
// line lies in the cell (mode 7), and nowhere in the colour modes.
TEST(TerminalScreen, UnderlineAsTheVgaShowsIt) {
    for (Colors colors : {Colors::True, Colors::C16}) {
        Term t(80, 25, colors);
        Frame f = text_frame(80, 25);
        const uint8_t attrs[] = {0x01, 0x09, 0x81, 0x89, 0x07, 0x11, 0x02, 0x01};
        for (size_t i = 0; i < std::size(attrs); ++i) f.text.attrs[i] = attrs[i];
        f.text.underline = true;
        t.draw(f);
        auto underlined = [&](bool shown) {
            int bad = 0;
            for (int i = 0; i < 80 * 25; ++i) {
                const bool want = shown && (f.text.attrs[i] & 0x77) == 0x01;
                if (t.screen.cell(i / 80, i % 80).underline != want && ++bad < 5)
                    ADD_FAILURE() << "cell " << i << " attribute " << int{f.text.attrs[i]};
            }
        };
        underlined(true);
        if (colors == Colors::True) expect_cells_match(t, f);
        f.text.underline = false;
        t.draw(f);
        underlined(false);
    }
}

TEST(TerminalScreen, ColoursDowngradedToTheTerminalsDepth) {
    struct Case {
        Colors colors;
        uint32_t rgb;
        int index;
    } cases[] = {
        {Colors::C256, 0x0000AA, 19},  {Colors::C256, 0xFFFF55, 227}, {Colors::C256, 0x555555, 240},
        {Colors::C256, 0xFFFFFF, 231}, {Colors::C16, 0x0000AA, 4},    {Colors::C16, 0xAA5500, 3},
        {Colors::C16, 0xFF5555, 9},    {Colors::C16, 0x555555, 8},    {Colors::C16, 0x1010C0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rgb));
        Term t(10, 2, c.colors);
        Frame f = text_frame(10, 2);
        f.text.palette[1] = c.rgb;
        for (uint8_t& a : f.text.attrs) a = 0x10;  // black on colour 1
        t.draw(f);
        EXPECT_EQ(t.screen.cell(0, 0).bg_index, c.index);
        EXPECT_EQ(t.screen.cell(1, 9).bg_index, c.index);
        EXPECT_EQ(t.screen.cell(0, 0).fg_index, c.colors == Colors::C256 ? 16 : 0);  // black
    }
    EXPECT_EQ(pc::term::colors_from_env("truecolor", "xterm"), Colors::True);
    EXPECT_EQ(pc::term::colors_from_env("24bit", "screen"), Colors::True);
    EXPECT_EQ(pc::term::colors_from_env(nullptr, "xterm-256color"), Colors::C256);
    EXPECT_EQ(pc::term::colors_from_env("", "vt100"), Colors::C16);
    for (const char* term : {"xterm", "screen-256color", "tmux-256color"})
        EXPECT_EQ(pc::term::colors_from_env(nullptr, term), Colors::C256) << term;
    EXPECT_EQ(pc::term::colors_from_env(nullptr, "xterm-direct"), Colors::True);
    EXPECT_EQ(pc::term::colors_from_env(nullptr, "linux"), Colors::C16);
    EXPECT_EQ(pc::term::colors_from_env(nullptr, nullptr), Colors::C16);
}

TEST(TerminalScreen, CursorWhereAndAsTheMachineShowsIt) {
    Term t(80, 25);
    Frame f = text_frame(80, 25);
    f.text.cursor_visible = true;
    f.text.cursor_row = 7;
    f.text.cursor_col = 12;
    f.text.cursor_start = 14;  // an underline in a 16-line cell
    f.text.cursor_end = 15;
    t.draw(f);
    EXPECT_TRUE(t.screen.cursor_visible);
    // Writing cells moves the terminal's own cursor, so after the last cell it has to be put back
    // where the machine has it.
    EXPECT_EQ(t.screen.cursor_row, 7);
    EXPECT_EQ(t.screen.cursor_col, 12);
    EXPECT_EQ(t.screen.cursor_shape, VTERM_PROP_CURSORSHAPE_UNDERLINE);
    EXPECT_TRUE(t.screen.cursor_blink);
    f.text.cursor_start = 0;  // a block
    // No cell changes between these two draws. The new cursor shape and column alone must be
    // enough to make the writer send something.
    f.text.cursor_col = 13;
    t.draw(f);
    EXPECT_EQ(t.screen.cursor_shape, VTERM_PROP_CURSORSHAPE_BLOCK);
    EXPECT_EQ(t.screen.cursor_col, 13);
    f.text.cursor_visible = false;
    t.draw(f);
    EXPECT_FALSE(t.screen.cursor_visible);
}

// Each size shows what matters of an 80x25 screen: a larger terminal the screen in its middle,
// one a row short the 24 rows that matter, a smaller one its top-left part with a note on the
// last row (until hidden) and in the title.
TEST(TerminalScreen, EverySizeShowsWhatMatters) {
    const std::string note = "terminal 60x20 is smaller than 80x25: showing the top-left part";
    {
        Term t(60, 20);
        Frame f = text_frame(80, 25);
        t.draw(f);
        expect_cells_match(t, f, 0, 0, 0, 19);
        EXPECT_EQ(t.screen.row_ascii(19), note.substr(0, 60));
        EXPECT_EQ(t.screen.title, note);
        EXPECT_TRUE(t.w.note_shown());
        t.w.hide_note();
        t.draw(f);
        expect_cells_match(t, f, 0, 0, 0, 20);
        EXPECT_EQ(t.screen.title, note);
    }
    {
        Term t(40, 12);
        t.draw(text_frame(80, 25));
        EXPECT_EQ(t.screen.row_ascii(11), "terminal 40x12 is smaller than 80x25: sh");
    }
    {
        Term t(100, 30);
        Frame f = text_frame(80, 25);
        f.text.cursor_visible = true;
        f.text.cursor_row = 3;
        f.text.cursor_col = 4;
        t.draw(f);
        expect_cells_match(t, f, 10, 2);
        EXPECT_EQ(t.screen.cell(1, 50).ch, U' ');
        EXPECT_EQ(t.screen.cell(27, 5).bg, 0u);
        EXPECT_EQ(t.screen.cursor_row, 5);
        EXPECT_EQ(t.screen.cursor_col, 14);
        EXPECT_EQ(t.screen.title, "");
    }
    // 80x24: which 24 rows.
    auto blank_row = [](Frame& f, int r) {
        for (int c = 0; c < 80; ++c) {
            f.text.chars[r * 80 + c] = ' ';
            f.text.attrs[r * 80 + c] = 0x07;
        }
    };
    struct Case {
        const char* name;
        int blank;       // a blank row, or -1
        int cursor_row;  // -1: hidden
        int top;         // the first row shown
    } cases[] = {
        {"blank last row", 24, -1, 0},           {"blank first row", 0, -1, 1},
        {"cursor on the last row", -1, 24, 1},   {"cursor on the first row", -1, 0, 0},
        {"nothing to tell: the top", -1, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Term t(80, 24);
        Frame f = text_frame(80, 25);
        if (c.blank >= 0) blank_row(f, c.blank);
        f.text.cursor_visible = c.cursor_row >= 0;
        f.text.cursor_row = std::max(0, c.cursor_row);
        t.draw(f);
        expect_cells_match(t, f, 0, 0, c.top, 24);
        EXPECT_EQ(t.screen.title, "terminal 80x24 is smaller than 80x25");
        EXPECT_FALSE(t.w.note_shown());
    }
    {
        SCOPED_TRACE("a picture that scrolls down shows its last row, up its first");
        Term t(80, 24);
        auto window = [](int first) {
            Frame f = text_frame(80, 25);
            for (int r = 0; r < 25; ++r)
                for (int c = 0; c < 80; ++c) {
                    f.text.chars[r * 80 + c] = static_cast<uint8_t>('A' + (first + r) % 26);
                    f.text.attrs[r * 80 + c] = static_cast<uint8_t>(((first + r) * 7) & 0x7F);
                }
            return f;
        };
        t.draw(window(0));
        expect_cells_match(t, window(0), 0, 0, 0, 24);
        t.draw(window(1));
        expect_cells_match(t, window(1), 0, 0, 1, 24);
        t.draw(window(2));
        expect_cells_match(t, window(2), 0, 0, 1, 24);
        t.draw(window(1));
        expect_cells_match(t, window(1), 0, 0, 0, 24);
    }
    {
        SCOPED_TRACE("the title comes back at the full size");
        Term t(80, 24);
        t.draw(text_frame(80, 25));
        t.w.resize(80, 25, 0, 0);
        t.screen.resize(80, 25);
        t.draw(text_frame(80, 25));
        EXPECT_NE(t.last.find("\x1b[23;2t"), std::string::npos);
    }
}

TEST(TerminalScreen, ScrollingPictureScrollsTheTerminal) {
    Term t(80, 25);
    // A picture of 100 distinct rows seen through a 25-row window moving down by one row.
    auto window = [](int top) {
        Frame f = text_frame(80, 25);
        for (int r = 0; r < 25; ++r)
            for (int c = 0; c < 80; ++c) {
                // Both values depend on top + r, so row 0 of window(1) is row 1 of window(0), and
                // a scroll by one row brings 24 of the 25 rows into place. Neighbouring rows
                // differ in every character, so a repaint without scrolling would cost about as
                // much as the first draw.
                f.text.chars[r * 80 + c] = static_cast<uint8_t>('A' + (top + r + c) % 26);
                f.text.attrs[r * 80 + c] = static_cast<uint8_t>(((top + r) * 7 + c / 10) & 0x7F);
            }
        return f;
    };
    t.draw(window(0));
    // The first draw fills the whole screen and serves as the measure for the later ones.
    size_t full = t.last.size();
    for (int top = 1; top <= 10; ++top) {
        Frame f = window(top);
        t.draw(f);
        expect_cells_match(t, f);
        // A scroll leaves one new row of 25 to draw, about 1/25 of a full screen, so a fifth is a
        // generous limit that a repaint would still exceed.
        EXPECT_LT(t.last.size(), full / 5) << top;
    }
    // The terminal shows window(10) at this point, so starting at 9 moves it by a single row, with
    // the new row now coming in at the top.
    for (int top = 9; top >= 5; --top) {  // and back up
        Frame f = window(top);
        t.draw(f);
        expect_cells_match(t, f);
        EXPECT_LT(t.last.size(), full / 5) << top;
    }
}

// The reference reduction: each output pixel the mean of the source area it covers.
std::vector<double> reference_scale(const Frame& f, int w, int h, int channel) {
    // Results stay unrounded, so the caller has to allow for the writer's rounding. The width and
    // height must be above zero.
    std::vector<double> out(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The source span of one output pixel, usually with fractional ends. For 320 columns
            // reduced to 67, pixel 0 covers 0 to 4.776: source columns 0 to 3 count fully and
            // column 4 with weight 0.776.
            double x0 = x * double(f.width) / w, x1 = (x + 1) * double(f.width) / w;
            double y0 = y * double(f.height) / h, y1 = (y + 1) * double(f.height) / h;
            double sum = 0, area = 0;
            // The second condition keeps a span end that rounding pushed just past the frame from
            // reading beyond the pixels.
            for (int sy = int(y0); sy < std::ceil(y1) && sy < f.height; ++sy)
                for (int sx = int(x0); sx < std::ceil(x1) && sx < f.width; ++sx) {
                    // The overlap of the source pixel with the span, width times height, between 0
                    // and 1.
                    double a = (std::min(x1, sx + 1.0) - std::max(x0, double(sx))) *
                               (std::min(y1, sy + 1.0) - std::max(y0, double(sy)));
                    sum += a * ((f.pixels[sy * f.width + sx] >> (16 - 8 * channel)) & 255);
                    area += a;
                }
            out[y * w + x] = sum / area;
        }
    return out;
}

TEST(TerminalScreen, GraphicsAsHalfBlocksDecodeToTheFrameDownscaled) {
    Frame f;
    f.width = 320;
    f.height = 200;
    // Red rises from left to right and green from top to bottom, so a shifted or mirrored picture
    // shows. The blue checkerboard of 8-pixel squares has hard edges, where picking single pixels
    // instead of averaging would give wrong values.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            f.pixels.push_back(static_cast<uint32_t>((x * 255 / 319) << 16 | (y * 255 / 199) << 8 |
                                                     (((x / 8) ^ (y / 8)) & 1) * 255));
    // The first two sizes are limited by their height: 25 rows are 50 half-cells, and 50 * 4 / 3
    // gives 67 columns. The third is limited by its width: 40 columns need 30 half-cells, so 15 of
    // the 40 rows are used.
    for (auto [cols, rows] : {std::pair{80, 25}, {120, 30}, {40, 40}}) {
        SCOPED_TRACE(std::to_string(cols) + "x" + std::to_string(rows));
        Term t(cols, rows);
        t.draw(f);
        // The picture is the cells with an upper half block; 4:3 with square half-cells.
        int x0 = cols, y0 = rows, x1 = -1, y1 = -1;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                if (t.screen.cell(r, c).ch == U'\u2580') {
                    x0 = std::min(x0, c), y0 = std::min(y0, r);
                    x1 = std::max(x1, c), y1 = std::max(y1, r);
                }
        const int w = x1 - x0 + 1, h = (y1 - y0 + 1) * 2;
        // If no half block was found, w is negative here and the test stops before the reduction
        // is asked for an impossible size.
        ASSERT_GT(w, 0);
        EXPECT_NEAR(double(w) / h, 4.0 / 3.0, 0.05);
        // The picture must fill the terminal in at least one direction.
        EXPECT_TRUE(w == cols || h / 2 == rows);
        for (int ch = 0; ch < 3; ++ch) {
            std::vector<double> ref = reference_scale(f, w, h, ch);
            double worst = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    vt::Cell c = t.screen.cell(y0 + y / 2, x0 + x);
                    // A cell carries two pixels: the upper one is the foreground of the half
                    // block, the lower one the background.
                    uint32_t px = (y % 2 == 0) ? c.fg : c.bg;
                    double v = (px >> (16 - 8 * ch)) & 255;
                    worst = std::max(worst, std::abs(v - ref[y * w + x]));
                }
            EXPECT_LE(worst, 1.0) << "channel " << ch;
        }
        t.draw(f);
        EXPECT_EQ(t.last.size(), 0u);
    }
}

// The pixels a block character shows, from its Unicode name (BLOCK_NAMES holds the names of
// Unicode 16's block characters): bit 0 the top left pixel of a 2x4 cell, bit 1 the top right,
// ... bit 7 the bottom right; -1 for a character that draws no such pattern.
int octant_bits_of(char32_t ch) {
    static const std::map<char32_t, std::string> names = [] {
        std::map<char32_t, std::string> m;
        std::ifstream in(BLOCK_NAMES);
        for (std::string l; std::getline(in, l);)
            if (!l.empty() && l[0] != '#')
                m[static_cast<char32_t>(std::stoul(l.substr(0, l.find(';')), nullptr, 16))] =
                    l.substr(l.find(';') + 1);
        return m;
    }();
    // The other characters' shapes on the 2x4 grid, as their names describe them.
    static const std::map<std::string, int> shapes = {
        {"SPACE", 0x00},
        {"FULL BLOCK", 0xFF},
        {"UPPER HALF BLOCK", 0x0F},
        {"LOWER HALF BLOCK", 0xF0},
        {"LEFT HALF BLOCK", 0x55},
        {"RIGHT HALF BLOCK", 0xAA},
        {"UPPER ONE QUARTER BLOCK", 0x03},
        {"LOWER ONE QUARTER BLOCK", 0xC0},
        {"UPPER THREE QUARTERS BLOCK", 0x3F},
        {"LOWER THREE QUARTERS BLOCK", 0xFC},
        {"LEFT HALF UPPER ONE QUARTER BLOCK", 0x01},
        {"RIGHT HALF UPPER ONE QUARTER BLOCK", 0x02},
        {"LEFT HALF LOWER ONE QUARTER BLOCK", 0x40},
        {"RIGHT HALF LOWER ONE QUARTER BLOCK", 0x80},
        {"MIDDLE LEFT ONE QUARTER BLOCK", 0x14},
        {"MIDDLE RIGHT ONE QUARTER BLOCK", 0x28},
        {"QUADRANT UPPER LEFT", 0x05},
        {"QUADRANT UPPER RIGHT", 0x0A},
        {"QUADRANT LOWER LEFT", 0x50},
        {"QUADRANT LOWER RIGHT", 0xA0},
        {"QUADRANT UPPER LEFT AND LOWER RIGHT", 0xA5},
        {"QUADRANT UPPER RIGHT AND LOWER LEFT", 0x5A},
        {"QUADRANT UPPER LEFT AND UPPER RIGHT AND LOWER LEFT", 0x5F},
        {"QUADRANT UPPER LEFT AND UPPER RIGHT AND LOWER RIGHT", 0xAF},
        {"QUADRANT UPPER LEFT AND LOWER LEFT AND LOWER RIGHT", 0xF5},
        {"QUADRANT UPPER RIGHT AND LOWER LEFT AND LOWER RIGHT", 0xFA},
    };
    auto it = names.find(ch);
    if (it == names.end()) return -1;
    const std::string& name = it->second;
    const std::string octant = "BLOCK OCTANT-";
    if (name.rfind(octant, 0) == 0) {  // the numbers of the pixels shown, 1 to 8
        int bits = 0;
        for (char d : name.substr(octant.size())) bits |= 1 << (d - '1');
        return bits;
    }
    auto shape = shapes.find(name);
    return shape == shapes.end() ? -1 : shape->second;
}

int sextant_bits_of(char32_t ch) {
    if (ch == U' ') return 0;
    if (ch == U'\u2588') return 63;
    if (ch == U'\u258C') return 21;
    if (ch == U'\u2590') return 42;
    if (ch < 0x1FB00 || ch > 0x1FB3B) return -1;
    int bits = static_cast<int>(ch - 0x1FB00) + 1;
    if (bits >= 21) ++bits;
    if (bits >= 42) ++bits;
    return bits;
}

// Sextants (2x3 pixels a cell) and octants (2x4), two colours a cell. A picture with two
// colours in each cell's pixels, every pattern among them, comes back exactly, the cells'
// characters read as their pixel patterns.
TEST(TerminalScreen, GraphicsAsSextantsAndOctantsDecodeToTheFrame) {
    struct Case {
        Graphics graphics;
        int sub_h;
        int (*bits_of)(char32_t);
    } cases[] = {{Graphics::Sextants, 3, sextant_bits_of}, {Graphics::Octants, 4, octant_bits_of}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.sub_h);
        const int n = 2 * k.sub_h;
        Term t(80, 25, Colors::True, k.graphics);
        const pc::term::CellRect rect = pc::term::picture_rect(80, 25, 0, 0);
        Frame f;
        f.width = rect.w * 2;
        f.height = rect.h * k.sub_h;
        f.pixels.resize(static_cast<size_t>(f.width) * f.height);
        auto at = [&](int r, int c, int i) -> uint32_t& {
            return f.pixels[static_cast<size_t>(k.sub_h * r + i / 2) * f.width + 2 * c + i % 2];
        };
        uint32_t seed = 12345;
        auto rnd = [&] { return seed = seed * 1103515245 + 12345, seed >> 8; };
        for (int r = 0; r < rect.h; ++r)
            for (int c = 0; c < rect.w; ++c) {
                const uint32_t a = rnd() & 0xFFFFFF, b = rnd() & 0xFFFFFF;
                const int pattern = (r * rect.w + c) % (1 << n);  // every pattern, none and all
                for (int i = 0; i < n; ++i) at(r, c, i) = (pattern >> i) & 1 ? a : b;
            }
        t.draw(f);
        int bad = 0;
        for (int r = 0; r < rect.h; ++r)
            for (int c = 0; c < rect.w; ++c) {
                const vt::Cell cell = t.screen.cell(rect.y + r, rect.x + c);
                const int bits = k.bits_of(cell.ch);
                for (int i = 0; i < n; ++i) {
                    const uint32_t got = bits >= 0 && ((bits >> i) & 1) ? cell.fg : cell.bg;
                    if ((bits < 0 || got != at(r, c, i)) && ++bad < 5)
                        ADD_FAILURE() << "cell " << r << "," << c << " U+" << std::hex
                                      << static_cast<uint32_t>(cell.ch) << " pixel " << i;
                }
            }
        EXPECT_EQ(bad, 0);
        t.draw(f);
        EXPECT_EQ(t.last.size(), 0u);
    }
}

// A graphics frame's text layer in cells: as characters where its text is too small to be
// read as pixels, a blank cell kept between a label and the text after it, a second text on the
// same row moved to a free row beside it, one with no free row replacing the earlier one whole;
// the text's own pixels never show as blocks. A terminal large enough shows the pixels only.
TEST(TerminalScreen, TextLayerAsCharactersWhereItIsTooSmall) {
    Frame f;
    f.width = 320;
    f.height = 200;
    f.pixels.assign(320 * 200, 0x000080);
    auto text = [&](int x, int y, int w, const char* s) {
        for (int yy = y; yy < y + 8; ++yy)
            for (int xx = x; xx < x + w; ++xx)
                if ((xx + yy) % 3 == 0) f.pixels[static_cast<size_t>(yy) * 320 + xx] = 0xFFFF55;
        f.text_runs.push_back(pc::TextRun{x, y, w, 8, 0xFFFF55, 0x000080, s});
    };
    // 67 cells for 320 pixels from column 6, 8 pixels a row: the texts start in column 7.
    text(5, 13, 29, "Handle:");     // row 2
    text(39, 13, 34, "Lindorm");    // 5 pixels after it
    text(5, 93, 30, "Age:");        // row 12
    text(5, 95, 30, "Abbrev:");     // row 12 too: to 13
    text(5, 116, 50, "Location:");  // row 15
    text(5, 108, 50, "Software:");  // row 14
    text(5, 124, 50, "Bauds:");     // row 16
    text(5, 118, 20, "Megs:");      // row 15, 14 and 16 taken: replaces Location: on 15
    for (Graphics g : {Graphics::Blocks, Graphics::Octants}) {
        SCOPED_TRACE(static_cast<int>(g));
        Term t(80, 25, Colors::True, g);
        t.draw(f);
        auto row = [&](int r, size_t n) { return t.screen.row_ascii(r).substr(7, n); };
        EXPECT_EQ(row(2, 15), "Handle: Lindorm");
        EXPECT_EQ(t.screen.cell(2, 7).fg, 0xFFFF55u);
        EXPECT_EQ(t.screen.cell(2, 7).bg, 0x000080u);
        EXPECT_EQ(row(12, 4), "Age:");
        EXPECT_EQ(row(13, 7), "Abbrev:");
        EXPECT_EQ(row(14, 9), "Software:");
        EXPECT_EQ(row(15, 9), "Megs:    ");
        EXPECT_EQ(row(16, 6), "Bauds:");
        // Nothing of the text's pixels in the cells around it: the picture's plain blue.
        for (int r : {1, 3})
            for (int c = 7; c < 20; ++c) {
                const vt::Cell cell = t.screen.cell(r, c);
                EXPECT_EQ(cell.bg, 0x000080u) << r << "," << c;
                if (cell.ch != U' ' && cell.ch != U'\u2588') {
                    EXPECT_EQ(cell.fg, 0x000080u);
                }
            }
    }
    // 100 rows of half blocks: 8 pixels a text, shown as pixels.
    Term big(270, 100);
    big.draw(f);
    for (int r = 0; r < 100; ++r)
        EXPECT_EQ(big.screen.row_ascii(r).find("Handle"), std::string::npos) << r;
}

TEST(TerminalScreen, CellGraphicsByTheTerminalsVersion) {
    struct Case {
        const char* xtversion;
        const char* term;
        const char* vte_version;
        Graphics want;
    } cases[] = {
        {"foot(1.20.2)", "foot", "", Graphics::Octants},
        {"foot(1.16.2)", "foot", "", Graphics::Sextants},
        {"foot(1.2)", "foot", "", Graphics::Sextants},
        {"ghostty 1.2.0", "xterm-ghostty", "", Graphics::Octants},
        {"ghostty 1.1.3", "xterm-ghostty", "", Graphics::Sextants},
        {"ghostty 10.0", "xterm-ghostty", "", Graphics::Octants},
        {"kitty(0.40.1)", "xterm-kitty", "", Graphics::Octants},
        {"kitty(0.39.1)", "xterm-kitty", "", Graphics::Sextants},
        {"WezTerm 20240203-110809-5046fc22", "xterm-256color", "", Graphics::Sextants},
        {"tmux 3.4", "tmux-256color", "7800", Graphics::Blocks},
        {"XTerm(390)", "xterm", "", Graphics::Blocks},
        {"footclient(1.20)", "foot", "", Graphics::Blocks},
        {"", "xterm-256color", "", Graphics::Blocks},
        // VTE terminals do not answer: their variable tells, but not through a multiplexer.
        {"", "xterm-256color", "7802", Graphics::Octants},
        {"", "xterm-256color", "7600", Graphics::Blocks},
        {"", "screen-256color", "7802", Graphics::Blocks},
        {"", "tmux-256color", "7802", Graphics::Blocks},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pc::term::cell_graphics_for(c.xtversion, c.term, c.vte_version), c.want)
            << c.xtversion << " " << c.term << " " << c.vte_version;
}

TEST(TerminalScreen, ImagesForKittyAndSixel) {
    Frame f;
    f.width = 320;
    f.height = 200;
    // One white pixel on a plain ground gives exactly two colours, which keeps the sixel palette
    // below predictable.
    f.pixels.assign(320 * 200, 0x336699);
    f.pixels[0] = 0xFFFFFF;
    {
        ScreenWriter w;
        w.configure(Colors::True, Graphics::Kitty);
        w.resize(80, 25, 10, 20);
        std::string out;
        w.draw(f, &out);
        // The image is sent at its own 320 x 200 and the terminal scales it to the cells named. 25
        // rows of 20 pixels are 500 high, 4:3 makes that 667 wide, and at 10 pixels a cell this is
        // 67 columns.
        EXPECT_NE(out.find("\x1b_Ga=T,f=24,o=z,i=1,p=1,q=2,C=1,s=320,v=200,c=67,r=25,m=0;"),
                  std::string::npos);
        std::string again;
        w.draw(f, &again);
        EXPECT_TRUE(again.empty());
        // Back to text: the image is removed.
        std::string text;
        w.draw(text_frame(80, 25), &text);
        // rfind from position 0 tests for a prefix: the removal has to come before any text.
        EXPECT_EQ(text.rfind("\x1b_Ga=d,d=A,q=2\x1b\\", 0), 0u);
    }
    {
        ScreenWriter w;
        w.configure(Colors::True, Graphics::Sixel);
        w.resize(80, 25, 10, 20);
        std::string out;
        // Sixel palettes count in percent, so 336699h, which is 51, 102 and 153 of 255, becomes
        // 20;40;60. White comes first because it is the top-left pixel.
        w.draw(f, &out);
        // 24 rows kept for the picture (the last row stays free): 64 x 24 cells of 10 x 20.
        ASSERT_NE(out.find("\x1bP0;1;0q\"1;1;640;480#0;2;100;100;100#1;2;20;40;60"),
                  std::string::npos);
        EXPECT_EQ(out.substr(out.size() - 2), "\x1b\\");
        // The last band is closed with a '-' as well, hence 80 and not 79.
        EXPECT_EQ(std::count(out.begin(), out.end(), '-'), 80);  // 480 rows in bands of 6
    }
}

// ---- keys -----------------------------------------------------------------------------------

std::string events(const std::vector<HostEvent>& ev) {
    std::string s;
    for (const HostEvent& e : ev) {
        if (!s.empty()) s += ' ';
        if (e.kind == HostEvent::Kind::Quit) {
            s += "quit";
            continue;
        }
        // '+' a press, '*' a repeat, '-' a release, '~' a release once the program has seen it.
        char buf[8];
        std::snprintf(buf, sizeof buf, "%c%s%02X",
                      e.down ? (e.repeat ? '*' : '+') : (e.after_seen ? '~' : '-'),
                      e.extended ? "E" : "", e.scancode);
        s += buf;
    }
    return s;
}

TEST(TerminalKeys, SequencesBecomeScanCodes) {
    struct Case {
        const char* bytes;
        bool kitty;
        const char* want;
    } cases[] = {
        {"a", false, "+1E ~1E"},
        {"A", false, "+2A +1E ~1E ~2A"},
        {"\x01", false, "+1D +1E ~1E ~1D"},
        {"\x1bx", false, "+38 +2D ~2D ~38"},
        {"\x1b\x01", false, "+1D +38 +1E ~1E ~38 ~1D"},
        {"\r", false, "+1C ~1C"},
        {"\x7f", false, "+0E ~0E"},
        {"\x1b[Z", false, "+2A +0F ~0F ~2A"},
        {"\x1b[A\x1b[B\x1b[C\x1b[D", false, "+E48 ~E48 +E50 ~E50 +E4D ~E4D +E4B ~E4B"},
        {"\x1bOA\x1bOH\x1bOF", false, "+E48 ~E48 +E47 ~E47 +E4F ~E4F"},
        {"\x1b[1~\x1b[2~\x1b[3~\x1b[4~\x1b[5~\x1b[6~", false,
         "+E47 ~E47 +E52 ~E52 +E53 ~E53 +E4F ~E4F +E49 ~E49 +E51 ~E51"},
        {"\x1bOP\x1bOQ\x1bOR\x1bOS", false, "+3B ~3B +3C ~3C +3D ~3D +3E ~3E"},
        {"\x1b[15~\x1b[17~\x1b[21~\x1b[23~\x1b[24~", false,
         "+3F ~3F +40 ~40 +44 ~44 +57 ~57 +58 ~58"},
        {"\x1b[[A\x1b[11~", false, "+3B ~3B +3B ~3B"},  // Linux console, rxvt
        {"\x1b[1;5D", false, "+1D +E4B ~E4B ~1D"},
        {"\x1b[1;2P", false, "+2A +3B ~3B ~2A"},
        {"\x1b[5;3~", false, "+38 +E49 ~E49 ~38"},
        {"\x1b[1;6A", false, "+1D +2A +E48 ~E48 ~2A ~1D"},
        {"\x1bOp\x1bOy\x1bOk\x1bOm\x1bOj\x1bOo\x1bOn\x1bOM", false,
         "+52 ~52 +49 ~49 +4E ~4E +4A ~4A +37 ~37 +E35 ~E35 +53 ~53 +E1C ~E1C"},
        {"\x03", false, "+1D +2E ~2E ~1D"},
        {"\x1b[6;10;20t\x1b[?1;2c\x1b[?2026;2$y\x1b_Gi=31;OK\x1b\\b", false, "+30 ~30"},
        // The kitty keyboard protocol: presses, repeats (dropped) and releases.
        {"\x1b[97u\x1b[97;1:2u\x1b[97;1:3u", true, "+1E -1E"},
        {"\x1b[57441;2u\x1b[97;2u\x1b[97;2:3u\x1b[57441;1:3u", true, "+2A +1E -1E -2A"},
        {"\x1b[1;1A\x1b[1;1:3A\x1b[3;1~\x1b[3;1:3~\x1b[1;1:3P", true, "+E48 -E48 +E53 -E53 -3B"},
        {"\x1b[27u\x1b[13u\x1b[57414u\x1b[57399u\x1b[57449u", true, "+01 +1C +E1C +52 +E38"},
        {"\x1b[57442;5u\x1b[99;5u\x1b[99;5:3u\x1b[57442;1:3u", true, "+1D +2E -2E -1D"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        pc::term::KeyDecoder d;
        d.set_kitty(c.kitty);
        std::vector<HostEvent> ev;
        d.feed(c.bytes, ev);
        d.flush(ev);
        d.tick(INT64_MAX, ev);
        EXPECT_EQ(events(ev), c.want);
    }
}

// Without the kitty protocol a held key arrives again and again at the terminal's repeat rate:
// from its second quick arrival it is held, each arrival after that is a repeat, and it is let
// go when the repeats stop or another key comes.
TEST(TerminalKeys, KeysTheTerminalRepeatsAreHeld) {
    constexpr int64_t ms = 1'000'000;
    struct Arrival {
        int64_t at_ms;
        const char* bytes;  // nullptr: only the clock moves
    };
    struct Case {
        const char* name;
        std::vector<Arrival> arrivals;
        const char* want;
    } cases[] = {
        {"taps far apart", {{0, "\x1b[B"}, {300, "\x1b[B"}}, "+E50 ~E50 +E50 ~E50"},
        {"held: 500 ms delay, then every 40 ms",
         {{0, "\x1b[B"},
          {500, "\x1b[B"},
          {540, "\x1b[B"},
          {580, "\x1b[B"},
          {620, "\x1b[B"},
          {660, nullptr},
          {700, nullptr}},
         "+E50 ~E50 +E50 ~E50 +E50 *E50 *E50 ~E50"},
        {"another key ends the hold",
         {{0, "\x1b[B"}, {40, "\x1b[B"}, {80, "\x1b[1;5A"}},
         "+E50 ~E50 +E50 ~E50 +1D +E48 ~E48 ~1D"},
        {"the same key with other modifiers is another key",
         {{0, "a"}, {30, "A"}, {60, "A"}, {200, nullptr}},
         "+1E ~1E +2A +1E ~1E ~2A +2A +1E ~1E ~2A"},
        {"a pasted double letter types twice", {{0, "ll"}, {100, nullptr}}, "+26 ~26 +26 ~26"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pc::term::KeyDecoder d;
        std::vector<HostEvent> ev;
        for (const Arrival& a : c.arrivals) {
            if (a.bytes)
                d.feed(a.bytes, ev, a.at_ms * ms);
            else
                d.tick(a.at_ms * ms, ev);
        }
        EXPECT_EQ(events(ev), c.want);
        EXPECT_EQ(d.next_release_ns(), INT64_MAX);
    }
}

// A terminal on a clock of its own: what it sends arrives in reads at given times and goes
// through the key decoder, as the terminal host does.
class TypingHost : public pc::Host {
  public:
    struct Read {
        int64_t at_ns;
        std::string bytes;
    };
    explicit TypingHost(std::vector<Read> reads) : reads_(std::move(reads)) {}
    bool realtime() const override { return true; }
    int64_t now_ns() override { return now_; }
    void poll(std::vector<HostEvent>& out) override {
        for (; next_ < reads_.size() && reads_[next_].at_ns <= now_; ++next_)
            dec_.feed(reads_[next_].bytes, out, now_);
        dec_.tick(now_, out);
    }
    void wait(int64_t timeout_ns, std::vector<HostEvent>& out) override {
        int64_t until = now_ + std::max<int64_t>(timeout_ns, 0);
        if (next_ < reads_.size()) until = std::min(until, reads_[next_].at_ns);
        now_ = std::max(now_, std::min(until, dec_.next_release_ns()));
        poll(out);
    }
    void present(const Frame&) override {}

  private:
    std::vector<Read> reads_;
    size_t next_ = 0;
    pc::term::KeyDecoder dec_;
    int64_t now_ = 0;
};

bool g_down[256];
void flags_isr() {  // a program's own keyboard handler: which keys are down
    static bool e0 = false;
    const uint8_t b = inp(0x60);
    if (b == 0xE0) {
        e0 = true;
    } else {
        g_down[(b & 0x7F) | (e0 ? 0x80 : 0)] = !(b & 0x80);
        e0 = false;
    }
    outp(0x20, 0x20);
}

// However the keys come (two in one read, one again while it is still down, a paste), a program
// that looks at its key flags once a frame sees each go down, and one that reads the BIOS sees
// each character: none is lost, none is doubled.
TEST(TerminalKeys, EveryKeyTypedReachesTheProgram) {
    constexpr int64_t ms = 1'000'000;
    struct Case {
        const char* name;
        std::vector<TypingHost::Read> reads;
        const char* want;  // the keys seen go down, in order (scan codes; E0h keys with E)
    } cases[] = {
        {"a double letter in one read", {{100 * ms, "ll"}}, "26 26"},
        {"two keys in one read", {{100 * ms, "\x1b[B\x1b[6~"}}, "E50 E51"},
        {"a key again before its release", {{100 * ms, "\x1b[B"}, {102 * ms, "\x1b[B"}}, "E50 E50"},
        {"the keypad after the keypad", {{100 * ms, "\x1bOj"}, {101 * ms, "\x1bOM"}}, "37 E1C"},
        {"Ctrl+C, then d",
         {{100 * ms,
           "\x03"
           "d"}},
         "1D 2E 20"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pc::MachineConfig cfg;
        cfg.display = "headless";
        cfg.print_screen_at_exit = false;
        pc::Machine m(cfg, std::make_unique<TypingHost>(c.reads));
        std::fill(std::begin(g_down), std::end(g_down), false);
        setvect(9, flags_isr);
        bool was[256] = {};
        std::string seen;
        for (int frame = 0; frame < 60; ++frame) {
            m.wait_frame(pc::WaitKind::Timed);
            for (int k = 0; k < 256; ++k) {
                if (g_down[k] && !was[k]) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "%s%s%02X", seen.empty() ? "" : " ",
                                  k & 0x80 ? "E" : "", k & 0x7F);
                    seen += buf;
                }
                was[k] = g_down[k];
            }
        }
        EXPECT_EQ(seen, c.want);
    }
    // Pasted text, more than the BIOS buffer holds, read by a program that takes what has come
    // once a frame.
    const std::string text = "the quick brown fox jumps";
    pc::MachineConfig cfg;
    cfg.display = "headless";
    cfg.print_screen_at_exit = false;
    pc::Machine m(cfg, std::make_unique<TypingHost>(std::vector<TypingHost::Read>{{0, text}}));
    std::string got;
    for (int frame = 0; frame < 200; ++frame) {
        while (bioskey(1)) got += static_cast<char>(bioskey(0) & 0xFF);
        m.wait_frame(pc::WaitKind::Timed);
    }
    EXPECT_EQ(got, text);
    // A key the terminal repeats, let go while the program is blocked waiting for the next key:
    // it comes up then, and the keyboard does not repeat it on its own meanwhile.
    pc::Machine blocked(cfg, std::make_unique<TypingHost>(std::vector<TypingHost::Read>{
                                 {0, "l"}, {30 * ms, "l"}, {60 * ms, "l"}, {2000 * ms, "x"}}));
    got.clear();
    while (got.size() < 8 && got.find('x') == std::string::npos)
        got += static_cast<char>(bioskey(0) & 0xFF);
    EXPECT_EQ(got, "lllx");
}

TEST(TerminalKeys, SequencesSplitAcrossReadsAndALoneEsc) {
    pc::term::KeyDecoder d;
    std::vector<HostEvent> ev;
    d.feed("\x1b", ev);
    EXPECT_TRUE(ev.empty());
    EXPECT_TRUE(d.pending());
    d.feed("[1;", ev);
    EXPECT_TRUE(ev.empty());
    d.feed("5C\x1b", ev);
    EXPECT_EQ(events(ev), "+1D +E4D ~E4D ~1D");
    ev.clear();
    d.flush(ev);  // nothing came after the Esc: the Esc key
    EXPECT_EQ(events(ev), "+01 ~01");
    // The replies to the start-up queries.
    d.feed("\x1b[?62;4;22c\x1b[?2026;1$y\x1b[6;17;9t\x1b[?31u\x1bP1$r0;38:2:1:2:3m\x1b\\", ev);
    EXPECT_TRUE(d.replies.device_attributes);
    EXPECT_TRUE(d.replies.sixel);
    EXPECT_TRUE(d.replies.synchronized_output);
    EXPECT_EQ(d.replies.cell_width, 9);
    EXPECT_EQ(d.replies.cell_height, 17);
    EXPECT_EQ(d.replies.kitty_keyboard, 31);
    EXPECT_TRUE(d.replies.direct_color);
    // A terminal that rounds the pen to its palette has no direct colour.
    pc::term::KeyDecoder e;
    ev.clear();
    e.feed("\x1bP1$r0;38;5;16m\x1b\\\x1bP0$r\x1b\\", ev);
    EXPECT_FALSE(e.replies.direct_color);
    EXPECT_TRUE(ev.empty());
}

// ---- the demo program in a pseudo-terminal ---------------------------------------------------

std::vector<std::string> term_env(std::vector<std::string> more = {}) {
    std::vector<std::string> env = {"PC_DISPLAY=terminal", "TERM=xterm-256color",
                                    "COLORTERM=truecolor"};
    env.insert(env.end(), more.begin(), more.end());
    return env;
}

// The demo's "N keys" counter (bottom row).
int key_count(const vt::Screen& s) {
    // The number starts in column 2, and atoi stops at the blank after it. A row without a number
    // there counts as 0.
    return std::atoi(s.row_ascii(s.rows() - 1).c_str() + 2);
}

TEST(TerminalDemo, KeysTypedAsSequencesReachTheProgram) {
    // What INT 16h 00h returns for each sequence (scan code : character).
    struct Case {
        const char* bytes;
        const char* bios;
    } cases[] = {
        {"a", "1E:61"},         {"A", "1E:41"},         {"!", "02:21"},
        {"\x01", "1E:01"},      {"\x18", "2D:18"},      {"\x03", "2E:03"},
        {"\x1bx", "2D:00"},     {"\r", "1C:0D"},        {"\t", "0F:09"},
        {"\x7f", "0E:08"},      {"\x1b[Z", "0F:00"},    {"\x1b[A", "48:00"},
        {"\x1b[B", "50:00"},    {"\x1b[C", "4D:00"},    {"\x1b[D", "4B:00"},
        {"\x1bOA", "48:00"},    {"\x1b[H", "47:00"},    {"\x1b[F", "4F:00"},
        {"\x1b[1~", "47:00"},   {"\x1b[4~", "4F:00"},   {"\x1b[5~", "49:00"},
        {"\x1b[6~", "51:00"},   {"\x1b[2~", "52:00"},   {"\x1b[3~", "53:00"},
        {"\x1bOP", "3B:00"},    {"\x1bOS", "3E:00"},    {"\x1b[15~", "3F:00"},
        {"\x1b[21~", "44:00"},  {"\x1b[1;2P", "54:00"}, {"\x1b[1;5P", "5E:00"},
        {"\x1b[1;3P", "68:00"}, {"\x1b[1;5D", "73:00"}, {"\x1b[1;5C", "74:00"},
        {"\x1b[5;5~", "84:00"}, {"\x1bOk", "4E:2B"},    {"\x1bOm", "4A:2D"},
        {"\x1bOj", "37:2A"},    {"\x1bOM", "1C:0D"},    {"\x1bOo", "35:2F"},
    };
    vt::Pty pty(80, 25);
    ASSERT_TRUE(pty.start({PCDEMO_EXE}, "/", term_env()));
    ASSERT_TRUE(pty.wait_for([&] { return pty.screen.row_ascii(24).find("0 keys") == 2; }, 10000));
    // Waiting for a key, with the cursor blinking on the machine's screen: nothing is sent.
    pty.pump(200);
    const size_t idle = pty.output().size();
    pty.pump(600);
    EXPECT_EQ(pty.output().size(), idle);
    int count = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        pty.type(c.bytes);
        ASSERT_TRUE(pty.wait_for([&] { return key_count(pty.screen) == count + 1; }, 5000));
        ++count;
        std::string echo = pty.screen.row_ascii(22);
        echo.erase(echo.find_last_not_of(' ') + 1);
        EXPECT_EQ(echo.substr(echo.size() - 5), c.bios);
    }
    pty.type("\x1b");
    EXPECT_EQ(pty.finish(), 0);
}

// How the program ends, and what the terminal is like afterwards.
TEST(TerminalDemo, EveryWayOutGivesTheTerminalBack) {
    // A script that is a file but no script: refused once the terminal is taken.
    testkit::Scratch dir;
    const std::string bad_script = "PC_SCRIPT=" + dir.write("bad.pcs", "bogus\n").string();
    struct Case {
        const char* name;
        bool kitty;
        std::vector<std::string> env;
        const char* type;  // typed once the screen is up
        int signal;
    } cases[] = {
        {"Esc", false, {}, "\x1b", 0},
        {"Esc, kitty keyboard", true, {}, "\x1b[27u\x1b[27;1:3u", 0},
        {"a bad script", false, {bad_script}, nullptr, 0},
        {"SIGINT", false, {}, nullptr, SIGINT},
        {"SIGTERM", true, {}, nullptr, SIGTERM},
        {"SIGHUP", false, {}, nullptr, SIGHUP},
        {"SIGQUIT", false, {}, nullptr, SIGQUIT},
        {"crash", false, {}, nullptr, SIGSEGV},
        {"abort", false, {}, nullptr, SIGABRT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vt::Pty pty(80, 25);
        pty.kitty_keyboard = c.kitty;
        ASSERT_TRUE(pty.start({PCDEMO_EXE}, "/", term_env(c.env)));
        if (c.type || c.signal) {
            ASSERT_TRUE(
                pty.wait_for([&] { return pty.screen.row_ascii(24).find("0 keys") == 2; }, 10000));
            EXPECT_TRUE(pty.screen.altscreen);
            if (c.type) pty.type(c.type);
            if (c.signal) pty.signal(c.signal);
        }
        int status = pty.finish();
        if (c.signal) {
            EXPECT_NE(status, 0);
        } else if (c.env.empty()) {
            EXPECT_EQ(status, 0);
        } else {
            EXPECT_EQ(status, 2);
        }
        const termios a = pty.initial_modes(), b = pty.modes();
        EXPECT_EQ(a.c_lflag & (ECHO | ICANON | ISIG | IEXTEN),
                  b.c_lflag & (ECHO | ICANON | ISIG | IEXTEN));
        EXPECT_EQ(a.c_iflag & (ICRNL | IXON), b.c_iflag & (ICRNL | IXON));
        EXPECT_EQ(a.c_oflag & OPOST, b.c_oflag & OPOST);
        EXPECT_FALSE(pty.screen.altscreen);
        EXPECT_TRUE(pty.screen.cursor_visible);
        EXPECT_TRUE(pty.screen.pen_default());
        const std::string& out = pty.output();
        size_t entered = out.rfind("\x1b[?1049h"), left = out.rfind("\x1b[?1049l");
        EXPECT_NE(left, std::string::npos);
        if (entered != std::string::npos) {
            EXPECT_GT(left, entered);
        }
        EXPECT_GT(out.rfind("\x1b[?7h"), out.rfind("\x1b[?7l"));
        if (c.kitty) {
            size_t push = out.rfind("\x1b[>11u");
            ASSERT_NE(push, std::string::npos);
            EXPECT_GT(out.rfind("\x1b[<u"), push);
        } else {
            EXPECT_EQ(out.find("\x1b[>11u"), std::string::npos);
        }
        if (!c.env.empty()) {
            // The message comes after the screen is given back, on the main screen.
            EXPECT_GT(out.find("PC_SCRIPT"), left);
        }
    }
}

// Without PC_DISPLAY and without a display server, a terminal on standard input and output is
// where the program shows; not being in one with PC_DISPLAY=terminal is an error, as is a bad
// PC_TERM_GRAPHICS.
TEST(TerminalDemo, TheTerminalIsTheDefaultWithoutADisplay) {
    vt::Pty pty(80, 25);
    ASSERT_TRUE(pty.start({PCDEMO_EXE}, "/",
                          {"PC_DISPLAY", "DISPLAY", "WAYLAND_DISPLAY", "TERM=xterm-256color",
                           "COLORTERM=truecolor"}));
    ASSERT_TRUE(pty.wait_for([&] { return pty.screen.row_ascii(24).find("0 keys") == 2; }, 10000));
    EXPECT_TRUE(pty.screen.altscreen);
    pty.type("\x1b");
    EXPECT_EQ(pty.finish(), 0);

    struct Case {
        const char* env;
        const char* message;
    } cases[] = {
        {"PC_DISPLAY=terminal",
         "PC_DISPLAY=terminal: standard input and output are not a terminal"},
        {"PC_DISPLAY=terminal PC_TERM_GRAPHICS=ascii",
         "PC_TERM_GRAPHICS=ascii: expected kitty, sixel, octants, sextants or blocks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.env);
        const testkit::ExeRun r = testkit::RunExe(PCDEMO_EXE, "", testkit::Words(c.env));
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.substr(0, r.err.find('\n')).find(c.message), std::string::npos) << r.err;
    }
}

// Job control: Ctrl+Z gives the terminal back as it was found and stops the job; `fg` brings
// it back raw, on the alternate screen, redrawn whole and taking keys. A SIGSTOP, which cannot
// be caught, is undone at the SIGCONT: the modes the shell set meanwhile are taken back.
TEST(TerminalDemo, StoppedJobComesBack) {
    auto raw = [](const termios& t) { return !(t.c_lflag & (ECHO | ICANON)); };
    auto demo_up = [](vt::Pty& pty, int keys) {
        return pty.wait_for(
            [&] {
                return pty.screen.altscreen &&
                       pty.screen.row_ascii(1).find("PCDEMO") != std::string::npos &&
                       key_count(pty.screen) == keys;
            },
            10000);
    };
    auto any_row = [](const vt::Screen& s, const char* text) {
        for (int r = 0; r < s.rows(); ++r)
            if (s.row_ascii(r).find(text) != std::string::npos) return true;
        return false;
    };
    {
        SCOPED_TRACE("Ctrl+Z, then fg, in a shell with job control");
        vt::Pty pty(80, 25);
        ASSERT_TRUE(pty.start({"/bin/bash", "--norc", "--noprofile", "-i"}, "/",
                              term_env({"PS1=$ ", "HISTFILE=/dev/null"})));
        ASSERT_TRUE(pty.wait_for([&] { return any_row(pty.screen, "$"); }, 10000));
        pty.type(std::string("'") + PCDEMO_EXE + "'\r");
        ASSERT_TRUE(demo_up(pty, 0));
        EXPECT_TRUE(raw(pty.modes()));
        pty.type("\x1a");
        ASSERT_TRUE(pty.wait_for([&] { return any_row(pty.screen, "Stopped"); }, 10000));
        // Given back before the shell took over (which then sets its own modes).
        EXPECT_FALSE(pty.screen.altscreen);
        EXPECT_TRUE(pty.screen.cursor_visible);
        EXPECT_TRUE(pty.screen.pen_default());
        const std::string& out = pty.output();
        EXPECT_LT(out.rfind("\x1b[?1049l"), out.find("Stopped"));
        // fg: redrawn whole (the demo's frame did not change), keys reach it.
        pty.type("fg\r");
        ASSERT_TRUE(demo_up(pty, 0));
        EXPECT_TRUE(raw(pty.modes()));
        pty.type("a");
        ASSERT_TRUE(demo_up(pty, 1));
        pty.type("\x1b");
        ASSERT_TRUE(pty.wait_for([&] { return !pty.screen.altscreen; }, 10000));
        pty.type("echo \"ended $?\"\r");
        ASSERT_TRUE(pty.wait_for([&] { return any_row(pty.screen, "ended 0"); }, 10000));
        pty.type("exit\r");
        EXPECT_EQ(pty.finish(), 0);
    }
    {
        SCOPED_TRACE("SIGSTOP, the shell's modes, SIGCONT");
        vt::Pty pty(80, 25);
        ASSERT_TRUE(pty.start({PCDEMO_EXE}, "/", term_env()));
        ASSERT_TRUE(demo_up(pty, 0));
        pty.signal(SIGSTOP);
        pty.pump(200);
        pty.set_modes(pty.initial_modes());
        pty.screen.feed("\x1b[?1049l\x1b[2J$ ");  // the shell's screen
        pty.signal(SIGCONT);
        ASSERT_TRUE(demo_up(pty, 0));
        EXPECT_TRUE(raw(pty.modes()));
        pty.type("b");
        ASSERT_TRUE(demo_up(pty, 1));
        pty.type("\x1b");
        EXPECT_EQ(pty.finish(), 0);
        EXPECT_FALSE(pty.screen.altscreen);
        EXPECT_FALSE(raw(pty.modes()));
    }
}

// The graphics the demo's mode 13h picture is drawn in, told by the characters of its cells.
TEST(TerminalDemo, CellGraphicsDetectedFromTheTerminalsAnswer) {
    struct Case {
        const char* version;   // the answer to XTVERSION ("": none)
        const char* graphics;  // PC_TERM_GRAPHICS
        const char* vte;       // VTE_VERSION
        const char* want;
    } cases[] = {
        {"foot(1.20.2)", nullptr, nullptr, "octants"},
        {"foot(1.16.2)", nullptr, nullptr, "sextants"},
        {"tmux 3.4", nullptr, "7802", "blocks"},
        {"", nullptr, nullptr, "blocks"},
        {"", nullptr, "7802", "octants"},
        {"foot(1.20.2)", "blocks", nullptr, "blocks"},
        {"", "octants", nullptr, "octants"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " " + (c.graphics ? c.graphics : "") + " " +
                     (c.vte ? c.vte : ""));
        vt::Pty pty(80, 25);
        pty.version = c.version;
        std::vector<std::string> env = {"TERM=xterm-256color"};
        env.push_back(c.graphics ? std::string("PC_TERM_GRAPHICS=") + c.graphics
                                 : std::string("PC_TERM_GRAPHICS"));
        env.push_back(c.vte ? std::string("VTE_VERSION=") + c.vte : std::string("VTE_VERSION"));
        ASSERT_TRUE(pty.start({PCDEMO_EXE}, "/", term_env(env)));
        ASSERT_TRUE(
            pty.wait_for([&] { return pty.screen.row_ascii(24).find("0 keys") == 2; }, 10000));
        pty.type("2");
        auto kind = [&] {
            int octants = 0, sextants = 0, halves = 0;
            for (int r = 0; r < 25; ++r)
                for (int col = 0; col < 80; ++col) {
                    const char32_t ch = pty.screen.cell(r, col).ch;
                    octants += ch >= 0x1CD00 && ch <= 0x1CDE5;
                    sextants += ch >= 0x1FB00 && ch <= 0x1FB3B;
                    halves += ch == U'\u2580';
                }
            return octants ? "octants" : sextants ? "sextants" : halves > 1000 ? "blocks" : "";
        };
        ASSERT_TRUE(pty.wait_for([&] { return *kind() != 0; }, 5000));
        EXPECT_STREQ(kind(), c.want);
        pty.type("\x1b");
        EXPECT_EQ(pty.finish(), 0);
    }
}

TEST(TerminalDemo, ResizedTerminalIsRedrawn) {
    vt::Pty pty(80, 25);
    ASSERT_TRUE(pty.start({PCDEMO_EXE}, "/", term_env()));
    ASSERT_TRUE(pty.wait_for([&] { return pty.screen.row_ascii(24).find("0 keys") == 2; }, 10000));
    std::vector<std::string> before;
    for (int r = 0; r < 25; ++r) before.push_back(pty.screen.row_ascii(r));
    pty.resize(60, 20);
    ASSERT_TRUE(pty.wait_for(
        [&] { return pty.screen.row_ascii(19).find("terminal 60x20 is smaller than 80x25") == 0; },
        5000));
    for (int r = 0; r < 19; ++r) EXPECT_EQ(pty.screen.row_ascii(r), before[r].substr(0, 60));
    EXPECT_EQ(pty.screen.title, "terminal 60x20 is smaller than 80x25: showing the top-left part");
    // A few seconds later the last row is the screen's again; the title keeps the note.
    ASSERT_TRUE(
        pty.wait_for([&] { return pty.screen.row_ascii(19) == before[19].substr(0, 60); }, 8000));
    EXPECT_EQ(pty.screen.title, "terminal 60x20 is smaller than 80x25: showing the top-left part");
    pty.resize(90, 30);  // in the middle
    ASSERT_TRUE(pty.wait_for([&] { return pty.screen.row_ascii(26).find("0 keys") == 7; }, 5000));
    for (int r = 0; r < 25; ++r) EXPECT_EQ(pty.screen.row_ascii(r + 2).substr(5, 80), before[r]);
    EXPECT_EQ(pty.screen.row_ascii(29), std::string(90, ' '));
    EXPECT_EQ(pty.screen.row_ascii(1), std::string(90, ' '));
    pty.resize(80, 24);  // no blank row at either end: the top 24, no note over them
    // The title comes before the rows, which may arrive in later reads.
    auto top_24 = [&] {
        for (int r = 0; r < 24; ++r)
            if (pty.screen.row_ascii(r) != before[r]) return false;
        return true;
    };
    pty.wait_for([&] { return pty.screen.title.find("80x24") != std::string::npos && top_24(); },
                 5000);
    for (int r = 0; r < 24; ++r) EXPECT_EQ(pty.screen.row_ascii(r), before[r]);
    EXPECT_EQ(pty.screen.title, "terminal 80x24 is smaller than 80x25");
    pty.type("\x1b");
    EXPECT_EQ(pty.finish(), 0);
}

}  // namespace
