/*
 * Walks the input byte by byte, storing cells or moving the cursor. While ansiptr is zero, bytes
 * are text or control codes; an Esc sets it to one, and the following bytes gather in ansistr
 * until one ends the sequence. execute_ansi then parses the numbers, changes the cursor, attribute
 * or buffer, and zeroes ansiptr so that text resumes. The cursor, attribute and collecting state
 * are globals that translate_ansi sets before its loop.
 */
#include "ansi.h"

#include <cstring>

#include "../common/settings.h"

namespace ormview {

uint8_t charbuf[kPicCells];
uint8_t attrbuf[kPicCells];
uint16_t bottom_row;

// x may stand at 80 or more between characters, because the wrap waits until the next character is
// stored.
int16_t x, y;
int16_t attribute;
int16_t oldx, oldy;
char ansistr[81];
// Number of bytes held in ansistr; zero means no sequence is open.
uint16_t ansiptr;

namespace {

// PC colour for each ANSI colour number (ANSI orders red before blue).
constexpr uint8_t kColorTable[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr int kMaxCollect = 75;  // a sequence ends when it would grow past 76 bytes
constexpr int kMaxParams = 10;
// Nine digits reach at most 999999999, which fits the 32-bit sum in parse_params.
constexpr int kMaxParamChars = 9;
// Cursor coordinates stay in this range; rows from 400 on are dropped anyway.
constexpr int32_t kMaxCoord = 32767;

inline bool is_collect_byte(uint8_t c) {
    return (c >= '0' && c <= '9') || c == '[' || c == ';' || c == '?';
}

inline int16_t clamp_coord(int32_t v) {
    return static_cast<int16_t>(v < 0 ? 0 : (v > kMaxCoord ? kMaxCoord : v));
}

// Splits the parameter text between "[" and the command letter. Returns the number of
// parameters; values are the leading digits of each piece (at most nine), as 16-bit numbers.
int parse_params(const char* text, int len, uint16_t* params) {
    int count = 0;
    int start = 0;
    for (int i = 0; i <= len; ++i) {
        if (i < len && text[i] != ';') continue;
        bool ended_by_semicolon = i < len;
        // An empty piece counts as 0 only when a semicolon closes it: ";5" gives 0 and 5, "5;"
        // gives just 5, and empty text gives none.
        if (ended_by_semicolon || i > start) {
            uint32_t value = 0;
            for (int k = start; k < i && k - start < kMaxParamChars; ++k) {
                char c = text[k];
                if (c < '0' || c > '9') break;
                value = value * 10 + static_cast<uint32_t>(c - '0');
            }
            // Pieces past the tenth are dropped. The cast keeps the low 16 bits, so 65537 becomes
            // 1.
            if (count < kMaxParams) params[count++] = static_cast<uint16_t>(value);
        }
        start = i + 1;
    }
    return count;
}

void select_rendition(const uint16_t* params, int count) {
    static const uint16_t kReset[1] = {0};
    // A bare "m" acts like "0m" and resets the attribute to 7.
    if (count == 0) {
        params = kReset;
        count = 1;
    }
    for (int i = 0; i < count; ++i) {
        uint16_t v = params[i];
        if (v == 0) {
            attribute = 7;
        } else if (v == 1) {
            attribute |= 0x08;
        } else if (v == 5) {
            attribute |= 0x80;
        } else if (v == 7) {
            // Swaps the two 3-bit colours while bits 3 and 7 stay put: 0x0F becomes 0x78.
            int fg = attribute & 7;
            int bg = (attribute >> 4) & 7;
            attribute = static_cast<int16_t>((attribute & 0x88) | (fg << 4) | bg);
        } else if (v == 8) {
            attribute = 0;
        } else if (v >= 30 && v <= 37) {
            setfgc(kColorTable[v - 30]);
        } else if (v >= 40 && v <= 47) {
            setbgc(kColorTable[v - 40]);
        }
    }
}

}  // namespace

void setfgc(int i) {
    // Bit 3 survives, so "1;31" goes from 7 to 0x0F and then to 0x0C.
    attribute = static_cast<int16_t>((attribute & 0xF8) | i);
}

void setbgc(int i) {
    attribute = static_cast<int16_t>((attribute & 0x8F) | (i << 4));
}

void clear_buffer() {
    std::memset(charbuf, 0x20, sizeof charbuf);
    std::memset(attrbuf, 0, sizeof attrbuf);
    x = 0;
    y = 0;
}

void add_character(uint8_t ch) {
    if (x > 79) {
        // A cursor move can leave x far to the right: x = 165 wraps to two rows down, column 5.
        y = clamp_coord(int32_t{y} + x / 80);
        x = static_cast<int16_t>(x % 80);
    }
    if (x < 0) x = 0;
    if (y >= kPicRows) return;
    if (y > bottom_row) bottom_row = static_cast<uint16_t>(y);
    int cell = y * kPicCols + x;
    charbuf[cell] = ch;
    attrbuf[cell] = static_cast<uint8_t>(attribute);
}

void execute_ansi() {
    if (ansiptr < 2 || ansistr[1] != '[') {
        ansiptr = 0;
        return;
    }
    char letter = ansistr[ansiptr - 1];
    uint16_t params[kMaxParams] = {};
    // The 3 leaves out Esc, "[" and the letter: "1;31m" makes ansiptr 7, so four characters are
    // parsed.
    int count = parse_params(ansistr + 2, ansiptr - 3, params);
    int32_t n = params[0];
    int32_t m = params[1];
    // An explicit 0 also moves by one.
    if ((letter >= 'A' && letter <= 'D') && n == 0) n = 1;
    switch (letter) {
        case 'A':
            y = clamp_coord(y - n);
            break;
        case 'B':
            y = clamp_coord(y + n);
            break;
        case 'C':
            x = clamp_coord(x + n);
            break;
        case 'D':
            x = clamp_coord(x - n);
            break;
        case 'H':
        case 'f':
            // Positions count from 1 in the stream and from 0 here; a missing or zero value means
            // 1, so "5;10H" gives row 4, column 9.
            y = clamp_coord((n == 0 ? 1 : n) - 1);
            x = clamp_coord((m == 0 ? 1 : m) - 1);
            break;
        case 'J':
            // This also homes the cursor, but bottom_row keeps its value.
            if (n == 2) clear_buffer();
            break;
        case 'K':
        case 'k':
            // The blanks take the current attribute, and add_character leaves x alone below 80, so
            // the loop advances it.
            while (x < 80) {
                add_character(' ');
                ++x;
            }
            y = clamp_coord(y + 1);
            x = 0;
            break;
        case 'h':
            break;
        case 'm':
            select_rendition(params, count);
            break;
        case 's':
            oldx = x;
            oldy = y;
            break;
        case 'u':
            x = oldx;
            y = oldy;
            break;
        default:
            bad_ansi = 1;
            break;
    }
    ansiptr = 0;
}

void translate_ansi(const uint8_t* buf1, const uint8_t* buf2, uint16_t length1, uint16_t length2) {
    clear_buffer();
    bad_ansi = 0;
    bottom_row = 0;
    ansiptr = 0;
    attribute = 7;
    const uint8_t* parts[2] = {buf1, buf2};
    const uint16_t lengths[2] = {length1, length2};
    // ansistr and ansiptr carry over between the parts, so a sequence may be split across them.
    for (int p = 0; p < 2; ++p) {
        const uint8_t* data = parts[p];
        if (data == nullptr) continue;
        const uint16_t len = lengths[p];
        for (uint16_t i = 0; i < len; ++i) {
            const uint8_t c = data[i];
            if (ansiptr > 0) {
                uint16_t n = ansiptr;
                ansistr[n++] = static_cast<char>(c);
                ansiptr = n;
                // The byte that fails this test is stored as the command letter. If the second
                // byte is not "[", execute_ansi discards both bytes. A 76th byte ends the sequence
                // whatever it is, leaving room for the zero.
                if (!(is_collect_byte(c) && ansistr[1] == '[' && n <= kMaxCollect)) {
                    ansistr[n] = 0;
                    execute_ansi();
                }
            } else if (c == 27) {
                ansistr[0] = 27;
                ansistr[1] = 0;
                ansiptr = 1;
            } else if (c == 13) {
                x = 0;
            } else if (c == 10) {
                y = clamp_coord(int32_t{y} + 1);
            } else if (c == 26) {
                break;
            } else if (x >= 0 && x < 79 && y >= 0 && y < kPicRows) {
                // The common case, a character inside a row: two stores and the next column.
                const int16_t cx = x, cy = y;
                if (cy > bottom_row) bottom_row = static_cast<uint16_t>(cy);
                const int cell = cy * kPicCols + cx;
                const uint8_t a = static_cast<uint8_t>(attribute);
                charbuf[cell] = c;
                attrbuf[cell] = a;
                x = static_cast<int16_t>(cx + 1);
            } else {
                add_character(c);
                x = clamp_coord(int32_t{x} + 1);
            }
        }
    }
}

}  // namespace ormview
