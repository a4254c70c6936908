// bogletool: writes BOGLENET's binary data files from their readable sources.
//
//   bogletool palette SOURCE PALETTE.DAT   256 DAC colours and the colour sections (898 bytes)
//   bogletool font    SOURCE FONTLOW.DAT   glyph records for the codes 33 to 132 (6500 bytes)
//   bogletool object  SOURCE NAME.3D       a 3D object: vertices and planes
//
// Palette source, one statement a line ('#' starts a comment):
//   rgb INDEX R G B                         one entry, 6-bit components 0-63
//   ramp FIRST LAST R1 G1 B1 R2 G2 B2       entries FIRST..LAST blended from the first colour
//                                           to the second, both ends included
//   section S START SIZE                    section S starts at START, SIZE units of 8 entries
//   sections N                              the stored section count (default: highest S + 1)
// Font source: "glyph C [WIDTH]" (C a character, or a number such as 65 or 0x41; '#' must be
//   given as 35) followed by
//   eight rows of up to eight columns; '.' is empty, 1-9 and a-z are the shades 1 to 35. The
//   width defaults to the longest row without its trailing dots.
// Object source:
//   vertex X Y Z
//   plane A B C D SECTION                   triangle A B C, reference vertex D (0-based)
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

[[noreturn]] void Die(const std::string& where, const std::string& msg) {
    std::cerr << "bogletool: " << where << ": " << msg << "\n";
    std::exit(1);
}

