// The renderer library on small pictures: cells, letter spacing, aspect, scale, blink, the
// decoders of the scene's ANSI, XBin and BIN, and SAUCE.
#include "art/art.h"

#include <gtest/gtest.h>

#include <string>

#include "sauce_fixture.h"

namespace {

namespace art = ormview::art;

using art::Blink;
using art::Picture;
using art::RenderOptions;

// A picture of the given cells on one row, 8x16 ROM font, VGA colours.
Picture row_of(const std::string& chars, uint8_t attr) {
    Picture p;
    p.resize(static_cast<int>(chars.size()), 1);
    for (size_t i = 0; i < chars.size(); ++i) {
        p.chars[i] = static_cast<uint8_t>(chars[i]);
        p.attrs[i] = attr;
    }
    return p;
}

Picture decode(const std::string& data, const art::ModernOptions& opt = {},
               const std::string& name = "x.ans") {
    Picture p;
    std::string err;
    EXPECT_TRUE(art::decode_modern(reinterpret_cast<const uint8_t*>(data.data()), data.size(), name,
                                   opt, &p, &err))
        << err;
    return p;
}

std::string text_row(const Picture& p, int row) {
    std::string s;
    for (int c = 0; c < p.width; ++c) s += static_cast<char>(p.ch(c, row));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// A glyph outside C0h..DFh whose eighth column is set in some line.
int glyph_with_last_column_outside_line_graphics(const art::Font& f) {
    for (int ch = 0xB0; ch < 0xC0; ++ch) {
        for (int l = 0; l < f.height; ++l) {
            if (f.bits[ch * f.height + l] & 1) return ch;
        }
    }
    return -1;
}

TEST(ArtRender, NinthColumnRepeatsTheEighthOnlyForLineGraphics) {
    const art::Font font = art::rom_font(art::RomFont::Vga8x16);
    const int outside = glyph_with_last_column_outside_line_graphics(font);
    ASSERT_GE(outside, 0);
    // C4h (a horizontal line) and the glyph outside, white (15) on blue (1).
    Picture p = row_of(std::string{'\xC4', static_cast<char>(outside)}, 0x1F);
    RenderOptions o;
    const art::Image nine = art::render(p, o);
    ASSERT_EQ(nine.width, 18);
    ASSERT_EQ(nine.height, 16);
    o.cell_width = 8;
    const art::Image eight = art::render(p, o);
    ASSERT_EQ(eight.width, 16);
    for (int l = 0; l < 16; ++l) {
        const bool line_set = font.bits[0xC4 * 16 + l] & 1;
        EXPECT_EQ(nine.at(8, l), line_set ? 15 : 1) << "line " << l;
        EXPECT_EQ(nine.at(17, l), 1) << "line " << l;  // never copied outside C0h..DFh
        for (int b = 0; b < 8; ++b) {
            const bool set = font.bits[outside * 16 + l] & (0x80 >> b);
            EXPECT_EQ(nine.at(9 + b, l), set ? 15 : 1);
            EXPECT_EQ(eight.at(8 + b, l), set ? 15 : 1);
        }
    }
}

TEST(ArtRender, AspectStretchesToFourByThreeWithWholeRows) {
    Picture p;
    p.resize(80, 25);
    for (int r = 0; r < 25; ++r)
        p.attrs[static_cast<size_t>(r) * 80] = static_cast<uint8_t>(r % 16 << 4);
    for (const auto& [cells, w, h] : {std::tuple{9, 720, 540}, std::tuple{8, 640, 480}}) {
        RenderOptions o;
        o.cell_width = cells;
        o.aspect = true;
        const art::Image img = art::render(p, o);
        EXPECT_EQ(img.width, w);
        EXPECT_EQ(img.height, h);
        // Every output row is one whole source line, the nearest to its centre.
        for (int y = 0; y < h; ++y) {
            const int line = (2 * y + 1) * 400 / (2 * h);
            ASSERT_EQ(img.at(0, y), (line / 16) % 16) << cells << " px, row " << y;
        }
    }
    EXPECT_EQ(art::aspect_height(800, 9), 1080);
    EXPECT_EQ(art::aspect_height(400, 8), 480);
}

TEST(ArtRender, IntegerScaleRepeatsPixels) {
    Picture p = row_of("A\xDB", 0x4E);
    const art::Image one = art::render(p, {});
    RenderOptions o;
    o.scale = 3;
    const art::Image three = art::render(p, o);
    ASSERT_EQ(three.width, one.width * 3);
    ASSERT_EQ(three.height, one.height * 3);
    for (int y = 0; y < three.height; ++y) {
        for (int x = 0; x < three.width; ++x) ASSERT_EQ(three.at(x, y), one.at(x / 3, y / 3));
    }
}

TEST(ArtRender, IceBrightensTheBackgroundBlinkHidesTheForeground) {
    // Attribute CEh: bit 7, background 4 (red), foreground 14 (yellow); a solid block.
    Picture p = row_of("\xDB ", 0xCE);
    RenderOptions o;
    o.blink = Blink::Ice;
    EXPECT_EQ(art::render(p, o).at(10, 0), 12);  // bright red background
    o.blink = Blink::On;
    EXPECT_EQ(art::render(p, o).at(0, 0), 14);
    EXPECT_EQ(art::render(p, o).at(10, 0), 4);
    o.blink = Blink::Off;
    EXPECT_EQ(art::render(p, o).at(0, 0), 4);
    art::Renderer r(p, o);
    EXPECT_TRUE(r.has_blink());
    o.blink = Blink::Ice;
    EXPECT_FALSE(art::Renderer(p, o).has_blink());
}

// Packed rows hold the same pixels as the rows of indices, for every kind of cell: all
// characters and attributes, odd and even numbers of columns, both letter spacings, aspect, scale,
// blink and a 512-character font (attribute bit 3 picks the glyph).
TEST(ArtRender, PackedRowsHoldTheSamePixels) {
    Picture p;
    p.resize(33, 16);  // 528 cells: every character, every attribute (twice over)
    for (size_t i = 0; i < p.chars.size(); ++i) {
        p.chars[i] = static_cast<uint8_t>(i * 7);
        p.attrs[i] = static_cast<uint8_t>(i * 13 + i / 256);
    }
    Picture p512 = p;
    p512.font.glyphs = 512;
    p512.font.bits.resize(512 * 16);
    for (size_t i = 0; i < 256 * 16; ++i) p512.font.bits[256 * 16 + i] = ~p512.font.bits[i];
    const struct {
        const char* name;
        const Picture& pic;
        RenderOptions opt;
    } cases[] = {
        {"9-dot cells", p, {}},
        {"8-dot cells", p, {.cell_width = 8}},
        {"9-dot, aspect, blink shown", p, {.aspect = true, .blink = Blink::On}},
        {"8-dot, scale 3, blink hidden", p, {.cell_width = 8, .scale = 3, .blink = Blink::Off}},
        {"9-dot, scale 3", p, {.scale = 3}},
        {"512 characters", p512, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const int cols : {33, 32}) {
            Picture pic = c.pic;
            pic.resize(cols, pic.height);
            art::Renderer a(pic, c.opt), b(pic, c.opt);
            const int w = a.width();
            std::vector<uint8_t> line(static_cast<size_t>(w)), packed((w + 1) / 2 + 1, 0xAB);
            for (int y = 0; y < a.height(); ++y) {
                a.row(y, line.data());
                b.row_packed(y, packed.data());
                for (int x = 0; x < w; ++x) {
                    const int v = x % 2 ? packed[x / 2] & 15 : packed[x / 2] >> 4;
                    ASSERT_EQ(v, line[x]) << cols << " columns, x " << x << ", y " << y;
                }
                if (w % 2) {
                    ASSERT_EQ(packed[w / 2] & 15, 0) << "odd pixel's partner";
                }
                ASSERT_EQ(packed[(w + 1) / 2], 0xAB) << "written past the row";
            }
        }
    }
}

TEST(ArtRender, ThumbnailAveragesAreas) {
    // Two cells: a white block and a black one, 18 x 16 pixels; 2 pixels wide gives one of each.
    Picture p = row_of("\xDB ", 0x0F);
    RenderOptions o;
    o.cell_width = 8;
    art::Renderer r(p, o);
    const art::RgbImage t = art::thumbnail(r, 2);
    ASSERT_EQ(t.width, 2);
    ASSERT_EQ(t.height, 2);
    EXPECT_EQ(t.pixels[0], 255);
    EXPECT_EQ(t.pixels[3], 0);
    // One pixel for both: half white.
    art::Renderer r2(p, o);
    const art::RgbImage half = art::thumbnail(r2, 1);
    ASSERT_EQ(half.width, 1);
    EXPECT_EQ(half.pixels[0], 128);
}

TEST(ArtModern, SauceWidthFlagsAndFont) {
    // 40 columns, iCE, 8-pixel letters, legacy aspect, the EGA font.
    SauceSpec s;
    s.tinfo1 = 40;
    s.flags = 0x01 | 0x02 | 0x08;
    s.font = "IBM EGA";
    const Picture p = decode(std::string(45, 'x') + with_sauce("", s));
    EXPECT_EQ(p.width, 40);
    EXPECT_EQ(p.height, 2);
    EXPECT_EQ(text_row(p, 1), "xxxxx");
    EXPECT_TRUE(p.ice);
    EXPECT_EQ(p.letter_spacing, 8);
    EXPECT_EQ(p.aspect, 1);
    EXPECT_EQ(p.font.height, 14);
    EXPECT_TRUE(p.font_name.empty());
    // Fonts by name, with and without the code page, and one we lack.
    for (const auto& [name, height, missing] :
         {std::tuple{"IBM VGA", 16, false}, std::tuple{"IBM VGA50 437", 8, false},
          std::tuple{"IBM EGA43", 8, false}, std::tuple{"IBM VGA 850", 16, false},
          std::tuple{"IBM EGA 866", 14, false}, std::tuple{"IBM VGA 1251", 16, true}}) {
        SauceSpec f;
        f.font = name;
        const Picture q = decode(with_sauce("a", f));
        EXPECT_EQ(q.font.height, height) << name;
        EXPECT_EQ(!q.font_name.empty(), missing) << name;
    }
    // Other code pages: their upper half from the fonts' Unicode glyphs, what they share with
    // 437 in the ROM's own shapes.
    auto glyph = [](const art::Font& f, int ch) {
        return std::vector<uint8_t>(f.bits.begin() + ch * f.height,
                                    f.bits.begin() + (ch + 1) * f.height);
    };
    auto font_of = [](const char* name) {
        SauceSpec f;
        f.font = name;
        return decode(with_sauce("a", f));
    };
    const art::Font rom = art::rom_font(art::RomFont::Vga8x16);
    const Picture cyr = font_of("IBM VGA 866"), west = font_of("IBM VGA 850");
    EXPECT_EQ(glyph(cyr.font, 0x80), glyph(rom, 'A'));  // CYRILLIC CAPITAL LETTER A
    EXPECT_NE(glyph(cyr.font, 0xE0), glyph(rom, 0xE0));
    EXPECT_EQ(glyph(west.font, 0xB0), glyph(rom, 0xB0));  // the light shade, shared
    EXPECT_NE(glyph(west.font, 0x9B), glyph(rom, 0x9B));  // o with stroke, not the cent sign
    EXPECT_EQ(glyph(west.font, 'a'), glyph(rom, 'a'));
    EXPECT_EQ(cyr.font_lacking, 0);
    EXPECT_GT(font_of("IBM VGA 864").font_lacking, 0);  // the fonts hold no Arabic letters
    // --width wins over the record.
    art::ModernOptions wide;
    wide.width = 45;
    EXPECT_EQ(decode(std::string(45, 'x') + with_sauce("", s), wide).height, 1);
}

TEST(ArtModern, InterpreterRules) {
    const std::string E = "\x1b";
    // Unknown sequences are skipped, the text around them kept.
    Picture p = decode("ab" + E + "[?7l" + E + "[6n" + E + "[1;2;3Xcd" + E + "[38;5;200mef");
    EXPECT_EQ(text_row(p, 0), "abcdef");
    EXPECT_EQ(p.attr(4, 0), 7);
    // A bare LF in a file of CR LF moves down only; with --lf it also returns.
    EXPECT_EQ(text_row(decode("ab\ncd\r\n"), 1), "  cd");
    art::ModernOptions lf;
    lf.bare_lf = true;
    EXPECT_EQ(text_row(decode("ab\ncd\r\n", lf), 1), "cd");
    // No row limit, and cursor moves stay inside the width.
    std::string tall;
    for (int i = 0; i < 600; ++i) tall += "r\r\n";
    tall += E + "[200Cz";
    Picture t = decode(tall);
    EXPECT_EQ(t.height, 601);
    EXPECT_EQ(t.ch(79, 600), 'z');
    // Colours: bright foreground, iCE background by SGR 100+, reverse.
    Picture c = decode(E + "[1;31;44mA" + E + "[0;7;32mB" + E + "[0;104mC");
    EXPECT_EQ(c.attr(0, 0), 0x1C);
    EXPECT_EQ(c.attr(1, 0), 0x72);
    EXPECT_EQ(c.attr(2, 0), 0x97);
    EXPECT_TRUE(c.ice);
}

// Where the cursor is after a full row, and what moves it from there, as DOS editors made the
// files: each case the picture's rows.
TEST(ArtModern, PlacementAsTheEditorsMadeIt) {
    const std::string E = "\x1b", full(80, '=');
    SauceSpec five;
    five.tinfo1 = 80;
    five.tinfo2 = 5;
    SauceSpec one = five;
    one.tinfo2 = 1;
    SauceSpec three = five;
    three.tinfo2 = 3;
    const struct {
        const char* what;
        std::string file;
        std::vector<std::string> rows;
    } cases[] = {
        {"a character after the 80th", full + "z", {full, "z"}},
        {"C after a full row", full + E + "[5Cz", {full, "     z"}},
        {"D after a full row", full + E + "[3Dz", {full, "z"}},
        {"CR LF after a full row", full + "\r\nz", {full, "", "z"}},
        {"a stray ESC in a sequence", "a" + E + "[1;3" + E + "[32mb", {"ab"}},
        {"no CR at all", "ab\ncd\n", {"ab", "cd"}},
        {"SAUCE lines beyond the art", with_sauce("a\r\n", five), {"a", "", "", "", ""}},
        {"SAUCE lines: blank rows past them go", with_sauce("a\r\n\r\n   ", one), {"a"}},
        {"SAUCE lines: art past them stays", with_sauce("a\r\nb", one), {"a", "b"}},
        // A file whose record counts the lines of a cursor that waits in the last column.
        {"SAUCE lines of full rows and CR LF",
         with_sauce(full + "\r\n" + full + "\r\nz", three),
         {full, full, "z"}},
        {"the same without the record", full + "\r\n" + full + "\r\nz", {full, "", full, "", "z"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Picture p = decode(c.file);
        std::vector<std::string> rows;
        for (int r = 0; r < p.height; ++r) rows.push_back(text_row(p, r));
        EXPECT_EQ(rows, c.rows);
    }
    EXPECT_EQ(decode("a" + E + "[1;3" + E + "[32mb").attr(1, 0), 2);
    EXPECT_TRUE(decode("ab\ncd\n").lf_only);
    EXPECT_FALSE(decode("ab\r\ncd\n").lf_only);
}

TEST(ArtOrmview, EveryFileStartsWithTheSavedCursorOfAFreshRun) {
    auto decode_as_ormview = [](const std::string& data) {
        Picture p;
        std::string err;
        EXPECT_TRUE(art::decode_ormview(reinterpret_cast<const uint8_t*>(data.data()), data.size(),
                                        25, &p, &err))
            << err;
        return p;
    };
    // The first file saves the cursor at row 5, column 10; the next restores before it saves.
    decode_as_ormview("\x1b[5;10H\x1b[s");
    for (int pass = 0; pass < 2; ++pass) {
        Picture p = decode_as_ormview("\x1b[uX\x1b[3;3H\x1b[s");
        EXPECT_EQ(p.ch(0, 0), 'X') << pass;
        EXPECT_EQ(p.ch(9, 4), ' ') << pass;
    }
}

TEST(ArtModern, XBinWithItsOwnFontAndPalette) {
    // 2 x 1 cells, an 8-line font of 512 characters, compressed, non-blink.
    std::string x = "XBIN\x1a";
    x += std::string("\x02\x00\x01\x00\x08", 5);
    x += static_cast<char>(0x01 | 0x02 | 0x04 | 0x08 | 0x10);
    for (int i = 0; i < 16; ++i)
        x += std::string{static_cast<char>(i * 4), 0, static_cast<char>(63 - i * 4)};
    std::string font(512 * 8, '\0');
    font[65 * 8] = static_cast<char>(0xF0);              // glyph 65: left half of line 0
    font[(256 + 65) * 8 + 7] = static_cast<char>(0x0F);  // glyph 321: right half of line 7
    x += font;
    // One run of two cells, the character repeated (kind 1): 'A' with attributes 3Ah and 82h.
    x += std::string("\x41\x41\x3a\x82", 4);
    const Picture p = decode(x, {}, "pic.xb");
    ASSERT_EQ(p.width, 2);
    ASSERT_EQ(p.height, 1);
    EXPECT_EQ(p.font.glyphs, 512);
    EXPECT_TRUE(p.ice);
    EXPECT_EQ(p.palette[5], (art::Rgb{art::dac8(20), 0, art::dac8(43)}));
    RenderOptions o;
    o.cell_width = 8;
    o.blink = Blink::Ice;
    const art::Image img = art::render(p, o);
    ASSERT_EQ(img.height, 8);
    // Cell 0: attribute 3Ah has bit 3 set: the upper 256 glyphs, foreground 2, background 3.
    EXPECT_EQ(img.at(0, 0), 3);
    EXPECT_EQ(img.at(4, 7), 2);
    EXPECT_EQ(img.at(3, 7), 3);
    // Cell 1: attribute 82h: glyph 65, foreground 2, background 8 (iCE).
    EXPECT_EQ(img.at(8, 0), 2);
    EXPECT_EQ(img.at(12, 0), 8);
    // Cut short: a clear error.
    Picture bad;
    std::string err;
    EXPECT_FALSE(
        art::decode_xbin(reinterpret_cast<const uint8_t*>(x.data()), x.size() - 3, &bad, &err));
    EXPECT_NE(err.find("cut short"), std::string::npos) << err;
}

TEST(ArtModern, BinAt160Columns) {
    std::string b;
    for (int i = 0; i < 320; ++i) b += std::string{static_cast<char>('0' + i % 10), '\x1e'};
    const Picture p = decode(b, {}, "wide.bin");
    EXPECT_EQ(p.width, 160);
    EXPECT_EQ(p.height, 2);
    EXPECT_EQ(p.ch(159, 0), '9');
    EXPECT_EQ(p.attr(0, 1), 0x1E);
    EXPECT_EQ(art::render(p, {}).width, 1440);
    // The record's width: FileType 40 is 80 columns.
    SauceSpec s;
    s.data_type = art::kDataBinaryText;
    s.file_type = 40;
    EXPECT_EQ(decode(with_sauce(b, s), {}, "wide.bin").height, 4);
}

// The formats by their published layouts, found by signature, record or name.
TEST(ArtModern, OtherFormatsFromTheirLayouts) {
    auto u16 = [](int v) {
        return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
    };
    auto be32 = [](uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 8), static_cast<char>(v)};
    };
    // A 16-line font whose glyph 'a' has its top line full, and a palette of distinct greys.
    std::string font(4096, '\0');
    font['a' * 16] = static_cast<char>(0xFF);
    // BIN without a record: 1Ah is a character and an attribute like any other.
    {
        const Picture p = decode("A\x1a\x1a\x1f", {}, "ARROWS.BIN");
        EXPECT_EQ(p.ch(0, 0), 'A');
        EXPECT_EQ(p.attr(0, 0), 0x1A);
        EXPECT_EQ(p.ch(1, 0), 0x1A);
        EXPECT_EQ(p.attr(1, 0), 0x1F);
    }
    // PCBoard: @X background and foreground, @CLS@, found by its codes alone.
    {
        const Picture p = decode("junk@CLS@@X1Fhi@x07 @Xzz", {}, "menu.txt");
        EXPECT_EQ(text_row(p, 0), "hi @Xzz");
        EXPECT_EQ(p.attr(0, 0), 0x1F);
        EXPECT_EQ(p.attr(2, 0), 0x07);
        // Plain text with a lower-case @x is no PCBoard file.
        EXPECT_EQ(text_row(decode("mail me@xab.org", {}, "a.nfo"), 0), "mail me@xab.org");
    }
    // TundraDraw: both colours and a character, the cursor moved to row 2 column 3, a character
    // in the same colours, then a new foreground with its character.
    {
        const std::string t = std::string("\x18TUNDRA24", 9) +
                              "\x06"
                              "A" +
                              be32(0xFF0000) + be32(0x0000FF) + "\x01" + be32(2) + be32(3) + "B" +
                              "\x02"
                              "C" +
                              be32(0x123456);
        const Picture p = decode(t, {}, "x.tnd");
        ASSERT_EQ(p.height, 3);
        ASSERT_TRUE(p.extended());
        EXPECT_EQ(p.ch(0, 0), 'A');
        EXPECT_EQ(p.ch(3, 2), 'B');
        EXPECT_EQ(p.ch(4, 2), 'C');
        EXPECT_EQ(p.colours[p.fg[0]], (art::Rgb{255, 0, 0}));
        EXPECT_EQ(p.colours[p.bg[2 * 80 + 3]], (art::Rgb{0, 0, 255}));
        EXPECT_EQ(p.colours[p.fg[2 * 80 + 4]], (art::Rgb{0x12, 0x34, 0x56}));
        EXPECT_EQ(p.colours[p.bg[2 * 80 + 4]], (art::Rgb{0, 0, 255}));
    }
    // ArtWorx ADF: version, 64 palette entries (colour 6 is entry 20, 8 is entry 56), the font,
    // then 80 columns of cells.
    {
        std::string pal(192, '\0');
        pal[20 * 3] = 10;
        pal[56 * 3 + 1] = 63;
        const std::string a = "\x01" + pal + font + "a\x86" + std::string("b\x08", 2);
        const Picture p = decode(a, {}, "LOGO.ADF");
        EXPECT_EQ(p.width, 80);
        EXPECT_EQ(p.palette[6], (art::Rgb{art::dac8(10), 0, 0}));
        EXPECT_EQ(p.palette[8], (art::Rgb{0, 255, 0}));
        EXPECT_EQ(text_row(p, 0), "ab");
        EXPECT_TRUE(p.ice);
        EXPECT_EQ(p.letter_spacing, 8);
        EXPECT_EQ(p.font.bits['a' * 16], 0xFF);
    }
    // iCE Draw IDF: 4 columns; a cell, then a run of three; the font and palette at the end.
    {
        std::string pal(48, '\0');
        pal[1 * 3 + 2] = 63;
        const std::string d = std::string(
                                  "\x04"
                                  "1.4",
                                  4) +
                              u16(0) + u16(0) + u16(3) + u16(1) + "a\x17" +
                              std::string("\x01\x00", 2) + u16(3) + "b\x1f" + "c\x07" + font + pal;
        const Picture p = decode(d, {}, "x.idf");
        EXPECT_EQ(p.width, 4);
        ASSERT_EQ(p.height, 2);
        EXPECT_EQ(text_row(p, 0), "abbb");
        EXPECT_EQ(text_row(p, 1), "c");
        EXPECT_EQ(p.attr(3, 0), 0x1F);
        EXPECT_EQ(p.palette[1], (art::Rgb{0, 0, 255}));
        EXPECT_EQ(p.font.bits['a' * 16], 0xFF);
        EXPECT_EQ(p.letter_spacing, 8);
    }
    // XBin's font is eight dots wide.
    EXPECT_EQ(decode(std::string("XBIN\x1a\x01\x00\x01\x00\x10\x00", 11) + "x\x07", {}, "a.xb")
                  .letter_spacing,
              8);
    // The EGA's fonts come from 8-dot modes.
    SauceSpec ega;
    ega.font = "IBM EGA43";
    const Picture e = decode(with_sauce("x", ega));
    EXPECT_EQ(e.font.height, 8);
    EXPECT_EQ(e.letter_spacing, 8);
}

// What the decoders refuse, and how they say it.
TEST(ArtModern, RefusedWithAReason) {
    SauceSpec rip;
    rip.file_type = 3;
    SauceSpec bitmap;
    bitmap.data_type = 2;
    SauceSpec amiga;
    amiga.font = "Amiga Topaz 1+";
    const struct {
        std::string file, name, error;
    } cases[] = {
        {with_sauce("!|L", rip), "x.rip", "a SAUCE RIP script file, which ormart does not draw"},
        {with_sauce("GIF89a", bitmap), "x.gif", "a SAUCE Bitmap file is no text picture"},
        {"XBIN\x1a\x50", "x.xb", "the XBin header is cut short (6 of 11 bytes)"},
        {with_sauce("x", amiga), "x.ans",
         "drawn in the font 'Amiga Topaz 1+', and no Amiga font is installed"},
        {"\x01", "x.adf", "the ADF header is cut short (1 of 4289 bytes)"},
        {std::string("\x04"
                     "1.4",
                     4),
         "x.idf", "the IDF file is cut short (4 bytes; its header, font and palette are 4156)"},
    };
    for (const auto& c : cases) {
        Picture p;
        std::string err;
        EXPECT_FALSE(art::decode_modern(reinterpret_cast<const uint8_t*>(c.file.data()),
                                        c.file.size(), c.name, {}, &p, &err))
            << c.name;
        EXPECT_EQ(err, c.error);
    }
}

// 256-colour and 24-bit SGR: colours beyond the 16, the 16 by number as SGR 30-37/90-97 sets.
TEST(ArtModern, ExtendedColours) {
    const std::string E = "\x1b";
    const Picture p = decode(E + "[38;5;196mA" + E + "[48;2;1;2;3mB" + E + "[38;5;9mC" + E +
                             "[0mD" + E + "[38;5;232;48;5;255mE");
    ASSERT_TRUE(p.extended());
    EXPECT_EQ(p.colours[p.fg[0]], (art::Rgb{255, 0, 0}));
    EXPECT_EQ(p.fg[1], p.fg[0]);  // one entry for one colour
    EXPECT_EQ(p.colours[p.bg[1]], (art::Rgb{1, 2, 3}));
    EXPECT_EQ(p.fg[2], Picture::kAttrColour);
    EXPECT_EQ(p.attr(2, 0) & 15, 12);  // bright red
    EXPECT_EQ(p.fg[3], Picture::kAttrColour);
    EXPECT_EQ(p.bg[3], Picture::kAttrColour);
    EXPECT_EQ(p.colours[p.fg[4]], (art::Rgb{8, 8, 8}));
    EXPECT_EQ(p.colours[p.bg[4]], (art::Rgb{238, 238, 238}));
    EXPECT_EQ(p.colours.size(), 16u + 4u);
    // Drawn: the A's ink in its colour, the B's background in its colour.
    RenderOptions o;
    o.cell_width = 8;
    art::Renderer r(p, o);
    std::vector<uint8_t> rgb(static_cast<size_t>(r.width()) * 3);
    r.row_rgb(0, rgb.data());
    EXPECT_EQ(rgb[8 * 3 + 2], 3);  // B's first pixel, top line: background
    const art::Image img = art::render(p, o);
    int red = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 8; ++x) red += img.palette[img.at(x, y)] == art::Rgb{255, 0, 0};
    }
    EXPECT_GT(red, 10);
}

TEST(ArtSauce, RecordCommentsAndDataSize) {
    SauceSpec s;
    s.title = "Title";
    s.comments = {"first line", "second"};
    const std::string file = with_sauce("art", s);
    const art::Sauce r =
        art::read_sauce(reinterpret_cast<const uint8_t*>(file.data()), file.size());
    EXPECT_TRUE(r.present);
    EXPECT_EQ(r.title, "Title");
    EXPECT_EQ(r.comments, (std::vector<std::string>{"first line", "second"}));
    EXPECT_EQ(r.data_size, 3u);
    const std::string none = "no record here";
    EXPECT_FALSE(
        art::read_sauce(reinterpret_cast<const uint8_t*>(none.data()), none.size()).present);
}

}  // namespace
