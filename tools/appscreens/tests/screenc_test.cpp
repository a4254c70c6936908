/*
 * Builds small screen sources in memory, compiles them and checks either the image bytes or the
 * error text. Most tests start from one valid three-row source put together by the helpers, and
 * the failing cases each change one thing in it, so the expected message can be tied to that
 * change. The menu test writes its own source and compiles it against the program's full shape
 * list instead of the one-panel list here. A separate test checks the character mapping directly,
 * without compiling.
 */
#include "screenc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using appscreens::compile;
using appscreens::Screen;

// A three-row image at rows 5-7 with a field of 5 cells at (12,6) and one of 3 at (30,7).
constexpr ormapp::FormField kFields[] = {{12, 6, 5, "Name: "}, {30, 7, 3, "Ok? "}};
constexpr ormapp::ScreenShape kShapes[] = {ormapp::shape("panel", 5, 3, kFields)};

// The row must not exceed 80 cells, since the unsigned subtraction below would wrap to a huge
// count.
std::string pad(std::string row) {
    // Pads with spaces to 80 cells; rows here hold only one-byte characters after column 1.
    size_t cells = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so this counts characters,
    // not bytes: "╔═ ░" is 10 bytes but 4 cells, and gets 76 spaces.
    for (unsigned char c : row) cells += (c & 0xC0) != 0x80;
    row.append(80 - cells, ' ');
    return row;
}

// `extra` holds whole directive lines, each with its own newline; they land after the field lines
// and before the text block.
std::string source(const std::string& row5, const std::string& row6, const std::string& row7,
                   const std::string& extra = "") {
    std::string s = "# test\nscreen panel\nattr . 07\nattr f 17\n";
    s += "field 1 left \"Name:\"\nfield 2 above \"Ok?\"\n" + extra;
    s += "text\n" + pad(row5) + "\n" + pad(row6) + "\n" + pad(row7) + "\n";
    std::string attrs(80, '.');
    // 11 + 3 + 66 = 80 letters; the 'f' cells are columns 12 to 14 of row 6, starting where field
    // 1 starts.
    s += "attrs\n" + attrs + "\n" + std::string(11, '.') + "fff" + std::string(66, '.') + "\n" +
         attrs + "\n";
    return s;
}

// Rows that fit the two fields: "Name:" in columns 5-10, the bar at 11-17; "Ok?" at (30,6).
std::string good_row5() {
    return "╔═ ░";
}
std::string good_row6() {
    // 5 + 5 + 19 = 29 cells precede "Ok?", so it starts in column 30, the column of field 2, one
    // row above it.
    return "     Name:" + std::string(19, ' ') + "Ok?";
}
std::string good_row7() {
    return "╚═";
}

// Joins all messages into one string for searching, and on every call also checks that compile
// fails exactly when it reports something.
std::string compile_errors(const std::string& src) {
    Screen out;
    std::vector<std::string> errors;
    bool ok = compile(src, "t.scr", kShapes, out, errors);
    std::string all;
    for (auto& e : errors) all += e + "\n";
    EXPECT_EQ(ok, errors.empty()) << all;
    return all;
}

TEST(ScreenCompiler, ValidSourceGivesCharacterAttributePairsInCodePage437) {
    Screen out;
    std::vector<std::string> errors;
    ASSERT_TRUE(
        compile(source(good_row5(), good_row6(), good_row7()), "t.scr", kShapes, out, errors))
        << (errors.empty() ? "" : errors[0]);
    EXPECT_EQ(out.name, "panel");
    // 3 rows of 80 cells at 2 bytes each.
    ASSERT_EQ(out.bytes.size(), 480u);
    EXPECT_EQ(out.bytes[0], 0xC9);  // ╔
    EXPECT_EQ(out.bytes[2], 0xCD);  // ═
    EXPECT_EQ(out.bytes[6], 0xB0);  // ░
    EXPECT_EQ(out.bytes[1], 0x07);
    // A row takes 160 bytes and columns count from 1, so column 6 of the second row is at 160 + 10
    // = 170; its attribute follows at 171.
    EXPECT_EQ(out.bytes[160 + 2 * 5], 'N');        // row 6, column 6
    EXPECT_EQ(out.bytes[160 + 2 * 11 + 1], 0x17);  // attribute legend 'f' at column 12
    EXPECT_EQ(out.bytes[320], 0xC8);               // ╚
}

