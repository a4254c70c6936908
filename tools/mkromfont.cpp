// mkromfont: builds the video BIOS's code page 437 ROM fonts from the TrueType conversions of the
// PC ROM fonts in Debian's fonts-pc and fonts-pc-extra.
//
//   mkromfont <font-dir> <out.cpp> [<out-8x16.bin>]
//
// Px_IBM_VGA8.ttf is the VGA's 8x16, Px_IBM_EGA8.ttf the 8x14 and Px_IBM_BIOS.ttf the PC BIOS
// 8x8; Px_IBM_VGA9.ttf and Px_IBM_EGA9.ttf, the same faces for 9-dot cells, give the 9x16 and
// 9x14 alternate tables. Each glyph is rendered by FreeType in monochrome at the font's native
// pixel size, which puts every outline edge on the pixel grid; the glyph's rows go into the
// character cell from the font's ascent down. The optional third argument also writes the 8x16
// table as 4096 raw bytes (for the tools that letter pictures in the ROM font).
//
//   mkromfont --code-pages <font-dir> <out.cpp>
//
// writes the upper halves of the other DOS code pages (common/codepages.h) in the same three
// faces, from the fonts' Unicode glyphs; a character a font lacks is drawn as its U+FFFD and
// counted.
//
// Exits with status 1 and a message when a font cannot be read, a character has no glyph, or a
// glyph is not pixel-exact: an outline point off the grid, ink outside the cell, or an advance
// that is not 8 pixels.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/codepages.h"
#include "common/cp437.h"

namespace {

// One ROM table: where it comes from and how its cells are measured.
struct RomFont {
    const char* name;  // kRomFont8x16 ...
    const char* file;
    int em_px;   // the pixel size that puts the font on its grid
    int height;  // scan lines of a cell
    int width;   // dots of a cell
    int table;   // the code point choices it follows (0: 8x16, 1: 8x14, 2: 8x8)
};

constexpr RomFont kFonts[] = {
    {"kRomFont8x16", "Px_IBM_VGA8.ttf", 16, 16, 8, 0},
    {"kRomFont8x14", "Px_IBM_EGA8.ttf", 16, 14, 8, 1},
    {"kRomFont8x8", "Px_IBM_BIOS.ttf", 8, 8, 8, 2},
};

// The same faces drawn for 9-dot cells: where the first eight dots of a glyph differ from the
// 8-dot table, the ROM keeps the glyph in its 9-dot alternate table.
constexpr RomFont kNineDot[] = {
    {"kRomFont9x16Alt", "Px_IBM_VGA9.ttf", 16, 16, 9, 0},
    {"kRomFont9x14Alt", "Px_IBM_EGA9.ttf", 16, 14, 9, 1},
};

// The fonts carry the ROM's own shapes of some Greek and mathematical letters under other code
// points than a plain code page 437 table names (where their plain code point holds another
// drawing of the letter). Per character and table: the code point to take, or 0 for the plain one.
struct CodePointChoice {
    uint8_t ch;
    char32_t in8x16, in8x14, in8x8;
};

constexpr CodePointChoice kChoices[] = {
    {0xE0, 0x0251, 0x0251, 0x0251},  // alpha
    {0xE1, 0, 0x03D0, 0x03D0},       // sharp s / beta
    {0xE2, 0x1D26, 0x1D26, 0x1D26},  // Gamma
    {0xE3, 0x1D28, 0x1D28, 0x1D28},  // pi
    {0xE4, 0x2211, 0x2211, 0x2211},  // Sigma
    {0xE5, 0x01A1, 0x01A1, 0x01A1},  // sigma
    {0xE7, 0x1D1B, 0x1D1B, 0x1D1B},  // tau
    {0xE8, 0x0278, 0x0278, 0x0278},  // Phi
    {0xE9, 0x03F4, 0, 0},            // Theta
    {0xEA, 0x2126, 0x2126, 0x2126},  // Omega
    {0xEB, 0, 0, 0x1E9F},            // delta
    {0xED, 0x2205, 0x2205, 0x2205},  // phi
    {0xEE, 0x2208, 0x2208, 0x2208},  // epsilon
};

// The VGA's 8x8 table differs from the PC BIOS 8x8 in three glyphs (rows top first, bit 7 the
// left dot).
struct GlyphRows {
    uint8_t ch;
    uint8_t rows[8];
};

constexpr GlyphRows kVga8x8[] = {
    {0x32, {0x78, 0xCC, 0x0C, 0x38, 0x60, 0xCC, 0xFC, 0x00}},  // 2
    {0x3B, {0x00, 0x30, 0x30, 0x00, 0x00, 0x30, 0x30, 0x60}},  // ;
    {0xED, {0x06, 0x0C, 0x7E, 0xDB, 0xDB, 0x7E, 0x60, 0xC0}},  // phi
};

char32_t code_point(int table, uint8_t ch) {
    for (const CodePointChoice& c : kChoices) {
        if (c.ch != ch) continue;
        char32_t u = table == 0 ? c.in8x16 : table == 1 ? c.in8x14 : c.in8x8;
        if (u) return u;
    }
    return kCp437[ch];
}

struct Failure {
    std::string what;
};

std::string describe(const RomFont& f, uint8_t ch, char32_t u) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s: character %02Xh (U+%04X)", f.file, ch,
                  static_cast<unsigned>(u));
    return buf;
}

