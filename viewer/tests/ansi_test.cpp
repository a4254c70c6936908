// The ANSI interpreter on plain buffers: escape sequences to cells, attributes, bottom_row and
// the unknown-code flag.
#include "../ansi/ansi.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "../common/settings.h"

namespace {

// Lengths go in as 16-bit values, so each part must stay below 65536 bytes. An empty second part
// becomes a null pointer with length 0. Results land in ormview's globals, so a test reads them
// before its next decode.
void decode(const std::string& a, const std::string& b = {}) {
    ormview::translate_ansi(reinterpret_cast<const uint8_t*>(a.data()),
                            b.empty() ? nullptr : reinterpret_cast<const uint8_t*>(b.data()),
                            static_cast<uint16_t>(a.size()), static_cast<uint16_t>(b.size()));
}

uint8_t ch(int row, int col) {
    return ormview::charbuf[row * 80 + col];
}
uint8_t at(int row, int col) {
    return ormview::attrbuf[row * 80 + col];
}

struct Case {
    const char* name;
    std::string input;
    int row, col;  // a cell to check
    uint8_t ch;    // its character
    // Bits 0 to 2 are the foreground, bit 3 intensity, bits 4 to 6 the background and bit 7 blink.
    int attr;      // its attribute
    int bottom;    // bottom_row afterwards
    int bad;       // bad_ansi afterwards
};

const std::string E = "\x1b";

// Cells count from 0 but cursor sequences from 1, so ESC[3;7f is row 2, column 6. ANSI 31 is PC
// colour 4 and 44 is 1, so 1;31;44 gives 0x1C; reverse swaps the colours but leaves bit 3, giving
// 0x49. ESC[85C carries 80 columns into the next row and ends at column 5.
std::vector<Case> cases() {
    return {
        {"plain character", "A", 0, 0, 'A', 0x07, 0, 0},
        {"ESC[H homes", "xy" + E + "[HZ", 0, 0, 'Z', 0x07, 0, 0},
        {"ESC[;H homes", "\r\n\r\n" + E + "[;HZ", 0, 0, 'Z', 0x07, 0, 0},
        {"ESC[5H goes to row 4", E + "[5HZ", 4, 0, 'Z', 0x07, 4, 0},
        {"ESC[3;7f row 2 col 6", E + "[3;7fZ", 2, 6, 'Z', 0x07, 2, 0},
        {"ESC[;5H is row 0 col 4", E + "[;5HZ", 0, 4, 'Z', 0x07, 0, 0},
        {"ESC[0A moves up one", E + "[5H" + E + "[0AZ", 3, 0, 'Z', 0x07, 3, 0},
        {"ESC[A stops at row 0", E + "[9AZ", 0, 0, 'Z', 0x07, 0, 0},
        {"ESC[B moves down", E + "[3BZ", 3, 0, 'Z', 0x07, 3, 0},
        {"ESC[C moves forward", E + "[10CZ", 0, 10, 'Z', 0x07, 0, 0},
        {"ESC[C past the edge wraps", E + "[85CZ", 1, 5, 'Z', 0x07, 1, 0},
        {"ESC[D stops at column 0", "ab" + E + "[9DZ", 0, 0, 'Z', 0x07, 0, 0},
        {"81st character wraps", std::string(80, '.') + "Z", 1, 0, 'Z', 0x07, 1, 0},
        {"LF keeps the column", "ab\nZ", 1, 2, 'Z', 0x07, 1, 0},
        {"CR goes to column 0", "abc\rZ", 0, 0, 'Z', 0x07, 0, 0},
        {"control codes are glyphs", "\t\b\x07", 0, 2, 0x07, 0x07, 0, 0},
        {"bold red on blue", E + "[1;31;44mZ", 0, 0, 'Z', 0x1C, 0, 0},
        {"reverse keeps intensity", E + "[1;31;44m" + E + "[7mZ", 0, 0, 'Z', 0x49, 0, 0},
        {"0;1;34;47", E + "[0;1;34;47mZ", 0, 0, 'Z', 0x79, 0, 0},
        {"0;1;34;47 then reverse", E + "[0;1;34;47m" + E + "[7mZ", 0, 0, 'Z', 0x1F, 0, 0},
        {"blink sets bit 7", E + "[5mZ", 0, 0, 'Z', 0x87, 0, 0},
        {"8 is black on black", E + "[1;5;8mZ", 0, 0, 'Z', 0x00, 0, 0},
        {"yellow is brown", E + "[33mZ", 0, 0, 'Z', 0x06, 0, 0},
        {"ESC[m resets", E + "[1;44m" + E + "[mZ", 0, 0, 'Z', 0x07, 0, 0},
        {"ESC[5;m has one parameter", E + "[1m" + E + "[5;mZ", 0, 0, 'Z', 0x8F, 0, 0},
        {"ESC[;m has one parameter, 0", E + "[1m" + E + "[;mZ", 0, 0, 'Z', 0x07, 0, 0},
        {"a piece without a leading digit is 0", E + "[1m" + E + "[[5mZ", 0, 0, 'Z', 0x07, 0, 0},
        {"ignored renditions", E + "[2;4;39;49;99mZ", 0, 0, 'Z', 0x07, 0, 0},
        {"fg and bg keep intensity", E + "[1;5m" + E + "[32;41mZ", 0, 0, 'Z', 0xCA, 0, 0},
        {"ESC[K fills and moves down", "0123456789" + E + "[1;44m" + E + "[K\r\nZ", 0, 79, ' ',
         0x1F, 2, 0},
        {"ESC[k as ESC[K", "ab" + E + "[44m" + E + "[kZ", 0, 79, ' ', 0x17, 1, 0},
        {"ESC[K row after is empty", "0123456789" + E + "[K\r\nZ", 2, 0, 'Z', 0x07, 2, 0},
        {"ESC[2J clears, bottom stays", "\n\n\nabc" + E + "[2JZ", 3, 0, ' ', 0x00, 3, 0},
        {"ESC[2J homes the cursor", "\n\n\nabc" + E + "[2JZ", 0, 0, 'Z', 0x07, 3, 0},
        {"ESC[J other than 2 does nothing", "abc" + E + "[JZ", 0, 0, 'a', 0x07, 0, 0},
        {"save and restore", E + "[3;3H" + E + "[s" + E + "[10;10H" + E + "[uZ", 2, 2, 'Z', 0x07, 2,
         0},
        {"ESC[?7h ignored", E + "[?7hZ", 0, 0, 'Z', 0x07, 0, 0},
        {"ESC M dropped silently", E + "MZ", 0, 0, 'Z', 0x07, 0, 0},
        {"unknown letter flagged", E + "[6nZ", 0, 0, 'Z', 0x07, 0, 1},
        {"ESC[?7l flagged", E + "[?7lZ", 0, 0, 'Z', 0x07, 0, 1},
        {"ANSI music flagged", E + "[MFT120", 0, 0, 'F', 0x07, 0, 1},
        {"CR ends a sequence", E + "[1\rZ", 0, 0, 'Z', 0x07, 0, 1},
        {"80 digits: 76 bytes then the rest", E + "[" + std::string(80, '1'), 0, 0, '1', 0x07, 0,
         1},
        {"SUB ends the part",
         "ab\x1a"
         "cd",
         0, 2, ' ', 0x00, 0, 0},
        {"row 400 dropped", E + "[400BZ", 0, 0, ' ', 0x00, 0, 0},
        {"row 399 kept", E + "[399BZ", 399, 0, 'Z', 0x07, 399, 0},
    };
}

// Nothing is reset between cases: they rely on each decode clearing the cells, attribute,
// bottom_row and flag itself. EXPECT lets the remaining cases run after a mismatch.
TEST(AnsiInterpreter, TableOfSequences) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        decode(c.input);
        EXPECT_EQ(ch(c.row, c.col), c.ch);
        EXPECT_EQ(at(c.row, c.col), c.attr);
        EXPECT_EQ(ormview::bottom_row, c.bottom);
        EXPECT_EQ(ormview::bad_ansi, c.bad);
    }
}

