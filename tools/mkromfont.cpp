// mkromfont: builds the video BIOS's code page 437 ROM fonts from Debian console fonts.
//
//   mkromfont <consolefonts-dir> <out.cpp>
//
// 8x16: default8x16.psf.gz, whose Unicode table names the character of every glyph.
// 8x14 and 8x8: cp865-8xN.psf.gz and cp850-8xN.psf.gz carry no Unicode table; their glyphs are in
// the order of their code page, which serves as the table. Each code page 437 character is looked
// up in cp865 first, then in cp850 (for the few characters code page 865 lacks).
// Exits with status 1 and a message when a font cannot be read or a character has no glyph.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "common/cp437.h"

namespace {

const uint16_t kCp850High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0, 0x00A9, 0x2563, 0x2551, 0x2557,
    0x255D, 0x00A2, 0x00A5, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4, 0x00F0, 0x00D0, 0x00CA, 0x00CB,
    0x00C8, 0x0131, 0x00CD, 0x00CE, 0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE, 0x00DE, 0x00DA, 0x00DB, 0x00D9,
    0x00FD, 0x00DD, 0x00AF, 0x00B4, 0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};

struct PsfFont {
    int height = 0;
    std::vector<uint8_t> glyphs;       // count * height bytes
    std::multimap<uint32_t, int> map;  // Unicode -> glyph index
    bool has_table = false;
};

bool read_gz(const std::string& path, std::vector<uint8_t>* out, std::string* err) {
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) {
        *err = "cannot open " + path;
        return false;
    }
    uint8_t buf[8192];
    int n;
    while ((n = gzread(f, buf, sizeof buf)) > 0) out->insert(out->end(), buf, buf + n);
    bool ok = n == 0;
    gzclose(f);
    if (!ok) *err = "cannot read " + path;
    return ok;
}

// PSF1: 36h 04h, mode (bit 0: 512 glyphs, bit 1: Unicode table), height, glyphs, then per glyph
// 16-bit little-endian code points ended by FFFFh (FFFEh starts sequences, which are skipped).
bool load_psf1(const std::string& path, PsfFont* font, std::string* err) {
    std::vector<uint8_t> d;
    if (!read_gz(path, &d, err)) return false;
    if (d.size() < 4 || d[0] != 0x36 || d[1] != 0x04) {
        *err = path + ": not a PSF1 font";
        return false;
    }
    int mode = d[2];
    font->height = d[3];
    int count = (mode & 1) ? 512 : 256;
    size_t glyph_bytes = static_cast<size_t>(count) * font->height;
    if (font->height == 0 || d.size() < 4 + glyph_bytes) {
        *err = path + ": truncated glyph data";
        return false;
    }
    font->glyphs.assign(d.begin() + 4, d.begin() + 4 + glyph_bytes);
    font->has_table = (mode & 2) != 0;
    if (!font->has_table) return true;
    size_t pos = 4 + glyph_bytes;
    for (int g = 0; g < count; ++g) {
        bool sequence = false;
        for (;;) {
            if (pos + 2 > d.size()) {
                *err = path + ": truncated Unicode table";
                return false;
            }
            uint32_t u = d[pos] | d[pos + 1] << 8;
            pos += 2;
            if (u == 0xFFFF) break;
            if (u == 0xFFFE) {
                sequence = true;
                continue;
            }
            if (!sequence) font->map.emplace(u, g);
        }
    }
    return true;
}

// A font without a Unicode table is given the one of its code page (glyph i = character i).
void table_from_codepage(PsfFont* font, const uint16_t* high) {
    font->map.clear();
    for (int i = 0; i < 256; ++i) font->map.emplace(i < 128 ? kCp437[i] : high[i - 128], i);
}

// Glyph index of code point u, or -1. A code page 437 NUL is shown as a blank cell.
int find_glyph(const PsfFont& f, uint32_t u) {
    auto it = f.map.find(u);
    if (it != f.map.end()) return it->second;
    if (u == 0) return find_glyph(f, 0x20);
    return -1;
}

void emit(FILE* out, const char* name, const std::vector<uint8_t>& bytes) {
    std::fprintf(out, "const uint8_t %s[%zu] = {\n", name, bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::fprintf(out, "%s0x%02X,%s", i % 16 == 0 ? "    " : "", bytes[i],
                     i % 16 == 15 ? "\n" : " ");
    }
    std::fprintf(out, "};\n");
}