// The outline, in font units, has every point on the pixel grid of `unit` units.
bool on_grid(const FT_Outline& o, long unit) {
    for (int i = 0; i < o.n_points; ++i)
        if (o.points[i].x % unit != 0 || o.points[i].y % unit != 0) return false;
    return true;
}

// The glyphs of the code points `points` in a font, one 16-bit row per scan line (bit 15 the left
// dot). With `missing`, a code point the font lacks gets U+FFFD's glyph and its flag there;
// without, it fails.
std::vector<uint16_t> render_glyphs(FT_Library lib, const std::string& dir, const RomFont& f,
                                    const std::vector<char32_t>& points,
                                    std::vector<bool>* missing) {
    const std::string path = dir + "/" + f.file;
    FT_Face face;
    if (FT_New_Face(lib, path.c_str(), 0, &face)) throw Failure{"cannot read " + path};
    struct Closer {
        FT_Face face;
        ~Closer() { FT_Done_Face(face); }
    } closer{face};

    const long upem = face->units_per_EM;
    if (!FT_IS_SCALABLE(face) || upem % f.em_px != 0)
        throw Failure{path + ": not a pixel font of " + std::to_string(f.em_px) + " pixels"};
    const long unit = upem / f.em_px;  // font units per pixel
    if (face->ascender % unit != 0 || face->descender % unit != 0 ||
        (face->ascender - face->descender) / unit != f.height) {
        throw Failure{path + ": ascent and descent do not make a cell of " +
                      std::to_string(f.height) + " lines"};
    }
    const int ascent = static_cast<int>(face->ascender / unit);
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(f.em_px)))
        throw Failure{path + ": cannot set the pixel size"};

    std::vector<uint16_t> out(points.size() * static_cast<size_t>(f.height), 0);
    if (missing) missing->assign(points.size(), false);
    for (size_t c = 0; c < points.size(); ++c) {
        const uint8_t ch = static_cast<uint8_t>(c);
        char32_t u = points[c];
        FT_UInt gi = FT_Get_Char_Index(face, u);
        if (gi == 0 && missing) {
            (*missing)[c] = true;
            u = 0xFFFD;
            gi = FT_Get_Char_Index(face, u);
        }
        if (gi == 0) throw Failure{describe(f, ch, u) + " has no glyph"};

        if (FT_Load_Glyph(face, gi, FT_LOAD_NO_SCALE))
            throw Failure{describe(f, ch, u) + ": cannot load the glyph"};
        if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE || !on_grid(face->glyph->outline, unit))
            throw Failure{describe(f, ch, u) + ": the outline is off the pixel grid"};
        if (face->glyph->advance.x != f.width * unit)
            throw Failure{describe(f, ch, u) + ": the advance is not " + std::to_string(f.width) +
                          " pixels"};

        if (FT_Load_Glyph(
                face, gi,
                FT_LOAD_RENDER | FT_LOAD_NO_HINTING | FT_LOAD_MONOCHROME | FT_LOAD_TARGET_MONO)) {
            throw Failure{describe(f, ch, u) + ": cannot render the glyph"};
        }
        const FT_GlyphSlot g = face->glyph;
        const FT_Bitmap& b = g->bitmap;
        if (b.pixel_mode != FT_PIXEL_MODE_MONO)
            throw Failure{describe(f, ch, u) + ": not rendered in monochrome"};
        for (unsigned y = 0; y < b.rows; ++y) {
            for (unsigned x = 0; x < b.width; ++x) {
                if (!(b.buffer[y * b.pitch + x / 8] & (0x80 >> (x % 8)))) continue;
                const int col = g->bitmap_left + static_cast<int>(x);
                const int line = ascent - g->bitmap_top + static_cast<int>(y);
                if (col < 0 || col >= f.width || line < 0 || line >= f.height)
                    throw Failure{describe(f, ch, u) + ": ink outside the character cell"};
                out[static_cast<size_t>(c) * f.height + line] |=
                    static_cast<uint16_t>(0x8000 >> col);
            }
        }
    }
    return out;
}

