// ansidocs: turns a readable art document (a UTF-8 art file and a colour layer) into the ANSI
// byte stream that ORMVIEW embeds, padded to an exact size, and checks that the stream decodes
// back to the same cells and to the expected number of rows.
//
//   ansidocs ART COLOURS SIZE ROWS SYMBOL OUT.cpp [OUT.ans]
//
// ART: one line of text per screen row (at most 80 characters, code page 437 glyphs in UTF-8).
// COLOURS: "//" comment lines and a legend of "KEY HH description" lines (HH = text attribute in
// hex), a line "----", then one line per row with one key per cell. A colour line shorter than its
// art line repeats its last key; an empty colour line uses the first key of the legend. The stream
// is padded with the DOS end-of-file mark 1Ah followed by zero bytes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../../viewer/ansi/ansi.h"
#include "../../viewer/common/settings.h"
#include "../common/cp437.h"

namespace {

struct Cell {
    uint8_t ch = 0x20;
    uint8_t attr = 0;
};
using Row = std::vector<Cell>;  // 80 cells

[[noreturn]] void fail(const std::string& msg) {
    std::fprintf(stderr, "ansidocs: %s\n", msg.c_str());
    std::exit(1);
}

std::vector<std::string> read_lines(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) fail(std::string("cannot open ") + path);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::u32string utf8_decode(const std::string& s, const std::string& where) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (extra < 0) fail(where + ": bad UTF-8");
        char32_t cp = extra == 0 ? c : (c & (0x3F >> extra));
        for (int k = 1; k <= extra; ++k) {
            if (i + k >= s.size()) fail(where + ": bad UTF-8");
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        }
        out.push_back(cp);
        i += extra + 1;
    }
    return out;
}

uint8_t to_cp437(char32_t cp, const std::string& where) {
    if (cp == 0x20) return 0x20;
    for (int b = 1; b < 256; ++b) {
        if (kCp437[b] == cp) {
            // These bytes steer the interpreter and cannot be stored as glyphs.
            if (b == 10 || b == 13 || b == 26 || b == 27) break;
            return static_cast<uint8_t>(b);
        }
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, ": character U+%04X has no code page 437 glyph here",
                  static_cast<unsigned>(cp));
    fail(where + buf);
}

// A cell that shows only a black background: the same whatever its foreground.
bool is_blank(const Cell& c) {
    return c.ch == 0x20 && (c.attr & 0xF0) == 0;
}

Cell canonical(Cell c) {
    return is_blank(c) ? Cell{} : c;
}

std::vector<Row> load(const char* art_path, const char* col_path, int rows) {
    std::vector<std::string> art = read_lines(art_path);
    std::vector<std::string> col = read_lines(col_path);
    while (!art.empty() && art.back().empty() && static_cast<int>(art.size()) > rows)
        art.pop_back();
    if (static_cast<int>(art.size()) != rows) {
        fail(std::string(art_path) + ": " + std::to_string(art.size()) + " rows, expected " +
             std::to_string(rows));
    }
    std::map<char32_t, uint8_t> legend;
    char32_t first_key = 0;
    size_t i = 0;
    for (; i < col.size() && col[i] != "----"; ++i) {
        if (col[i].empty() || col[i].rfind("//", 0) == 0) continue;
        const std::string& l = col[i];
        unsigned v = 0;
        if (l.size() < 4 || l[1] != ' ' || static_cast<unsigned char>(l[0]) >= 0x80 ||
            std::sscanf(l.c_str() + 2, "%2x", &v) != 1) {
            fail(std::string(col_path) + ": bad legend line " + l);
        }
        if (legend.empty()) first_key = static_cast<char32_t>(l[0]);
        legend[static_cast<char32_t>(l[0])] = static_cast<uint8_t>(v);
    }
    if (i == col.size()) fail(std::string(col_path) + ": no ---- line after the legend");
    std::vector<std::string> layer(col.begin() + static_cast<long>(i) + 1, col.end());
    layer.resize(static_cast<size_t>(rows));

    std::vector<Row> grid(static_cast<size_t>(rows), Row(80));
    for (int r = 0; r < rows; ++r) {
        std::string where = std::string(art_path) + ":" + std::to_string(r + 1);
        std::u32string text = utf8_decode(art[static_cast<size_t>(r)], where);
        std::u32string keys = utf8_decode(layer[static_cast<size_t>(r)], col_path);
        if (text.size() > 80) fail(where + ": longer than 80 columns");
        if (keys.empty()) keys.push_back(first_key);
        for (size_t c = 0; c < text.size(); ++c) {
            char32_t key = c < keys.size() ? keys[c] : keys.back();
            auto it = legend.find(key);
            if (it == legend.end()) fail(where + ": colour key not in the legend");
            grid[static_cast<size_t>(r)][c] = canonical({to_cp437(text[c], where), it->second});
        }
    }
    return grid;
}