// Glyphs of all 256 code page 437 characters from `font`, else from `fallback`; names the
// characters that neither has in `missing`.
void build_table(const PsfFont& font, const PsfFont* fallback, const char* name,
                 std::vector<uint8_t>* out, std::string* missing) {
    out->assign(256 * font.height, 0);
    for (int c = 0; c < 256; ++c) {
        const PsfFont* src = &font;
        int g = find_glyph(font, kCp437[c]);
        if (g < 0 && fallback && fallback->height == font.height) {
            src = fallback;
            g = find_glyph(*fallback, kCp437[c]);
        }
        if (g < 0) {
            char m[64];
            std::snprintf(m, sizeof m, " %02Xh(U+%04X, %s)", c, static_cast<unsigned>(kCp437[c]),
                          name);
            *missing += m;
            continue;
        }
        std::copy_n(src->glyphs.begin() + g * font.height, font.height,
                    out->begin() + c * font.height);
    }
}

int fail(const std::string& msg) {
    std::fprintf(stderr, "mkromfont: %s\n", msg.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return fail("usage: mkromfont <consolefonts-dir> <out.cpp>");
    std::string dir = argv[1];
    std::string err;
    PsfFont f16, f865, f850;
    if (!load_psf1(dir + "/default8x16.psf.gz", &f16, &err) ||
        !load_psf1(dir + "/cp865-8x8.psf.gz", &f865, &err) ||
        !load_psf1(dir + "/cp850-8x8.psf.gz", &f850, &err)) {
        return fail(err);
    }
    if (f16.height != 16 || !f16.has_table)
        return fail("default8x16: expected 8x16 with a Unicode table");
    if (f865.height != 8 || f850.height != 8) return fail("cp865-8x8/cp850-8x8: expected 8x8");
    uint16_t cp865_high[128];
    for (int i = 0; i < 128; ++i) cp865_high[i] = static_cast<uint16_t>(kCp437[128 + i]);
    cp865_high[0x9B - 128] = 0x00F8;  // o with stroke
    cp865_high[0x9D - 128] = 0x00D8;  // O with stroke
    cp865_high[0xAF - 128] = 0x00A4;  // currency sign
    if (!f865.has_table) table_from_codepage(&f865, cp865_high);
    if (!f850.has_table) table_from_codepage(&f850, kCp850High);

    PsfFont f865_14, f850_14;
    if (!load_psf1(dir + "/cp865-8x14.psf.gz", &f865_14, &err) ||
        !load_psf1(dir + "/cp850-8x14.psf.gz", &f850_14, &err)) {
        return fail(err);
    }
    if (f865_14.height != 14 || f850_14.height != 14)
        return fail("cp865-8x14/cp850-8x14: expected 8x14");
    if (!f865_14.has_table) table_from_codepage(&f865_14, cp865_high);
    if (!f850_14.has_table) table_from_codepage(&f850_14, kCp850High);

    std::vector<uint8_t> rom16, rom14, rom8;
    std::string missing;
    build_table(f16, nullptr, "8x16", &rom16, &missing);
    build_table(f865_14, &f850_14, "8x14", &rom14, &missing);
    build_table(f865, &f850, "8x8", &rom8, &missing);
    if (!missing.empty()) return fail("no glyph for code page 437 character(s):" + missing);

    FILE* out = std::fopen(argv[2], "w");
    if (!out) return fail(std::string("cannot write ") + argv[2]);
    std::fprintf(
        out,
        "// Generated by mkromfont from default8x16, cp865-8x14/8x8 and cp850-8x14/8x8.\n"
        "#include <cstdint>\n\nnamespace pc {\n\nextern const uint8_t kRomFont8x16[4096];\n"
        "extern const uint8_t kRomFont8x14[3584];\nextern const uint8_t kRomFont8x8[2048];\n\n");
    emit(out, "kRomFont8x16", rom16);
    emit(out, "kRomFont8x14", rom14);
    emit(out, "kRomFont8x8", rom8);
    std::fprintf(out, "\n}  // namespace pc\n");
    bool ok = std::fclose(out) == 0;
    if (!ok) return fail(std::string("cannot write ") + argv[2]);
    return 0;
}