std::vector<std::string> ReadLines(const char* path) {
    std::ifstream in(path);
    if (!in) Die(path, "cannot open");
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::string StripComment(const std::string& s) {
    auto p = s.find('#');
    return p == std::string::npos ? s : s.substr(0, p);
}

long Number(const std::string& tok, const std::string& where, long lo, long hi) {
    char* end = nullptr;
    long v = std::strtol(tok.c_str(), &end, 0);
    if (tok.empty() || *end != '\0') Die(where, "not a number: " + tok);
    if (v < lo || v > hi) Die(where, "out of range: " + tok);
    return v;
}

void Put16(std::vector<uint8_t>& out, long v) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

void PutDouble(std::vector<uint8_t>& out, double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

void WriteFile(const char* path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) Die(path, "cannot write");
}

std::vector<uint8_t> Palette(const char* src) {
    uint8_t rgb[768] = {};
    long sections[32] = {}, sizes[32] = {};
    long num = -1, highest = -1;
    int n = 0;
    for (const auto& raw : ReadLines(src)) {
        ++n;
        std::string where = std::string(src) + ":" + std::to_string(n);
        std::istringstream ss(StripComment(raw));
        std::string cmd;
        if (!(ss >> cmd)) continue;
        std::vector<std::string> a;
        for (std::string t; ss >> t;) a.push_back(t);
        if (cmd == "rgb" && a.size() == 4) {
            long i = Number(a[0], where, 0, 255);
            for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = Number(a[1 + c], where, 0, 63);
        } else if (cmd == "ramp" && a.size() == 8) {
            long f = Number(a[0], where, 0, 255), l = Number(a[1], where, f, 255);
            long c1[3], c2[3];
            for (int c = 0; c < 3; ++c) {
                c1[c] = Number(a[2 + c], where, 0, 63);
                c2[c] = Number(a[5 + c], where, 0, 63);
            }
            for (long i = f; i <= l; ++i) {
                for (int c = 0; c < 3; ++c) {
                    const long span = l - f;
                    const long v =
                        span ? c1[c] + std::lround(double(c2[c] - c1[c]) * (i - f) / span) : c1[c];
                    rgb[i * 3 + c] = static_cast<uint8_t>(v);
                }
            }
        } else if (cmd == "section" && a.size() == 3) {
            long s = Number(a[0], where, 0, 31);
            sections[s] = Number(a[1], where, 0, 255);
            sizes[s] = Number(a[2], where, 0, 32);
            if (s > highest) highest = s;
        } else if (cmd == "sections" && a.size() == 1) {
            num = Number(a[0], where, 0, 32);
        } else {
            Die(where, "unknown statement: " + raw);
        }
    }
    std::vector<uint8_t> out(rgb, rgb + 768);
    Put16(out, num >= 0 ? num : highest + 1);
    for (long v : sections) Put16(out, v);
    for (long v : sizes) Put16(out, v);
    return out;
}

int Shade(char ch) {
    if (ch == '.' || ch == ' ') return 0;
    if (ch >= '1' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'z') return ch - 'a' + 10;
    return -1;
}

std::vector<uint8_t> Font(const char* src) {
    std::vector<uint8_t> out(6500, 0);
    auto lines = ReadLines(src);
    for (size_t n = 0; n < lines.size(); ++n) {
        std::string where = std::string(src) + ":" + std::to_string(n + 1);
        std::istringstream ss(StripComment(lines[n]));
        std::string cmd, ch, width;
        if (!(ss >> cmd)) continue;
        if (cmd != "glyph" || !(ss >> ch)) Die(where, "expected: glyph C [WIDTH]");
        long code = ch.size() == 1 ? static_cast<unsigned char>(ch[0]) : Number(ch, where, 33, 132);
        if (code < 33 || code > 132) Die(where, "no glyph record for code " + std::to_string(code));
        uint8_t* rec = &out[(code - 33) * 65];
        long w = 0;
        for (int k = 0; k < 8; ++k) {
            if (++n >= lines.size()) Die(where, "glyph needs eight rows");
            std::string row = lines[n];
            if (row.size() > 8) Die(where, "row wider than eight columns");
            size_t used = row.find_last_not_of(". ");
            if (used != std::string::npos && static_cast<long>(used) + 1 > w) w = used + 1;
            for (size_t j = 0; j < row.size(); ++j) {
                int s = Shade(row[j]);
                if (s < 0) Die(where, std::string("bad shade '") + row[j] + "'");
                rec[1 + 8 * j + k] = static_cast<uint8_t>(s);
            }
        }
        if (ss >> width) w = Number(width, where, 0, 8);
        rec[0] = static_cast<uint8_t>(w);
    }
    return out;
}

std::vector<uint8_t> Object(const char* src) {
    std::vector<double> verts;
    std::vector<long> planes;
    int n = 0;
    for (const auto& raw : ReadLines(src)) {
        ++n;
        std::string where = std::string(src) + ":" + std::to_string(n);
        std::istringstream ss(StripComment(raw));
        std::string cmd;
        if (!(ss >> cmd)) continue;
        if (cmd == "vertex") {
            double x, y, z;
            if (!(ss >> x >> y >> z)) Die(where, "expected: vertex X Y Z");
            verts.insert(verts.end(), {x, y, z});
        } else if (cmd == "plane") {
            std::string t;
            std::vector<long> p;
            while (ss >> t) p.push_back(Number(t, where, 0, 32767));
            if (p.size() != 5 || p[4] > 255) Die(where, "expected: plane A B C D SECTION");
            planes.insert(planes.end(), p.begin(), p.end());
        } else {
            Die(where, "unknown statement: " + raw);
        }
    }
    const long nv = static_cast<long>(verts.size() / 3), np = static_cast<long>(planes.size() / 5);
    for (size_t i = 0; i < planes.size(); ++i) {
        if (i % 5 != 4 && planes[i] >= nv) Die(src, "a plane names a vertex that is not there");
    }
    std::vector<uint8_t> out(104, 0);
    Put16(out, nv);
    Put16(out, np);
    for (double d : verts) PutDouble(out, d);
    for (long i = 0; i < np; ++i) {
        out.push_back(0);
        for (int k = 0; k < 4; ++k) Put16(out, planes[i * 5 + k]);
        out.push_back(static_cast<uint8_t>(planes[i * 5 + 4]));
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: bogletool palette|font|object SOURCE OUTPUT\n";
        return 2;
    }
    std::string kind = argv[1];
    if (kind == "palette") {
        WriteFile(argv[3], Palette(argv[2]));
    } else if (kind == "font") {
        WriteFile(argv[3], Font(argv[2]));
    } else if (kind == "object") {
        WriteFile(argv[3], Object(argv[2]));
    } else {
        std::cerr << "bogletool: unknown kind " << kind << "\n";
        return 2;
    }
    return 0;
}