// The 256 glyphs of a ROM table.
std::vector<uint16_t> render_table(FT_Library lib, const std::string& dir, const RomFont& f) {
    std::vector<char32_t> points(256);
    for (int c = 0; c < 256; ++c) points[c] = code_point(f.table, static_cast<uint8_t>(c));
    return render_glyphs(lib, dir, f, points, nullptr);
}

std::vector<uint8_t> eight_dots(const std::vector<uint16_t>& rows) {
    std::vector<uint8_t> out(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) out[i] = static_cast<uint8_t>(rows[i] >> 8);
    return out;
}

// The ROM's 9-dot alternate table: each glyph whose first eight dots differ from the 8-dot table
// as its character code and its rows, ended by a 00h byte. The ninth dot of a 9-dot glyph must
// be what the hardware shows there (blank, or the eighth dot repeated for C0h-DFh).
std::vector<uint8_t> alternates(const RomFont& f, const std::vector<uint16_t>& nine,
                                const std::vector<uint8_t>& eight) {
    std::vector<uint8_t> out;
    for (int c = 1; c < 256; ++c) {
        const size_t first = static_cast<size_t>(c) * f.height;
        bool differs = false;
        for (int line = 0; line < f.height; ++line) {
            const uint16_t row = nine[first + line];
            const bool ninth = row & 0x80;
            const bool expected = c >= 0xC0 && c <= 0xDF && (row & 0x100);
            if (ninth != expected) {
                char buf[96];
                std::snprintf(buf, sizeof buf,
                              "%s: character %02Xh has a ninth dot that a VGA "
                              "cannot show",
                              f.file, c);
                throw Failure{buf};
            }
            differs |= static_cast<uint8_t>(row >> 8) != eight[first + line];
        }
        if (!differs) continue;
        out.push_back(static_cast<uint8_t>(c));
        for (int line = 0; line < f.height; ++line)
            out.push_back(static_cast<uint8_t>(nine[first + line] >> 8));
    }
    out.push_back(0);
    return out;
}

void emit(FILE* out, const char* name, const std::vector<uint8_t>& bytes) {
    std::fprintf(out, "const uint8_t %s[%zu] = {\n", name, bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::fprintf(out, "%s0x%02X,%s", i % 16 == 0 ? "    " : "", bytes[i],
                     i % 16 == 15 ? "\n" : " ");
    }
    std::fprintf(out, "};\n");
}

int fail(const std::string& msg) {
    std::fprintf(stderr, "mkromfont: %s\n", msg.c_str());
    return 1;
}

}  // namespace

