// The pictures as the viewer's interpreter reads them: decoded back into cells, with their
// SAUCE records, and the pack's set showing every kind of art the views handle.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "canvas.h"
#include "testkit/testkit.h"

namespace {

// A decoder of the subset the viewer understands: ESC[...m colours, CR, LF, 80-column wrap.
struct Decoded {
    // 400 rows is the most a script may ask for. Attributes start at 0 rather than the canvas's
    // 07, so a blank cell the stream skipped would not compare equal by accident.
    std::vector<uint8_t> ch = std::vector<uint8_t>(400 * 80, ' ');
    std::vector<uint8_t> at = std::vector<uint8_t>(400 * 80, 0);
    // Last row that received a character; a closing CR LF moves the cursor but does not count.
    int bottom = 0;
    std::string letters;  // every command letter met
};

Decoded decode(const std::vector<uint8_t>& b) {
    // ANSI numbers red 1 and blue 4, PC attributes the reverse, so the table swaps bits 0 and 2:
    // ESC[31m gives colour 4.
    static const int pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    Decoded d;
    int x = 0, y = 0, attr = 7;
    // Byte 26 ends the picture; without this stop the SAUCE record would be decoded as cells.
    for (size_t i = 0; i < b.size() && b[i] != 26; i++) {
        uint8_t c = b[i];
        if (c == 27 && i + 1 < b.size() && b[i + 1] == '[') {
            size_t j = i + 2;
            std::vector<int> params;
            int v = 0;
            bool any = false;
            while (j < b.size() && (std::isdigit(b[j]) || b[j] == ';')) {
                if (b[j] == ';') {
                    params.push_back(v);
                    v = 0;
                    any = false;
                } else {
                    v = v * 10 + (b[j] - '0');
                    any = true;
                }
                j++;
            }
            // The last number has no ';' after it to push it. "0;1;33" pushes 0 and 1 in the loop
            // and 33 here.
            if (any) params.push_back(v);
            // The letter is only recorded, and the parameters below act as colours whatever it is.
            // The tests therefore have to check that letters holds nothing but 'm'.
            if (j < b.size()) d.letters += static_cast<char>(b[j]);
            // ESC[m without parameters means reset, the same as ESC[0m.
            if (params.empty()) params.push_back(0);
            // Parameters change the running attribute from left to right, so a 0 wipes what came
            // before it. "0;1;33;44" goes 07, 0F, 0E, 1E. The masks keep the other bits: F8 spares
            // intensity and background, 8F spares bit 7 and the foreground.
            for (int p : params) {
                if (p == 0) attr = 7;
                if (p == 1) attr |= 8;
                if (p == 5) attr |= 0x80;
                if (p >= 30 && p <= 37) attr = (attr & 0xF8) | pc[p - 30];
                if (p >= 40 && p <= 47) attr = (attr & 0x8F) | pc[p - 40] << 4;
            }
            // Leaves i on the command letter; the loop's own i++ then steps past it.
            i = j;
            continue;
        }
        if (c == 13) {
            x = 0;
        } else if (c == 10) {
            y++;
        } else {
            // The wrap waits for the next printable character. After column 79 x rests at 80, so a
            // CR LF following a full row moves down one row and not two.
            while (x > 79) {
                y++;
                x -= 80;
            }
            if (y < 400) {
                d.ch[static_cast<size_t>(y * 80 + x)] = c;
                d.at[static_cast<size_t>(y * 80 + x)] = static_cast<uint8_t>(attr);
                d.bottom = std::max(d.bottom, y);
            }
            x++;
        }
    }
    return d;
}

struct SauceRec {
    bool ok = false;
    std::string title;
    uint32_t file_size = 0;
    int width = 0, rows = 0, flags = 0;
    std::string font;
};

// Reads the last 128 bytes as the record; ok stays false when the input is too short or lacks the
// "SAUCE00" signature. Numbers are stored low byte first, so 96 00 (hex) at offset 98 means 150
// rows.
SauceRec sauce_of(const std::vector<uint8_t>& b) {
    SauceRec s;
    if (b.size() < 129) return s;
    const uint8_t* r = b.data() + b.size() - 128;
    if (std::memcmp(r, "SAUCE00", 7) != 0) return s;
    s.ok = true;
    s.title.assign(reinterpret_cast<const char*>(r + 7), 35);
    while (!s.title.empty() && s.title.back() == ' ') s.title.pop_back();
    for (int i = 0; i < 4; i++) s.file_size |= static_cast<uint32_t>(r[90 + i]) << (8 * i);
    s.width = r[96] | r[97] << 8;
    s.rows = r[98] | r[99] << 8;
    s.flags = r[105];
    // The font field is the record's last 22 bytes. A name filling it has no closing zero, so the
    // length must be bounded.
    s.font.assign(reinterpret_cast<const char*>(r + 106),
                  strnlen(reinterpret_cast<const char*>(r + 106), 22));
    return s;
}

// Round trip: the script is drawn, encoded and decoded, and every cell must come back. The
// script's font defines only the glyph O, so "big" can spell nothing else.
TEST(Ansigen, EncodedPictureDecodesToItsCells) {
    ansigen::Picture pic;
    std::string err;
    const char* font = "char O\n ### \n#   #\n#   #\n#   #\n ### \n";
    ASSERT_TRUE(
        ansigen::run_script("title Test piece\nrows 30\nice on\n"
                            "fill 0 0 80 30 ▒ 1E\n"
                            "text 78 2 CF \"wrap\"\n"
                            "box 10 10 20 5 double 9A\n"
                            "big 40 20 \"OO\" 0F 0E 0D 0C 0B 08\n"
                            "pixels 0 26 80 4 flames\n",
                            font, &pic, &err))
        << err;
    std::vector<uint8_t> bytes = ansigen::encode(pic);
    Decoded d = decode(bytes);
    EXPECT_EQ(d.letters.find_first_not_of('m'), std::string::npos) << d.letters;
    EXPECT_EQ(d.bottom, 29);
    for (int y = 0; y < 30; y++) {
        for (int x = 0; x < 80; x++) {
            size_t i = static_cast<size_t>(y * 80 + x);
            // ASSERT ends the test at the first wrong cell; one slip in the stream could otherwise
            // report thousands.
            ASSERT_EQ(d.ch[i], pic.canvas.ch[i]) << x << "," << y;
            ASSERT_EQ(d.at[i], pic.canvas.at[i]) << x << "," << y;
        }
    }
    // Text running past column 79 is cut at the edge, not wrapped into the next row.
    EXPECT_EQ(d.ch[2 * 80 + 79], 'r');
    EXPECT_EQ(d.ch[3 * 80 + 0], 0xB1);
    EXPECT_EQ(d.ch[10 * 80 + 10], 0xC9);  // ╔
    SauceRec s = sauce_of(bytes);
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.title, "Test piece");
    EXPECT_EQ(s.rows, 30);
    EXPECT_EQ(s.width, 80);
    EXPECT_EQ(s.flags, 1);
    // FileSize counts the picture up to the end-of-file mark.
    ASSERT_LT(s.file_size, bytes.size());
    // A count of the bytes before the mark is also the mark's index.
    EXPECT_EQ(bytes[s.file_size], 26);
    EXPECT_EQ(bytes.size(), s.file_size + 1 + 128);
}

