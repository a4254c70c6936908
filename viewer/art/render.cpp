// Text cells to pixels as the VGA's attribute controller and character generator draw them,
// then whole-pixel stretching: nearest rows for the 4:3 aspect, integer enlargement.
#include <pc/romfont.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "art.h"

namespace ormview::art {

const std::array<Rgb, 16>& vga_palette() {
    static const std::array<Rgb, 16> kPal = [] {
        // The attribute controller's 16 entries point at these DAC colours after a mode set.
        static const uint8_t k6[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                          {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                          {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                          {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
        std::array<Rgb, 16> p;
        for (int i = 0; i < 16; ++i) p[i] = {dac8(k6[i][0]), dac8(k6[i][1]), dac8(k6[i][2])};
        return p;
    }();
    return kPal;
}

Font rom_font(RomFont which) {
    Font f;
    const uint8_t* src = pc::kRomFont8x16;
    f.height = 16;
    if (which == RomFont::Ega8x14) {
        src = pc::kRomFont8x14;
        f.height = 14;
    } else if (which == RomFont::Vga8x8) {
        src = pc::kRomFont8x8;
        f.height = 8;
    }
    f.bits.assign(src, src + 256 * f.height);
    return f;
}

void Picture::resize(int w, int h) {
    const bool ext = extended();
    const size_t n = static_cast<size_t>(w) * h;
    if (w == width) {
        chars.resize(n, ' ');
        attrs.resize(n, 0);
        if (ext) {
            fg.resize(n, kAttrColour);
            bg.resize(n, kAttrColour);
        }
    } else {
        std::vector<uint8_t> c(n, ' '), a(n, 0);
        std::vector<uint32_t> f(ext ? n : 0, kAttrColour), b(f);
        for (int r = 0; r < std::min(h, height); ++r) {
            for (int col = 0; col < std::min(w, width); ++col) {
                const size_t to = static_cast<size_t>(r) * w + col;
                const size_t from = static_cast<size_t>(r) * width + col;
                c[to] = chars[from];
                a[to] = attrs[from];
                if (ext) {
                    f[to] = fg[from];
                    b[to] = bg[from];
                }
            }
        }
        chars.swap(c);
        attrs.swap(a);
        fg.swap(f);
        bg.swap(b);
    }
    width = w;
    height = h;
}

std::vector<uint32_t> Image::rgba() const {
    std::vector<uint32_t> out(pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i) {
        const Rgb c = pixels[i] < palette.size() ? palette[pixels[i]] : Rgb{};
        out[i] = 0xFF000000u | uint32_t{c.b} << 16 | uint32_t{c.g} << 8 | c.r;
    }
    return out;
}

int aspect_height(int lines, int cell_width) {
    // 9-dot cells: 720 x 400 shown at 4:3 is 720 x 540 (27/20); 8-dot: 640 x 480 (6/5).
    const long num = cell_width == 9 ? 27 : 6, den = cell_width == 9 ? 20 : 5;
    return static_cast<int>((lines * num + den / 2) / den);
}

Renderer::Renderer(const Picture& pic, const RenderOptions& opt) : pic_(pic), opt_(opt) {
    opt_.cell_width = opt.cell_width == 8 ? 8 : 9;
    opt_.scale = std::clamp(opt.scale, 1, 8);
    first_row_ = std::clamp(opt.first_row, 0, pic.height);
    rows_ = opt.rows < 0 ? pic.height - first_row_ : std::min(opt.rows, pic.height - first_row_);
    line_width_ = pic.width * opt_.cell_width;
    lines_ = rows_ * pic.font.height;
    width_ = line_width_ * opt_.scale;
    height_ = (opt_.aspect ? aspect_height(lines_, opt_.cell_width) : lines_) * opt_.scale;
    line_.resize(static_cast<size_t>(line_width_));
}

namespace {

constexpr uint64_t kLanes = 0x0101010101010101ull;
// Byte lane n of a word is the n-th byte in memory.
static_assert(std::endian::native == std::endian::little);

// For each glyph byte, 0xFF in the byte lanes (in memory order) of its set dots, bit 7 first.
constexpr std::array<uint64_t, 256> make_dot_lanes() {
    std::array<uint64_t, 256> t{};
    for (int g = 0; g < 256; ++g) {
        uint64_t m = 0;
        for (int b = 0; b < 8; ++b) {
            if (g & (0x80 >> b)) m |= uint64_t{0xFF} << (8 * b);
        }
        t[static_cast<size_t>(g)] = m;
    }
    return t;
}
constexpr std::array<uint64_t, 256> kDotLanes = make_dot_lanes();

}  // namespace

bool Renderer::has_blink() const {
    if (opt_.blink == Blink::Ice) return false;
    const size_t begin = static_cast<size_t>(first_row_) * pic_.width;
    const size_t end = begin + static_cast<size_t>(rows_) * pic_.width;
    for (size_t i = begin; i < end; ++i) {
        if (pic_.attrs[i] & 0x80) return true;
    }
    return false;
}

namespace {

// The glyph byte and colours of one cell on glyph line gl.
struct CellDots {
    uint8_t dots, fg, bg, ninth;  // ninth: the colour of a 9-dot cell's last column
};

inline CellDots cell_dots(const Font& font, Blink blink, uint8_t ch, uint8_t at, int gl) {
    uint8_t fg = at & 15, bg = at >> 4;
    int glyph = ch;
    if (font.glyphs == 512) {
        // Bit 3 selects the second 256 characters instead of a bright foreground.
        glyph |= (at & 8) << 5;
        fg &= 7;
    }
    if (blink != Blink::Ice) {
        bg &= 7;
        if ((at & 0x80) && blink == Blink::Off) fg = bg;
    }
    const uint8_t g = font.bits[static_cast<size_t>(glyph) * font.height + gl];
    return {g, fg, bg, (ch >= 0xC0 && ch <= 0xDF && (g & 1)) ? fg : bg};
}

// For each glyph byte, hexadecimal digit 7 - n of the word 0xF where dot n (bit 7 - n) is set:
// the word's digits are the pixels, the first one highest.
constexpr std::array<uint32_t, 256> make_dot_nibbles() {
    std::array<uint32_t, 256> t{};
    for (int g = 0; g < 256; ++g) {
        uint32_t m = 0;
        for (int b = 0; b < 8; ++b) {
            if (g & (0x80 >> b)) m |= 0xFu << (28 - 4 * b);
        }
        t[static_cast<size_t>(g)] = m;
    }
    return t;
}
constexpr std::array<uint32_t, 256> kDotNibbles = make_dot_nibbles();

// The same for a 9-dot cell, nine digits: its ninth column (the lowest digit) is dot 7 again
// (line graphics) or never set.
constexpr std::array<uint64_t, 256> make_dot_nibbles9(bool ninth) {
    std::array<uint64_t, 256> t{};
    for (int g = 0; g < 256; ++g) {
        uint64_t m = uint64_t{kDotNibbles[static_cast<size_t>(g)]} << 4;
        if (ninth && (g & 1)) m |= 0xF;
        t[static_cast<size_t>(g)] = m;
    }
    return t;
}
constexpr std::array<uint64_t, 256> kDotNibbles9 = make_dot_nibbles9(false);
constexpr std::array<uint64_t, 256> kDotNibbles9Line = make_dot_nibbles9(true);

inline void store_be32(uint8_t* p, uint32_t v) {
    v = __builtin_bswap32(v);
    std::memcpy(p, &v, 4);
}

inline void store_be64(uint8_t* p, uint64_t v) {
    v = __builtin_bswap64(v);
    std::memcpy(p, &v, 8);
}

}  // namespace

void Renderer::draw_line(int line, uint8_t* out) const {
    const int h = pic_.font.height;
    const int row = first_row_ + line / h, gl = line % h;
    const bool wide = opt_.cell_width == 9;
    const uint8_t* cs = &pic_.chars[static_cast<size_t>(row) * pic_.width];
    const uint8_t* as = &pic_.attrs[static_cast<size_t>(row) * pic_.width];
    for (int c = 0; c < pic_.width; ++c) {
        const CellDots d = cell_dots(pic_.font, opt_.blink, cs[c], as[c], gl);
        uint8_t* px = out + c * opt_.cell_width;
        // Eight pixels at once: the glyph byte's dots as byte lanes choose fg over bg.
        const uint64_t m = kDotLanes[d.dots];
        const uint64_t v = (kLanes * d.bg & ~m) | (kLanes * d.fg & m);
        std::memcpy(px, &v, 8);
        if (wide) px[8] = d.ninth;
    }
}

int Renderer::source_line(int y) const {
    int line = y / opt_.scale;
    if (opt_.aspect) {
        // Nearest source line for the centre of the output row.
        const int stretched = height_ / opt_.scale;
        line = static_cast<int>((2L * line + 1) * lines_ / (2L * stretched));
    }
    return line;
}

void Renderer::row(int y, uint8_t* out) {
    const int line = source_line(y);
    if (line != cached_line_) {
        draw_line(line, line_.data());
        cached_line_ = line;
    }
    if (opt_.scale == 1) {
        std::memcpy(out, line_.data(), line_.size());
        return;
    }
    const int s = opt_.scale;
    for (int x = 0; x < line_width_; ++x) std::memset(out + x * s, line_[x], s);
}

void Renderer::row_packed(int y, uint8_t* out) {
    if (opt_.scale != 1) {
        wide_.resize(static_cast<size_t>(width_) + 1);
        row(y, wide_.data());
        wide_[static_cast<size_t>(width_)] = 0;
        for (int x = 0; x < width_; x += 2) {
            out[x / 2] = static_cast<uint8_t>(wide_[x] << 4 | wide_[x + 1]);
        }
        return;
    }
    const int line = source_line(y);
    const int h = pic_.font.height;
    const int row = first_row_ + line / h, gl = line % h;
    if (row != cells_row_) {
        // The text row's cells once for all its scan lines: where each glyph starts in the font,
        // its dots' table, and its colours as a word of background digits and one that turns
        // them into foreground ones where the dots are set.
        cells_.resize(static_cast<size_t>(pic_.width));
        for (int c = 0; c < pic_.width; ++c) {
            const size_t i = static_cast<size_t>(row) * pic_.width + c;
            const uint8_t ch = pic_.chars[i], at = pic_.attrs[i];
            const CellDots d = cell_dots(pic_.font, opt_.blink, ch, at, 0);
            const int glyph = pic_.font.glyphs == 512 ? ch | (at & 8) << 5 : ch;
            const bool line_graphics = ch >= 0xC0 && ch <= 0xDF;
            cells_[static_cast<size_t>(c)] = {
                static_cast<uint32_t>(glyph * h),
                line_graphics ? kDotNibbles9Line.data() : kDotNibbles9.data(),
                0x111111111ull * d.bg, 0x111111111ull * (d.fg ^ d.bg)};
        }
        cells_row_ = row;
    }
    const uint8_t* bits = pic_.font.bits.data() + gl;
    if (opt_.cell_width == 8) {
        for (const Cell& k : cells_) {
            const uint64_t m = kDotNibbles[bits[k.glyph]];
            store_be32(out, static_cast<uint32_t>(k.bg ^ (k.flip & m)));
            out += 4;
        }
        return;
    }
    // Nine digits a cell: two cells are nine bytes.
    auto digits = [&](const Cell& k) { return k.bg ^ (k.flip & k.dots[bits[k.glyph]]); };
    const size_t n = cells_.size();
    size_t c = 0;
    for (; c + 2 <= n; c += 2, out += 9) {
        const uint64_t a = digits(cells_[c]), b = digits(cells_[c + 1]);
        store_be64(out, a << 28 | b >> 8);
        out[8] = static_cast<uint8_t>(b);
    }
    if (c < n) {
        const uint64_t a = digits(cells_[c]);
        store_be32(out, static_cast<uint32_t>(a >> 4));
        out[4] = static_cast<uint8_t>((a & 0xF) << 4);
    }
}

void Renderer::row_colours(int y, uint32_t* out) {
    const int line = source_line(y);
    if (line != cached_wide_line_) {
        wide_line_.resize(static_cast<size_t>(line_width_));
        const int h = pic_.font.height;
        const int row = first_row_ + line / h, gl = line % h;
        const bool wide = opt_.cell_width == 9;
        for (int c = 0; c < pic_.width; ++c) {
            const size_t i = static_cast<size_t>(row) * pic_.width + c;
            const uint8_t ch = pic_.chars[i], at = pic_.attrs[i];
            const CellDots d = cell_dots(pic_.font, opt_.blink, ch, at, gl);
            uint32_t fg = d.fg, bg = d.bg;
            if (pic_.extended()) {
                if (pic_.fg[i] != Picture::kAttrColour) fg = pic_.fg[i];
                if (pic_.bg[i] != Picture::kAttrColour) bg = pic_.bg[i];
                if (opt_.blink == Blink::Off && (at & 0x80)) fg = bg;
            }
            uint32_t* px = &wide_line_[static_cast<size_t>(c) * opt_.cell_width];
            for (int b = 0; b < 8; ++b) px[b] = (d.dots & (0x80 >> b)) ? fg : bg;
            if (wide) px[8] = (ch >= 0xC0 && ch <= 0xDF && (d.dots & 1)) ? fg : bg;
        }
        cached_wide_line_ = line;
    }
    const int s = opt_.scale;
    for (int x = 0; x < line_width_; ++x) {
        for (int k = 0; k < s; ++k) out[x * s + k] = wide_line_[static_cast<size_t>(x)];
    }
}

void Renderer::row_rgb(int y, uint8_t* out) {
    std::vector<uint32_t> idx(static_cast<size_t>(width_));
    row_colours(y, idx.data());
    for (int x = 0; x < width_; ++x) {
        const uint32_t i = idx[static_cast<size_t>(x)];
        const Rgb c = pic_.extended() ? pic_.colours[i] : pic_.palette[i & 15];
        out[3 * x] = c.r;
        out[3 * x + 1] = c.g;
        out[3 * x + 2] = c.b;
    }
}

Image render(const Picture& pic, const RenderOptions& opt) {
    Renderer r(pic, opt);
    Image img;
    img.width = r.width();
    img.height = r.height();
    img.pixels.resize(static_cast<size_t>(img.width) * img.height);
    if (pic.extended()) {
        const size_t n = std::min<size_t>(256, pic.colours.size());
        img.palette.assign(pic.colours.begin(), pic.colours.begin() + static_cast<long>(n));
        std::vector<uint32_t> idx(static_cast<size_t>(img.width));
        for (int y = 0; y < img.height; ++y) {
            r.row_colours(y, idx.data());
            for (int x = 0; x < img.width; ++x) {
                img.pixels[static_cast<size_t>(y) * img.width + x] =
                    static_cast<uint8_t>(std::min<uint32_t>(idx[static_cast<size_t>(x)], 255));
            }
        }
        return img;
    }
    img.palette.assign(r.palette().begin(), r.palette().end());
    for (int y = 0; y < img.height; ++y) r.row(y, &img.pixels[static_cast<size_t>(y) * img.width]);
    return img;
}

RgbImage thumbnail(Renderer& r, int width) {
    RgbImage t;
    const int sw = r.width(), sh = r.height();
    if (sw <= 0 || sh <= 0 || width <= 0) return t;
    t.width = std::min(width, sw);
    t.height = std::max(1, static_cast<int>((static_cast<long>(sh) * t.width + sw / 2) / sw));
    t.pixels.assign(static_cast<size_t>(t.width) * t.height * 3, 0);
    // Box filter with exact coverage: source pixel i spans [i, i+1) and output pixel j spans
    // [j * sw / tw, (j + 1) * sw / tw); weights are kept in units of 1 / (tw * th).
    const long tw = t.width, th = t.height;
    struct Span {
        int first;
        std::vector<long> w;  // coverage of source columns first.. in units of 1/tw
    };
    std::vector<Span> cols(static_cast<size_t>(tw));
    for (long j = 0; j < tw; ++j) {
        const long a = j * sw, b = (j + 1) * sw;  // in units of 1/tw
        Span& s = cols[static_cast<size_t>(j)];
        s.first = static_cast<int>(a / tw);
        for (long i = s.first; i * tw < b; ++i) {
            s.w.push_back(std::min(b, (i + 1) * tw) - std::max(a, i * tw));
        }
    }
    const auto& pal = r.palette();
    const Picture& pic = r.picture();
    std::vector<uint8_t> line(static_cast<size_t>(sw));
    std::vector<uint32_t> wide(pic.extended() ? static_cast<size_t>(sw) : 0);
    std::vector<double> acc(static_cast<size_t>(tw) * 3);
    std::vector<double> hrow(static_cast<size_t>(tw) * 3);
    const double norm = 1.0 / (static_cast<double>(sw) * sh);
    long out_row = 0;
    for (long y = 0; y < sh && out_row < th; ++y) {
        if (pic.extended()) {
            r.row_colours(static_cast<int>(y), wide.data());
        } else {
            r.row(static_cast<int>(y), line.data());
        }
        for (long j = 0; j < tw; ++j) {
            const Span& s = cols[static_cast<size_t>(j)];
            double rr = 0, gg = 0, bb = 0;
            for (size_t k = 0; k < s.w.size(); ++k) {
                const size_t x = static_cast<size_t>(s.first) + k;
                const Rgb& c = pic.extended() ? pic.colours[wide[x]] : pal[line[x] & 15];
                const double w = static_cast<double>(s.w[k]);
                rr += w * c.r;
                gg += w * c.g;
                bb += w * c.b;
            }
            hrow[j * 3] = rr;
            hrow[j * 3 + 1] = gg;
            hrow[j * 3 + 2] = bb;
        }
        // Source row y spans [y * th, (y + 1) * th) in units of 1/th; output rows span sh each.
        long a = y * th;
        const long b = (y + 1) * th;
        while (a < b && out_row < th) {
            const long end = std::min(b, (out_row + 1) * sh);
            const double w = static_cast<double>(end - a);
            for (size_t k = 0; k < acc.size(); ++k) acc[k] += w * hrow[k];
            a = end;
            if (end == (out_row + 1) * sh) {
                uint8_t* o = &t.pixels[static_cast<size_t>(out_row) * tw * 3];
                for (size_t k = 0; k < acc.size(); ++k) {
                    o[k] = static_cast<uint8_t>(std::min(255.0, acc[k] * norm + 0.5));
                    acc[k] = 0;
                }
                ++out_row;
            }
        }
    }
    return t;
}

}  // namespace ormview::art