// ANSI colour number of each PC colour.
constexpr int kAnsiColor[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void set_attr(std::string& out, uint8_t& cur, uint8_t want) {
    if (cur == want) return;
    std::vector<int> codes;
    if (((cur & 0x08) && !(want & 0x08)) || ((cur & 0x80) && !(want & 0x80))) {
        codes.push_back(0);
        cur = 7;
    }
    if ((want & 0x08) && !(cur & 0x08)) codes.push_back(1);
    if ((want & 0x80) && !(cur & 0x80)) codes.push_back(5);
    if ((want & 7) != (cur & 7)) codes.push_back(30 + kAnsiColor[want & 7]);
    if ((want & 0x70) != (cur & 0x70)) codes.push_back(40 + kAnsiColor[(want >> 4) & 7]);
    out += "\x1b[";
    for (size_t i = 0; i < codes.size(); ++i) {
        if (i) out += ';';
        out += std::to_string(codes[i]);
    }
    out += 'm';
    cur = want;
}

std::string encode(const std::vector<Row>& grid) {
    std::string out;
    uint8_t cur = 7;
    for (size_t r = 0; r < grid.size(); ++r) {
        const Row& row = grid[r];
        int last = 79;
        while (last >= 0 && is_blank(row[static_cast<size_t>(last)])) --last;
        for (int c = 0; c <= last;) {
            if (is_blank(row[static_cast<size_t>(c)])) {
                int run = 0;
                while (is_blank(row[static_cast<size_t>(c + run)])) ++run;
                if ((cur & 0xF0) == 0 && run <= 4) {
                    out.append(static_cast<size_t>(run), ' ');
                } else {
                    out += "\x1b[" + (run > 1 ? std::to_string(run) : std::string()) + "C";
                }
                c += run;
                continue;
            }
            set_attr(out, cur, row[static_cast<size_t>(c)].attr);
            out += static_cast<char>(row[static_cast<size_t>(c)].ch);
            ++c;
        }
        if (r + 1 < grid.size()) out += "\r\n";
    }
    return out;
}

void check(const std::string& data, const std::vector<Row>& grid) {
    using ormview::attrbuf, ormview::bad_ansi, ormview::bottom_row, ormview::charbuf;
    ormview::translate_ansi(reinterpret_cast<const uint8_t*>(data.data()), nullptr,
                            static_cast<uint16_t>(data.size()), 0);
    if (bad_ansi) fail("the stream has unknown codes");
    if (static_cast<size_t>(bottom_row) + 1 != grid.size()) {
        fail("the stream decodes to " + std::to_string(bottom_row + 1) + " rows, expected " +
             std::to_string(grid.size()));
    }
    for (size_t r = 0; r < grid.size(); ++r) {
        for (size_t c = 0; c < 80; ++c) {
            size_t cell = r * 80 + c;
            Cell got = canonical({charbuf[cell], attrbuf[cell]});
            if (got.ch != grid[r][c].ch || got.attr != grid[r][c].attr) {
                fail("decoded cell differs at row " + std::to_string(r) + ", column " +
                     std::to_string(c));
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 7) {
        std::fprintf(stderr, "usage: ansidocs ART COLOURS SIZE ROWS SYMBOL OUT.cpp [OUT.ans]\n");
        return 2;
    }
    const size_t size = std::strtoul(argv[3], nullptr, 10);
    const int rows = std::atoi(argv[4]);
    const std::string symbol = argv[5];
    std::vector<Row> grid = load(argv[1], argv[2], rows);
    std::string data = encode(grid);
    if (data.size() + 1 > size) {
        fail(std::string(argv[1]) + ": " + std::to_string(data.size()) +
             " bytes of ANSI, more than the " + std::to_string(size - 1) + " that fit");
    }
    std::fprintf(stderr, "ansidocs: %s uses %zu of %zu bytes\n", symbol.c_str(), data.size(), size);
    data += '\x1a';
    data.append(size - data.size(), '\0');
    check(data, grid);

    std::ostringstream cpp;
    cpp << "// Generated by tools/ansidocs from " << argv[1] << ". Do not edit.\n"
        << "#include <cstdint>\n\n"
        << "namespace ormview {\n\n"
        << "extern const uint8_t " << symbol << "[" << size << "] = {";
    for (size_t i = 0; i < data.size(); ++i) {
        if (i % 16 == 0) cpp << "\n   ";
        cpp << " " << static_cast<unsigned>(static_cast<uint8_t>(data[i])) << ",";
    }
    cpp << "\n};\n\n}  // namespace ormview\n";
    std::ofstream(argv[6], std::ios::binary) << cpp.str();
    if (argc > 7) std::ofstream(argv[7], std::ios::binary) << data;
    return 0;
}