TEST(ScreenCompiler, RejectsMalformedOrMisplacedScreens) {
    struct Case {
        const char* what;
        std::string src;
        const char* error;
    };
    std::string r5 = good_row5(), r6 = good_row6(), r7 = good_row7();
    std::string good = source(r5, r6, r7);
    std::string two_rows = good;
    // The extra 1 takes the newline as well; otherwise an empty row would stay behind. The
    // attribute block keeps its three rows.
    two_rows.erase(good.find(pad(r7)), pad(r7).size() + 1);  // drop the last text row
    std::vector<Case> cases = {
        {"label one cell too far left", source(r5, "    Name: " + std::string(20, ' ') + "Ok?", r7),
         "field 1 at (12,6): label \"Name:\" is not ending just before its bar"},
        {"label runs into the bar", source(r5, "      Name:" + std::string(18, ' ') + "Ok?", r7),
         "field 1 at (12,6)"},
        {"label is the tail of a longer word",
         source(r5, "    XName:" + std::string(19, ' ') + "Ok?", r7), "label \"Name:\""},
        {"label above is missing", source(r5, "     Name:", r7), "label \"Ok?\" is not above it"},
        {"text inside the field bar",
         source(r5, "     Name:   x" + std::string(15, ' ') + "Ok?", r7),
         "field 1 at (12,6) bar: cell (14,6) is not blank"},
        {"too few rows", two_rows, "needs 3 text rows, has 2"},
        {"row too short",
         std::string(good).replace(good.find(pad(r7)), pad(r7).size(),
                                   pad(r7).substr(0, pad(r7).size() - 1)),
         "text row has 79 cells, not 80"},
        {"glyph outside code page 437", source("✓", r6, r7), "U+2713 has no code page 437 glyph"},
        {"letter not in the legend",
         [&] {
             std::string s = good;
             // The last run of 80 dots is the final attribute row, so the undeclared letter lands
             // in that row's first cell.
             s[s.rfind(std::string(80, '.'))] = 'z';
             return s;
         }(),
         "letter 'z' is not in the legend"},
        {"a field without a label line",
         [&] {
             std::string s = good;
             s.erase(s.find("field 2"), std::string("field 2 above \"Ok?\"\n").size());
             return s;
         }(),
         "field 2 at (30,7): no label given"},
        {"a field the layout does not have", source(r5, r6, r7, "field 3 none\n"),
         "has only 2 fields"},
        {"unknown screen",
         [&] {
             std::string s = good;
             // Both names have five letters, so 12 characters replace 12.
             s.replace(s.find("screen panel"), 12, "screen other");
             return s;
         }(),
         "unknown screen 'other'"},
    };
    for (const Case& c : cases) {
        std::string errors = compile_errors(c.src);
        // Only a part of the message has to match, and further errors may accompany it.
        EXPECT_NE(errors.find(c.error), std::string::npos)
            << c.what << ": expected \"" << c.error << "\", got:\n"
            << errors;
    }
}

TEST(ScreenCompiler, CodePage437MappingIsOneToOne) {
    // Every byte but the blanks (00h, 20h, FFh) has its own glyph; the mapping finds it back.
    for (int b = 1; b < 255; ++b) {
        if (b == 0x20) continue;
        SCOPED_TRACE(b);
        char32_t seen = 0;
        // Zero means not found, so the search starts at 1 and stops at the first match. As each
        // character maps to a single byte, finding every byte shows that no two share a character.
        for (char32_t c = 1; c < 0x2700 && !seen; ++c)
            if (appscreens::cp437_from_unicode(c) == b) seen = c;
        EXPECT_NE(seen, 0u);
    }
    EXPECT_EQ(appscreens::cp437_from_unicode(U'═'), 0xCD);
    EXPECT_EQ(appscreens::cp437_from_unicode(U'▓'), 0xB2);
    // These two dots look alike but are different code points, U+00B7 and U+2219, and must keep
    // separate bytes.
    EXPECT_EQ(appscreens::cp437_from_unicode(U'·'), 0xFA);
    EXPECT_EQ(appscreens::cp437_from_unicode(U'∙'), 0xF9);
    EXPECT_EQ(appscreens::cp437_from_unicode(U'✓'), -1);
}

TEST(ScreenCompiler, MenuScreenMustLeaveRoomForTheEntries) {
    std::string s = "screen menu\nattr . 07\ntext\n";
    std::string blank(80, ' ');
    for (int r = 1; r <= 22; ++r) {
        std::string row = blank;
        if (r == 11) row[30] = '#';  // column 31, inside entry 3
        s += row + "\n";
    }
    s += "attrs\n";
    for (int r = 1; r <= 22; ++r) s += std::string(80, '.') + "\n";
    Screen out;
    std::vector<std::string> errors;
    EXPECT_FALSE(compile(s, "menu.scr", ormapp::kAllShapes, out, errors));
    // The rest of the source is valid, so the one stray character must give exactly one error.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("room for menu entry 3: cell (31,11)"), std::string::npos)
        << errors[0];
}

}  // namespace