// The upper halves (80h-FFh) of the other DOS code pages in each ROM face: where a byte shows
// the character code page 437 has there, the ROM's own glyph.
int code_pages(const char* dir, const char* path) {
    FT_Library lib;
    if (FT_Init_FreeType(&lib)) return fail("cannot start FreeType");
    FILE* out = std::fopen(path, "w");
    if (!out) return fail(std::string("cannot write ") + path);
    std::fprintf(out,
                 "// Generated by mkromfont --code-pages from Px_IBM_VGA8, Px_IBM_EGA8 and "
                 "Px_IBM_BIOS.\n#include \"art/code_pages.h\"\n\nnamespace ormview::art {\n\n"
                 "namespace {\n\n");
    std::string index;
    try {
        for (const CodePage& cp : kCodePages) {
            for (int t = 0; t < 3; ++t) {
                const RomFont& f = kFonts[t];
                std::vector<char32_t> points(128);
                for (int c = 0; c < 128; ++c) {
                    const uint8_t ch = static_cast<uint8_t>(0x80 + c);
                    points[c] = cp.upper[c] == kCp437[ch] ? code_point(f.table, ch) : cp.upper[c];
                }
                std::vector<bool> missing;
                const std::vector<uint8_t> rows =
                    eight_dots(render_glyphs(lib, dir, f, points, &missing));
                const std::string name =
                    "kCp" + std::to_string(cp.number) + "x" + std::to_string(f.height);
                emit(out, name.c_str(), rows);
                int lacking = 0;
                for (bool m : missing) lacking += m;
                index += "    {" + std::to_string(cp.number) + ", " + std::to_string(f.height) +
                         ", " + name + ", " + std::to_string(lacking) + "},\n";
            }
        }
    } catch (const Failure& e) {
        FT_Done_FreeType(lib);
        std::fclose(out);
        return fail(e.what);
    }
    FT_Done_FreeType(lib);
    std::fprintf(out,
                 "\n}  // namespace\n\nconst CodePageGlyphs kCodePageGlyphs[] = {\n%s};\n"
                 "const size_t kCodePageGlyphCount = std::size(kCodePageGlyphs);\n\n"
                 "}  // namespace ormview::art\n",
                 index.c_str());
    if (std::fclose(out) != 0) return fail(std::string("cannot write ") + path);
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--code-pages") return code_pages(argv[2], argv[3]);
    if (argc != 3 && argc != 4)
        return fail(
            "usage: mkromfont <font-dir> <out.cpp> [<out-8x16.bin>]\n"
            "       mkromfont --code-pages <font-dir> <out.cpp>");
    FT_Library lib;
    if (FT_Init_FreeType(&lib)) return fail("cannot start FreeType");
    std::vector<uint8_t> tables[3], alt[2];
    try {
        for (int t = 0; t < 3; ++t) tables[t] = eight_dots(render_table(lib, argv[1], kFonts[t]));
        for (int t = 0; t < 2; ++t)
            alt[t] = alternates(kNineDot[t], render_table(lib, argv[1], kNineDot[t]), tables[t]);
    } catch (const Failure& e) {
        FT_Done_FreeType(lib);
        return fail(e.what);
    }
    FT_Done_FreeType(lib);
    for (const GlyphRows& g : kVga8x8)
        for (int line = 0; line < 8; ++line) tables[2][g.ch * 8 + line] = g.rows[line];

    FILE* out = std::fopen(argv[2], "w");
    if (!out) return fail(std::string("cannot write ") + argv[2]);
    std::fprintf(out,
                 "// Generated by mkromfont from Px_IBM_VGA8, Px_IBM_EGA8 and Px_IBM_BIOS.\n"
                 "#include <cstdint>\n\nnamespace pc {\n\n");
    for (int t = 0; t < 3; ++t)
        std::fprintf(out, "extern const uint8_t %s[%zu];\n", kFonts[t].name, tables[t].size());
    for (int t = 0; t < 2; ++t) {
        std::fprintf(out, "extern const uint8_t %s[%zu];\n", kNineDot[t].name, alt[t].size());
        std::fprintf(out, "extern const unsigned %sSize;\n", kNineDot[t].name);
    }
    std::fprintf(out, "\n");
    for (int t = 0; t < 3; ++t) emit(out, kFonts[t].name, tables[t]);
    for (int t = 0; t < 2; ++t) {
        emit(out, kNineDot[t].name, alt[t]);
        std::fprintf(out, "const unsigned %sSize = %zu;\n", kNineDot[t].name, alt[t].size());
    }
    std::fprintf(out, "\n}  // namespace pc\n");
    if (std::fclose(out) != 0) return fail(std::string("cannot write ") + argv[2]);

    if (argc == 4) {
        FILE* raw = std::fopen(argv[3], "wb");
        if (!raw) return fail(std::string("cannot write ") + argv[3]);
        bool ok = std::fwrite(tables[0].data(), 1, tables[0].size(), raw) == tables[0].size();
        if (std::fclose(raw) != 0 || !ok) return fail(std::string("cannot write ") + argv[3]);
    }
    return 0;
}