TEST(Ansigen, ScriptErrorsNameTheirLine) {
    struct Case {
        const char* script;
        const char* message;
    } cases[] = {
        {"rows 0\n", "line 1: rows must be 1..400"},
        {"\nfill 0 0 1 1 ab 07\n", "line 2: fill needs one character"},
        {"text 1 1 7 \"x\"\n", "line 1: bad arguments to \"text\""},
        {"big 0 0 \"Q\" 0F 0F 0F 0F 0F 08\n", "line 1: no glyph for 'Q'"},
        {"pixels 0 0 10 10 sunset\n", "line 1: unknown scene sunset"},
        {"spiral 1 2 3\n", "line 1: unknown command \"spiral\""},
        {"text 1 1 07 \"\xE2\x82\xAC\"\n",
         "line 1: bad arguments to \"text\""},  // € is not in cp437
    };
    for (const Case& c : cases) {
        ansigen::Picture pic;
        std::string err;
        // The font is empty here, which is why "big" finds no glyph for 'Q'. Messages are compared
        // whole, line number included; the second case opens with a blank line to show that blank
        // lines count.
        EXPECT_FALSE(ansigen::run_script(c.script, "", &pic, &err)) << c.script;
        EXPECT_EQ(err, c.message);
    }
}

TEST(Ansigen, PackPicturesCoverEveryView) {
    struct Info {
        const char* file;
        int rows;
        bool ice;
    } files[] = {{"ORMEN.ANS", 25, false},
                 {"SERPENT.ANS", 150, false},
                 {"PYRE.ANS", 25, true},
                 {"EYE.ANS", 25, false},
                 {"NIGHT50.ANS", 50, false}};
    // Gathered over all the pictures and tested after the loop: the set as a whole must show each
    // feature, not every file.
    bool shades[3] = {}, halves = false, bright_bg = false;
    for (const Info& f : files) {
        std::vector<uint8_t> b = testkit::ReadBytes(std::string(PACK_DIR) + "/" + f.file);
        ASSERT_GT(b.size(), 128u) << f.file;
        SauceRec s = sauce_of(b);
        ASSERT_TRUE(s.ok) << f.file;
        EXPECT_FALSE(s.title.empty());
        EXPECT_EQ(s.rows, f.rows) << f.file;
        EXPECT_EQ(s.flags & 1, f.ice ? 1 : 0) << f.file;
        Decoded d = decode(b);
        EXPECT_EQ(d.letters.find_first_not_of('m'), std::string::npos) << f.file;
        EXPECT_EQ(d.bottom, f.rows - 1) << f.file;
        EXPECT_LE(b.size(), 128000u) << f.file;
        // Rows below the picture keep their initial space and attribute 0, so they set none of the
        // flags.
        for (size_t i = 0; i < d.ch.size(); i++) {
            if (d.ch[i] >= 0xB0 && d.ch[i] <= 0xB2) shades[d.ch[i] - 0xB0] = true;
            if (d.ch[i] == 0xDC || d.ch[i] == 0xDF) halves = true;
            // Bit 7 means a bright background only with the iCE flag, and blinking otherwise.
            // PYRE.ANS alone is listed with ice, so bright_bg can come from no other file without
            // failing here.
            if (d.at[i] & 0x80) {
                bright_bg = true;
                EXPECT_TRUE(f.ice) << f.file << " uses bit 7 without the iCE flag";
            }
        }
        // The default SAUCE font is "IBM VGA", so a 50-row scene has to name its font itself.
        if (f.rows == 50) {
            EXPECT_EQ(s.font, "IBM VGA50");
        }
    }
    EXPECT_TRUE(shades[0] && shades[1] && shades[2]);
    EXPECT_TRUE(halves);
    EXPECT_TRUE(bright_bg);
}

}  // namespace