TEST(AnsiInterpreter, SeventySixByteCollectionLimit) {
    // ESC and [ count towards the 76 bytes, so the sequence takes 74 of the 80 digits.
    decode(E + "[" + std::string(80, '1'));
    // The 76th byte ended the sequence; the last six digits are characters.
    for (int c = 0; c < 6; ++c) EXPECT_EQ(ch(0, c), '1');
    EXPECT_EQ(ch(0, 6), ' ');
    EXPECT_EQ(ormview::bad_ansi, 1);
}

TEST(AnsiInterpreter, EscapeSpansTheTwoParts) {
    // ESC is the last byte of the first part, so the half-read sequence has to carry over. It
    // takes no cell, which puts B in column 1; 0x0A is green 2 plus intensity 8.
    decode("A" + E, "[1;32mB");
    EXPECT_EQ(ch(0, 1), 'B');
    EXPECT_EQ(at(0, 1), 0x0A);
    EXPECT_EQ(ormview::bad_ansi, 0);
}

TEST(AnsiInterpreter, SubEndsOnlyItsPart) {
    // The literal is split because c and d are hex digits and would join the \x1a escape. The
    // second part goes on at column 2, where SUB stopped the first.
    decode(
        "ab\x1a"
        "cd",
        "ef");
    EXPECT_EQ(ch(0, 1), 'b');
    EXPECT_EQ(ch(0, 2), 'e');
    EXPECT_EQ(ch(0, 3), 'f');
}

TEST(AnsiInterpreter, EveryDecodeStartsClean) {
    // Leaves a bold red-background attribute, text in row 30 and bottom_row 30 behind, to be gone
    // after the next decode. Cleared cells have attribute 0x00, not the 0x07 that text starts
    // with.
    decode(E + "[1;41m" + std::string(30, '\n') + "junk");
    decode("A");
    EXPECT_EQ(ormview::bottom_row, 0);
    EXPECT_EQ(at(0, 0), 0x07);
    EXPECT_EQ(ch(30, 0), ' ');
    EXPECT_EQ(at(30, 0), 0x00);
}

TEST(AnsiInterpreter, SavedPositionOutlivesADecode) {
    // Saves row 4, column 8. Since this survives, a lone ESC[u depends on whatever an earlier
    // decode saved.
    decode(E + "[5;9H" + E + "[s");
    decode(E + "[uZ");
    EXPECT_EQ(ch(4, 8), 'Z');
}

TEST(AnsiInterpreter, RunawayCursorNeverTurnsNegative) {
    // 40000 cursor-down moves over both parts, then moves far past every edge.
    std::string a, b;
    // 21000 + 19000 = 40000 steps pass 32767, where a signed 16-bit row would turn negative. At
    // three bytes each they need 120000 bytes, too many for one part's 16-bit length.
    for (int i = 0; i < 21000; ++i) a += E + "[B";
    for (int i = 0; i < 19000; ++i) b += E + "[B";
    b += "Z" + E + "[9999;99999HZ" + E + "[65535CZ" + E + "[65535BZ";
    decode(a + "Z", b);
    EXPECT_GE(ormview::y, 0);
    EXPECT_GE(ormview::x, 0);
    // The cursor crossed rows 1 to 399 without storing a character, so bottom_row stays 0.
    EXPECT_EQ(ormview::bottom_row, 0);
    EXPECT_EQ(ch(0, 0), ' ');
    decode(std::string(40000, '\n') + E + "[40000A" + "Z");
    EXPECT_EQ(ch(0, 0), 'Z');  // up from the deepest row reaches the top
}

TEST(AnsiInterpreter, RowsBeyondBottomStayCleared) {
    // 400 characters fill rows 0 to 4 exactly; reaching the end of row 4 must neither raise
    // bottom_row nor spill the blue background into row 5.
    decode(E + "[44m" + std::string(5 * 80, 'x'));
    EXPECT_EQ(ormview::bottom_row, 4);
    for (int c = 0; c < 80; ++c) {
        EXPECT_EQ(ch(5, c), ' ');
        EXPECT_EQ(at(5, c), 0);
    }
}

TEST(AnsiInterpreter, RandomBytesStayInsideTheBuffer) {
    // Sequence-heavy noise: every byte from a small alphabet of ANSI bytes and noise.
    std::mt19937 rng(1234);
    const std::string alphabet = "\x1b[;0123456789ABCDHfJKkmsuh?\r\n\x1a xM";
    std::vector<uint8_t> a(64000), b(64000);
    // Even rounds draw the first part from the alphabet, odd rounds from all byte values. The
    // fixed seed repeats the same bytes on every run.
    for (int round = 0; round < 40; ++round) {
        for (auto& v : a)
            v = round % 2 ? static_cast<uint8_t>(rng()) : alphabet[rng() % alphabet.size()];
        for (auto& v : b) v = static_cast<uint8_t>(rng());
        ormview::translate_ansi(a.data(), b.data(), 64000, static_cast<uint16_t>(rng() % 64001));
        // ASSERT stops at the first broken bound, since later rounds would start from damaged
        // state.
        ASSERT_LT(ormview::bottom_row, 400);
        ASSERT_GE(ormview::x, 0);
        ASSERT_GE(ormview::y, 0);
        ASSERT_LE(ormview::ansiptr, 76);
    }
}

}  // namespace
