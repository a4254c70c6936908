// Frames as terminal output. The writer holds a copy of every cell the terminal shows (glyph and
// the two colours as sent) and the terminal's cursor and pen, so a frame costs only the cells
// that differ: an idle screen costs nothing, a blinking cell costs one cell per phase. When the
// rows of a frame are those on the screen moved up or down, the terminal scrolls them first.
#include "host/term_screen.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "input/script.h"

namespace pc::term {

namespace {

// The 16 colours of the SGR 30-37/90-97 set, in SGR order, as a VGA shows them.
constexpr uint32_t kAnsi16[16] = {0x000000, 0xAA0000, 0x00AA00, 0xAA5500, 0x0000AA, 0xAA00AA,
                                  0x00AAAA, 0xAAAAAA, 0x555555, 0xFF5555, 0x55FF55, 0xFFFF55,
                                  0x5555FF, 0xFF55FF, 0x55FFFF, 0xFFFFFF};
// Channel levels of the 6x6x6 cube in the xterm 256-colour palette. They are unevenly spaced, so
// cube_level() searches for the nearest one instead of dividing.
constexpr int kCube[6] = {0, 95, 135, 175, 215, 255};

// Weighted squared distance, green counting most because the eye is most sensitive to it. The
// largest result is 9 * 255 * 255, well inside an int.
int dist2(uint32_t a, uint32_t b) {
    int dr = static_cast<int>((a >> 16) & 255) - static_cast<int>((b >> 16) & 255);
    int dg = static_cast<int>((a >> 8) & 255) - static_cast<int>((b >> 8) & 255);
    int db = static_cast<int>(a & 255) - static_cast<int>(b & 255);
    return 2 * dr * dr + 4 * dg * dg + 3 * db * db;
}

int cube_level(int v) {
    int best = 0;
    for (int i = 1; i < 6; ++i)
        if (std::abs(kCube[i] - v) < std::abs(kCube[best] - v)) best = i;
    return best;
}

// Picks the nearer of two candidates, the closest cube entry (16-231) and the closest grey ramp
// entry (232-255, levels 8 to 238 in steps of 10). 0x808080 gives grey step 12, level 128, an
// exact hit and so index 244; 0xFF0000 is exact in the cube, 16 + 36 * 5 = 196. On a tie the cube
// wins.
uint32_t index256(uint32_t rgb) {
    int r = (rgb >> 16) & 255, g = (rgb >> 8) & 255, b = rgb & 255;
    int ri = cube_level(r), gi = cube_level(g), bi = cube_level(b);
    uint32_t cube = static_cast<uint32_t>(kCube[ri]) << 16 | kCube[gi] << 8 | kCube[bi];
    // The +5 rounds to the nearest step. The clamp is needed because averages near 0 or 255 fall
    // outside the ramp's 24 entries.
    int grey_i = std::clamp((((r + g + b) / 3) - 8 + 5) / 10, 0, 23);
    uint32_t gv = 8 + 10 * grey_i;
    uint32_t grey = gv << 16 | gv << 8 | gv;
    if (dist2(grey, rgb) < dist2(cube, rgb)) return 232 + grey_i;
    return 16 + 36 * ri + 6 * gi + bi;
}

// A linear search where only a strictly smaller distance replaces the best, so the lower index
// wins a tie.
uint32_t index16(uint32_t rgb) {
    int best = 0;
    for (int i = 1; i < 16; ++i)
        if (dist2(kAnsi16[i], rgb) < dist2(kAnsi16[best], rgb)) best = i;
    return static_cast<uint32_t>(best);
}

void append_int(std::string* out, int v) {
    char buf[16];
    int n = 0;
    if (v < 0) {
        out->push_back('-');
        v = -v;
    }
    // Digits come out lowest first and are pushed in reverse afterwards. The do-while makes 0
    // print as "0" instead of nothing.
    do {
        buf[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    while (n) out->push_back(buf[--n]);
}

// Source spans of each output pixel along one axis: (source index, weight) pairs.
struct Span {
    // A count of 0 marks the coarse case: the weights are then not used and area_scale() takes its
    // own 64 samples.
    int first = 0, count = 0;
    float w[64];  // enough for a 64:1 reduction; larger reductions are sampled more coarsely
};

// Splits `src` pixels into `dst` equal intervals and weights each source pixel by how much of it
// the interval covers. With src 3 and dst 2 the step is 1.5: output 0 takes pixels 0 and 1 with
// weights 2/3 and 1/3, output 1 takes pixels 1 and 2 with 1/3 and 2/3. When enlarging, an output
// pixel inside one source pixel gets that pixel with weight 1.
std::vector<Span> spans(int src, int dst) {
    std::vector<Span> out(dst);
    const double step = static_cast<double>(src) / dst;
    for (int o = 0; o < dst; ++o) {
        double a = o * step, b = (o + 1) * step;
        Span& s = out[o];
        if (step > 64) {  // coarse: 64 evenly spaced samples
            s.first = static_cast<int>(a);
            s.count = 0;
            continue;
        }
        int i0 = static_cast<int>(std::floor(a));
        int i1 = std::min(src, static_cast<int>(std::ceil(b)));
        s.first = i0;
        // An interval up to 64 wide can still touch 65 pixels when it starts between two, so the
        // count is capped to the size of w.
        s.count = std::min(64, i1 - i0);
        double total = 0;
        for (int i = 0; i < s.count; ++i) {
            double lo = std::max(a, static_cast<double>(i0 + i));
            double hi = std::min(b, static_cast<double>(i0 + i + 1));
            s.w[i] = static_cast<float>(std::max(0.0, hi - lo));
            total += s.w[i];
        }
        // Dividing by the sum makes the weights add up to 1, so brightness is kept even when the
        // cap dropped a pixel.
        for (int i = 0; i < s.count; ++i) s.w[i] = static_cast<float>(s.w[i] / total);
    }
    return out;
}

const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64(const uint8_t* p, size_t n) {
    std::string s;
    s.reserve((n + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        uint32_t v = p[i] << 16 | p[i + 1] << 8 | p[i + 2];
        s += kB64[v >> 18];
        s += kB64[(v >> 12) & 63];
        s += kB64[(v >> 6) & 63];
        s += kB64[v & 63];
    }
    // One or two bytes are left over. One byte gives two characters and "==", two give three and
    // "=": the single byte 0x4D becomes "TQ==".
    if (i < n) {
        uint32_t v = p[i] << 16 | (i + 1 < n ? p[i + 1] << 8 : 0);
        s += kB64[v >> 18];
        s += kB64[(v >> 12) & 63];
        s += i + 1 < n ? kB64[(v >> 6) & 63] : '=';
        s += '=';
    }
    return s;
}

}  // namespace

namespace {

std::string utf8(uint32_t cp) {
    std::string s;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | cp >> 6);
        s += static_cast<char>(0x80 | (cp & 63));
    } else if (cp < 0x10000) {
        s += static_cast<char>(0xE0 | cp >> 12);
        s += static_cast<char>(0x80 | ((cp >> 6) & 63));
        s += static_cast<char>(0x80 | (cp & 63));
    } else {
        s += static_cast<char>(0xF0 | cp >> 18);
        s += static_cast<char>(0x80 | ((cp >> 12) & 63));
        s += static_cast<char>(0x80 | ((cp >> 6) & 63));
        s += static_cast<char>(0x80 | (cp & 63));
    }
    return s;
}

// The 2x4 patterns that Unicode 16's block octants (U+1CD00..U+1CDE5, in the order of their
// patterns) leave out, because older block characters draw them. Bit 0 is the top left pixel,
// bit 1 the top right, ... bit 7 the bottom right.
struct OctantElsewhere {
    uint8_t bits;
    uint32_t cp;
};
constexpr OctantElsewhere kOctantElsewhere[26] = {
    {0x00, 0x0020},   // space
    {0x01, 0x1CEA8},  // left half upper one quarter block
    {0x02, 0x1CEAB},  // right half upper one quarter block
    {0x03, 0x1FB82},  // upper one quarter block
    {0x05, 0x2598},   // quadrant upper left
    {0x0A, 0x259D},   // quadrant upper right
    {0x0F, 0x2580},   // upper half block
    {0x14, 0x1FBE6},  // middle left one quarter block
    {0x28, 0x1FBE7},  // middle right one quarter block
    {0x3F, 0x1FB85},  // upper three quarters block
    {0x40, 0x1CEA3},  // left half lower one quarter block
    {0x50, 0x2596},   // quadrant lower left
    {0x55, 0x258C},   // left half block
    {0x5A, 0x259E},   // quadrant upper right and lower left
    {0x5F, 0x259B},   // quadrant upper left and upper right and lower left
    {0x80, 0x1CEA0},  // right half lower one quarter block
    {0xA0, 0x2597},   // quadrant lower right
    {0xA5, 0x259A},   // quadrant upper left and lower right
    {0xAA, 0x2590},   // right half block
    {0xAF, 0x259C},   // quadrant upper left and upper right and lower right
    {0xC0, 0x2582},   // lower one quarter block
    {0xF0, 0x2584},   // lower half block
    {0xF5, 0x2599},   // quadrant upper left and lower left and lower right
    {0xFA, 0x259F},   // quadrant upper right and lower left and lower right
    {0xFC, 0x2586},   // lower three quarters block
    {0xFF, 0x2588},   // full block
};

}  // namespace

std::string sextant_utf8(int bits) {
    bits &= 63;
    uint32_t cp;
    if (bits == 0)
        cp = ' ';
    else if (bits == 63)
        cp = 0x2588;  // full block
    else if (bits == 21)
        cp = 0x258C;  // left half
    else if (bits == 42)
        cp = 0x2590;  // right half
    else
        cp = 0x1FB00 + static_cast<uint32_t>(bits - 1 - (bits > 21) - (bits > 42));
    return utf8(cp);
}

std::string octant_utf8(int bits) {
    bits &= 255;
    uint32_t before = 0;  // patterns below `bits` that have no octant character
    for (const OctantElsewhere& e : kOctantElsewhere) {
        if (e.bits == bits) return utf8(e.cp);
        before += e.bits < bits;
    }
    return utf8(0x1CD00 + static_cast<uint32_t>(bits) - before);
}

Graphics cell_graphics_for(std::string_view xtversion, std::string_view term,
                           std::string_view vte_version) {
    // Numbers separated by dots, from `at` on: up to three of them.
    auto numbers = [](std::string_view s, size_t at) {
        std::vector<int> v;
        for (size_t i = at; i < s.size() && v.size() < 3;) {
            if (s[i] < '0' || s[i] > '9') break;
            int x = 0;
            while (i < s.size() && s[i] >= '0' && s[i] <= '9' && x < 1000000)
                x = x * 10 + (s[i++] - '0');
            v.push_back(x);
            if (i >= s.size() || s[i] != '.') break;
            ++i;
        }
        v.resize(3, 0);
        return v;
    };
    if (xtversion.empty()) {
        const bool multiplexer = term.substr(0, 6) == "screen" || term.substr(0, 4) == "tmux";
        if (!vte_version.empty() && !multiplexer && numbers(vte_version, 0)[0] >= 7800)
            return Graphics::Octants;
        return Graphics::Blocks;
    }
    // The name, then the version after "(" or " ".
    size_t n = 0;
    while (n < xtversion.size() && xtversion[n] != '(' && xtversion[n] != ' ') ++n;
    std::string name(xtversion.substr(0, n));
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::vector<int> v = numbers(xtversion, n + 1);
    struct Known {
        std::string_view name;
        int octants[2];  // the first version that draws octants; {-1}: none yet
    };
    // Terminals that draw the block sextants themselves, and from which version the octants.
    constexpr Known kKnown[] = {
        {"foot", {1, 20}}, {"ghostty", {1, 2}}, {"kitty", {0, 40}}, {"wezterm", {-1, 0}}};
    for (const Known& k : kKnown) {
        if (name != k.name) continue;
        const bool octants = k.octants[0] >= 0 && (v[0] > k.octants[0] ||
                                                   (v[0] == k.octants[0] && v[1] >= k.octants[1]));
        return octants ? Graphics::Octants : Graphics::Sextants;
    }
    return Graphics::Blocks;
}

Colors colors_from_env(const char* colorterm, const char* term) {
    std::string ct = colorterm ? colorterm : "", t = term ? term : "";
    if (ct == "truecolor" || ct == "24bit" || t.find("direct") != std::string::npos)
        return Colors::True;
    // Debian's xterm is built with 256 colours and names itself plain "xterm".
    if (t == "xterm" || t.find("256color") != std::string::npos) return Colors::C256;
    return Colors::C16;
}

// The largest centred 4:3 rectangle, in cells. Height is tried first, and width only limits it
// when the result is too wide. With no cell size, 80x25 gives w = lround(66.7) = 67, h = 25, x =
// 6, y = 0; 40x25 is too narrow and gives w = 40, h = 15, y = 5.
CellRect picture_rect(int cols, int rows, int cell_w, int cell_h) {
    // Both cell dimensions must be known; otherwise a cell is taken as twice as high as wide. Only
    // the ratio matters here.
    double cw = cell_w > 0 && cell_h > 0 ? cell_w : 1.0;
    double ch = cell_w > 0 && cell_h > 0 ? cell_h : 2.0;
    CellRect r;
    r.h = rows;
    r.w = static_cast<int>(std::lround(rows * ch * 4.0 / (3.0 * cw)));
    if (r.w > cols) {
        r.w = cols;
        r.h = static_cast<int>(std::lround(cols * cw * 3.0 / (4.0 * ch)));
    }
    r.w = std::clamp(r.w, 1, std::max(1, cols));
    r.h = std::clamp(r.h, 1, std::max(1, rows));
    r.x = (cols - r.w) / 2;
    r.y = (rows - r.h) / 2;
    return r;
}

// Averages in two passes, first along rows and then down columns, so the cost per output pixel
// grows with the sum of the two reductions and not their product. `src.pixels` must hold width *
// height entries, which draw() checks beforehand.
void area_scale(const Frame& src, int w, int h, std::vector<uint32_t>* out) {
    // The output gets its full size before the early return, so a caller can still index a w * h
    // result, all black, when the source is empty.
    out->assign(static_cast<size_t>(std::max(w, 0)) * std::max(h, 0), 0);
    if (src.width <= 0 || src.height <= 0 || w <= 0 || h <= 0) return;
    const std::vector<Span> xs = spans(src.width, w), ys = spans(src.height, h);
    const double xstep = static_cast<double>(src.width) / w;
    const double ystep = static_cast<double>(src.height) / h;
    // Rows reduced horizontally, three channels each.
    std::vector<float> rows(static_cast<size_t>(src.height) * w * 3);
    for (int y = 0; y < src.height; ++y) {
        const uint32_t* in = &src.pixels[static_cast<size_t>(y) * src.width];
        float* o = &rows[static_cast<size_t>(y) * w * 3];
        for (int x = 0; x < w; ++x) {
            const Span& s = xs[x];
            float r = 0, g = 0, b = 0;
            // Coarse case: the midpoints of 64 equal slices of the interval are averaged. The min
            // guards against rounding past the last pixel.
            if (s.count == 0) {
                for (int i = 0; i < 64; ++i) {
                    uint32_t p =
                        in[std::min(src.width - 1, static_cast<int>((x + (i + 0.5) / 64) * xstep))];
                    r += (p >> 16) & 255;
                    g += (p >> 8) & 255;
                    b += p & 255;
                }
                r /= 64, g /= 64, b /= 64;
            } else {
                for (int i = 0; i < s.count; ++i) {
                    uint32_t p = in[s.first + i];
                    r += s.w[i] * ((p >> 16) & 255);
                    g += s.w[i] * ((p >> 8) & 255);
                    b += s.w[i] * (p & 255);
                }
            }
            o[x * 3] = r, o[x * 3 + 1] = g, o[x * 3 + 2] = b;
        }
    }
    for (int y = 0; y < h; ++y) {
        const Span& s = ys[y];
        for (int x = 0; x < w; ++x) {
            float c[3] = {0, 0, 0};
            if (s.count == 0) {
                for (int i = 0; i < 64; ++i) {
                    int sy =
                        std::min(src.height - 1, static_cast<int>((y + (i + 0.5) / 64) * ystep));
                    for (int k = 0; k < 3; ++k)
                        c[k] += rows[(static_cast<size_t>(sy) * w + x) * 3 + k];
                }
                for (float& v : c) v /= 64;
            } else {
                for (int i = 0; i < s.count; ++i)
                    for (int k = 0; k < 3; ++k)
                        c[k] += s.w[i] * rows[(static_cast<size_t>(s.first + i) * w + x) * 3 + k];
            }
            // The intermediate rows stay in float, so this is the only rounding step. The clamp
            // stops a small float excess from spilling into the neighbouring channel.
            uint32_t r = static_cast<uint32_t>(std::clamp(std::lround(c[0]), 0L, 255L));
            uint32_t g = static_cast<uint32_t>(std::clamp(std::lround(c[1]), 0L, 255L));
            uint32_t b = static_cast<uint32_t>(std::clamp(std::lround(c[2]), 0L, 255L));
            (*out)[static_cast<size_t>(y) * w + x] = r << 16 | g << 8 | b;
        }
    }
}

// ---- the writer ------------------------------------------------------------------------------

void ScreenWriter::configure(Colors colors, Graphics graphics) {
    // The shadow holds colours as keys of the current colour mode. After a mode change those
    // numbers mean something else, so everything has to be drawn again.
    colors_ = colors;
    graphics_ = graphics;
    invalidate();
}

void ScreenWriter::resize(int cols, int rows, int cell_w, int cell_h) {
    cols_ = std::max(1, cols);
    rows_ = std::max(1, rows);
    cell_w_ = cell_w;
    cell_h_ = cell_h;
    note_hidden_ = false;
    invalidate();
}

// Forgets what is known about the terminal without sending anything; the next draw sends the clear
// and the cells. It sizes the shadow from cols_ and rows_, so these must be set before the call.
void ScreenWriter::invalidate() {
    shadow_.assign(static_cast<size_t>(cols_) * rows_, Cell{});
    cleared_ = false;
    // -1 stands for unknown in the fields below: it equals no real position, colour, visibility or
    // shape, so the first use of each sends its sequence.
    cur_row_ = cur_col_ = -1;
    pen_fg_ = pen_bg_ = -1;
    cursor_shown_ = -1;
    cursor_shape_ = -1;
    image_shown_ = false;
}

// Reduces a colour to the number that is both compared in the shadow and sent by sgr(): packed
// RGB, a 0-255 index or a 0-15 index. Colours that the mode can't tell apart get the same key and
// so cause no redraw.
uint32_t ScreenWriter::key(uint32_t rgb) const {
    rgb &= 0xFFFFFF;
    switch (colors_) {
        case Colors::True:
            return rgb;
        case Colors::C256:
            return index256(rgb);
        case Colors::C16:
            return index16(rgb);
    }
    return rgb;
}

void ScreenWriter::sgr(uint32_t fg, uint32_t bg, std::string* out) {
    if (pen_fg_ == fg && pen_bg_ == bg) return;
    *out += "\x1b[";
    bool first = true;
    auto part = [&](uint32_t c, bool back) {
        if (!first) *out += ';';
        first = false;
        switch (colors_) {
            case Colors::True:
                *out += back ? "48;2;" : "38;2;";
                append_int(out, static_cast<int>((c >> 16) & 255));
                *out += ';';
                append_int(out, static_cast<int>((c >> 8) & 255));
                *out += ';';
                append_int(out, static_cast<int>(c & 255));
                break;
            case Colors::C256:
                *out += back ? "48;5;" : "38;5;";
                append_int(out, static_cast<int>(c));
                break;
            case Colors::C16:
                append_int(
                    out, (c < 8 ? (back ? 40 : 30) : (back ? 100 : 90)) + static_cast<int>(c & 7));
                break;
        }
    };
    if (pen_fg_ < 0 || ((pen_fg_ ^ fg) & ~kUnderlined)) part(fg & ~kUnderlined, false);
    // An unknown pen follows an SGR 0: not underlined.
    if (((pen_fg_ < 0 ? 0 : pen_fg_) ^ fg) & kUnderlined) {
        if (!first) *out += ';';
        first = false;
        *out += (fg & kUnderlined) ? "4" : "24";
    }
    if (pen_bg_ != bg) part(bg, true);
    *out += 'm';
    pen_fg_ = fg;
    pen_bg_ = bg;
}

// Picks a short sequence from the tracked position. Going right on the same row is relative:
// column 4 to 9 is "\x1b[5C", and a single step omits its count. Anything else is absolute and
// 1-based, with column 1 omitted as the default: row 2, column 0 is "\x1b[3H".
void ScreenWriter::move(int row, int col, std::string* out) {
    if (row == cur_row_ && col == cur_col_) return;
    if (row == cur_row_ && cur_col_ >= 0 && col > cur_col_) {
        *out += "\x1b[";
        if (col - cur_col_ > 1) append_int(out, col - cur_col_);
        *out += 'C';
    } else {
        *out += "\x1b[";
        append_int(out, row + 1);
        if (col > 0) {
            *out += ';';
            append_int(out, col + 1);
        }
        *out += 'H';
    }
    cur_row_ = row;
    cur_col_ = col;
}

void ScreenWriter::put(int row, int col, const Cell& cell, std::string* out) {
    move(row, col, out);
    sgr(cell.fg, cell.bg, out);
    if (cell.glyph == kUpperHalf)
        *out += "\xe2\x96\x80";
    else if (cell.glyph >= kSextant && cell.glyph < kSextant + 64)
        *out += sextant_utf8(cell.glyph - kSextant);
    else if (cell.glyph >= kOctant && cell.glyph < kOctant + 256)
        *out += octant_utf8(cell.glyph - kOctant);
    else
        *out += cp437_utf8(static_cast<uint8_t>(cell.glyph));
    shadow_[static_cast<size_t>(row) * cols_ + col] = cell;
    // Autowrap is off: at the last column the cursor stays where it is.
    if (++cur_col_ >= cols_) cur_row_ = cur_col_ = -1;
}

// Rows that moved up or down together (a scrolling picture) are scrolled by the terminal; only
// the rows that come in are drawn.
void ScreenWriter::scroll_shadow(const std::vector<Cell>& want, std::string* out) {
    const int n = rows_;
    // A shift needs a run of three rows plus at least one that comes in, so a smaller screen can't
    // gain.
    if (n < 4) return;
    auto row_eq = [&](const std::vector<Cell>& a, int ra, const std::vector<Cell>& b, int rb) {
        return std::equal(a.begin() + static_cast<ptrdiff_t>(ra) * cols_,
                          a.begin() + static_cast<ptrdiff_t>(ra + 1) * cols_,
                          b.begin() + static_cast<ptrdiff_t>(rb) * cols_);
    };
    // A glyph of 0xFFFF marks a cell whose content is unknown. One such cell disqualifies the
    // whole row as a source for scrolling.
    auto known_row = [&](int r) {
        for (int c = 0; c < cols_; ++c)
            if (shadow_[static_cast<size_t>(r) * cols_ + c].glyph == 0xFFFF) return false;
        return true;
    };
    int unchanged = 0;
    for (int r = 0; r < n; ++r) unchanged += row_eq(want, r, shadow_, r);
    if (unchanged == n) return;
    // The best shift: the longest run of rows where want[r] == shadow[r + k].
    int best_k = 0, best_top = 0, best_len = 0;
    for (int k = -8; k <= 8; ++k) {
        if (k == 0) continue;
        int run = 0;
        for (int r = 0; r < n; ++r) {
            int s = r + k;
            // A row that is already right doesn't extend a run. Otherwise large blank areas, equal
            // at any shift, would trigger scrolls that gain nothing.
            bool eq = s >= 0 && s < n && known_row(s) && row_eq(want, r, shadow_, s) &&
                      !row_eq(want, r, shadow_, r);
            run = eq ? run + 1 : 0;
            if (run > best_len) {
                best_len = run;
                best_k = k;
                best_top = r - run + 1;
            }
        }
    }
    // Worth it when it saves more rows than it costs.
    if (best_len < 3) return;
    // The scrolled region: the run plus the rows that come in at its edge.
    int top, bottom;   // inclusive, screen rows
    // If 25 rows of text move up by one, rows 0-23 match at k = 1, so best_top is 0, best_len is
    // 24 and the region is rows 0 to 24. The output is "\x1b[1;25r", "\x1b[S" and "\x1b[r", and
    // only row 24 is left to draw.
    if (best_k > 0) {  // content moves up
        top = best_top;
        bottom = std::min(n - 1, best_top + best_len - 1 + best_k);
    } else {
        top = std::max(0, best_top + best_k);
        bottom = best_top + best_len - 1;
    }
    const int k = std::abs(best_k);
    // Scrolling a region by its full height or more would keep none of its rows.
    if (bottom - top + 1 <= k) return;
    *out += "\x1b[";
    append_int(out, top + 1);
    *out += ';';
    append_int(out, bottom + 1);
    *out += 'r';
    *out += "\x1b[";
    if (k > 1) append_int(out, k);
    *out += best_k > 0 ? 'S' : 'T';
    *out += "\x1b[r";  // the whole screen again (this homes the cursor)
    cur_row_ = cur_col_ = -1;
    // The same move on the copy; the rows that came in are unknown.
    auto row_at = [&](int r) { return shadow_.begin() + static_cast<ptrdiff_t>(r) * cols_; };
    // The copy runs in the direction of the move, top down here and bottom up in the other branch,
    // so each row is read before it is overwritten.
    if (best_k > 0) {
        for (int r = top; r + k <= bottom; ++r)
            std::copy(row_at(r + k), row_at(r + k + 1), row_at(r));
        // Marked unknown and not blank, because the background that a terminal gives to
        // scrolled-in rows can vary. The comparison in sync_cells() then redraws them in full.
        for (int r = bottom - k + 1; r <= bottom; ++r) std::fill(row_at(r), row_at(r + 1), Cell{});
    } else {
        for (int r = bottom; r - k >= top; --r)
            std::copy(row_at(r - k), row_at(r - k + 1), row_at(r));
        for (int r = top; r < top + k; ++r) std::fill(row_at(r), row_at(r + 1), Cell{});
    }
}

// Brings the screen to `want`, which must hold cols_ * rows_ cells. Scrolling comes first because
// it changes the screen and the shadow alike, leaving fewer differences for the cell loop.
void ScreenWriter::sync_cells(const std::vector<Cell>& want, std::string* out) {
    if (!cleared_) {
        *out += "\x1b[0m\x1b[2J";
        // The reset in the sequence above put the pen back to the terminal's default colours,
        // which match no key.
        pen_fg_ = pen_bg_ = -1;
        cleared_ = true;
    } else {
        scroll_shadow(want, out);
    }
    for (int r = 0; r < rows_; ++r) {
        for (int c = 0; c < cols_; ++c) {
            size_t i = static_cast<size_t>(r) * cols_ + c;
            if (!(shadow_[i] == want[i])) put(r, c, want[i], out);
        }
    }
}

// Repeats no state the terminal already has. For a hidden cursor the position and shape are
// ignored.
void ScreenWriter::cursor(bool visible, int row, int col, int shape, std::string* out) {
    if (!visible) {
        if (cursor_shown_ != 0) *out += "\x1b[?25l";
        cursor_shown_ = 0;
        return;
    }
    if (shape != cursor_shape_) {
        *out += "\x1b[";
        append_int(out, shape);
        *out += " q";
        cursor_shape_ = shape;
    }
    // Moved before it is shown, so a hidden cursor doesn't appear at its old place first. This
    // also follows the drawing of the cells, which leaves the cursor wherever the last one ended.
    move(row, col, out);
    if (cursor_shown_ != 1) *out += "\x1b[?25h";
    cursor_shown_ = 1;
}

// Which text row goes to the top of a terminal one row short: 1 to leave out a blank first
// row, 0 a blank last row; else the row the cursor is on, else the way the picture last
// moved (down shows the last row, up the first).
int ScreenWriter::rows_that_matter(const TextView& t) {
    const int n = t.rows, w = t.cols;
    auto cell = [&](int r, int c) {
        const size_t i = static_cast<size_t>(r) * w + c;
        return static_cast<uint16_t>(t.chars[i] | t.attrs[i] << 8);
    };
    auto blank = [&](int r) {
        for (int c = 0; c < w; ++c) {
            const size_t i = static_cast<size_t>(r) * w + c;
            const uint8_t ch = t.chars[i];
            const int bg = t.blink ? (t.attrs[i] >> 4) & 7 : t.attrs[i] >> 4;
            if ((ch != ' ' && ch != 0 && ch != 255) || (t.palette[bg] & 0xFFFFFF) != 0)
                return false;
        }
        return true;
    };
    if (prev_cols_ == w && prev_cells_.size() == static_cast<size_t>(n) * w) {
        auto row_is = [&](int r, int pr) {
            for (int c = 0; c < w; ++c)
                if (cell(r, c) != prev_cells_[static_cast<size_t>(pr) * w + c]) return false;
            return true;
        };
        auto moved = [&](int k) {  // k > 0: the rows went up by k (the picture down)
            int same = 0;
            for (int r = 0; r < n; ++r) {
                const int pr = r + k;
                if (pr < 0 || pr >= n) continue;
                if (!row_is(r, pr)) return false;
                ++same;
            }
            return same >= n / 2;
        };
        for (int k = 1; k <= 8; ++k) {
            if (moved(k)) {
                top_ = 1;
                break;
            }
            if (moved(-k)) {
                top_ = 0;
                break;
            }
        }
    }
    prev_cols_ = w;
    prev_cells_.resize(static_cast<size_t>(n) * w);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < w; ++c) prev_cells_[static_cast<size_t>(r) * w + c] = cell(r, c);
    if (blank(n - 1)) return 0;
    if (blank(0)) return 1;
    if (t.cursor_visible && t.cursor_row == n - 1) return 1;
    if (t.cursor_visible && t.cursor_row == 0) return 0;
    return top_;
}

void ScreenWriter::draw_text(const TextView& t, std::string* out) {
    const Cell blank{' ', key(0), key(0)};
    std::vector<Cell> want(static_cast<size_t>(cols_) * rows_, blank);
    if (t.chars.size() < static_cast<size_t>(t.cols) * t.rows ||
        t.attrs.size() < static_cast<size_t>(t.cols) * t.rows)
        return;
    const bool small = cols_ < t.cols || rows_ < t.rows;
    const bool one_short = cols_ >= t.cols && rows_ == t.rows - 1 && t.rows > 1;
    // A larger terminal shows the screen in its middle.
    const int x0 = cols_ > t.cols ? (cols_ - t.cols) / 2 : 0;
    const int y0 = rows_ > t.rows ? (rows_ - t.rows) / 2 : 0;
    const int top = one_short ? rows_that_matter(t) : 0;
    note_shown_ = small && !one_short && !note_hidden_;
    const int show_cols = std::min(t.cols, cols_);
    const int show_rows = std::min(t.rows - top, rows_ - (note_shown_ ? 1 : 0));
    uint32_t pal[16];
    for (int i = 0; i < 16; ++i) pal[i] = key(t.palette[i]);
    for (int r = 0; r < show_rows; ++r) {
        for (int c = 0; c < show_cols; ++c) {
            size_t src = static_cast<size_t>(r + top) * t.cols + c;
            uint8_t a = t.attrs[src];
            int fgi = a & 15, bgi = a >> 4;
            if (t.blink) {
                bgi &= 7;
                if ((a & 0x80) && !t.blink_on) fgi = bgi;
            }
            const uint32_t ul = t.underline && (a & 0x77) == 0x01 ? kUnderlined : 0;
            want[static_cast<size_t>(r + y0) * cols_ + c + x0] =
                Cell{t.chars[src], pal[fgi] | ul, pal[bgi]};
        }
    }
    std::string msg;
    if (small) {
        msg = "terminal " + std::to_string(cols_) + "x" + std::to_string(rows_) +
              " is smaller than " + std::to_string(t.cols) + "x" + std::to_string(t.rows) +
              (one_short ? "" : ": showing the top-left part");
    }
    if (note_shown_) {
        const Cell base{' ', key(0x000000), key(0xAAAAAA)};
        for (int c = 0; c < cols_; ++c) {
            Cell cell = base;
            if (c < static_cast<int>(msg.size())) cell.glyph = static_cast<uint8_t>(msg[c]);
            want[static_cast<size_t>(rows_ - 1) * cols_ + c] = cell;
        }
    }
    if (msg != title_) {
        // The terminal's own title comes back from its stack (where it keeps one).
        if (msg.empty())
            *out += "\x1b[23;2t\x1b[22;2t";
        else
            *out += "\x1b]2;" + msg + "\x07";
        title_ = msg;
    }
    sync_cells(want, out);
    const int crow = t.cursor_row - top, ccol = t.cursor_col;
    const bool on =
        t.cursor_visible && crow >= 0 && crow < show_rows && ccol >= 0 && ccol < show_cols;
    // A cursor from the top half of the cell down is a block, a lower one an underline; both
    // blink as the VGA's does.
    const int shape = t.cursor_start <= t.char_height / 2 ? 1 : 3;
    cursor(on, crow + y0, ccol + x0, shape, out);
}

namespace {

// Whether a run's text is shorter than eight of the cells' pixels: too small to be read as
// pixels.
bool text_as_characters(const TextRun& t, const Frame& f, const CellRect& rect, int sub_h) {
    return t.w > 0 && t.h > 0 && !t.text.empty() &&
           static_cast<int64_t>(t.h) * rect.h * sub_h < 8LL * f.height;
}

}  // namespace

// The frame without the text shown as characters: each such run's rectangle in its background.
const Frame& ScreenWriter::without_text(const Frame& f, const CellRect& rect, int sub_h) {
    bool any = false;
    for (const TextRun& t : f.text_runs) any = any || text_as_characters(t, f, rect, sub_h);
    if (!any) return f;
    plain_.width = f.width;
    plain_.height = f.height;
    plain_.pixels = f.pixels;
    for (const TextRun& t : f.text_runs) {
        if (!text_as_characters(t, f, rect, sub_h)) continue;
        const int x0 = std::max(0, t.x), x1 = std::min(f.width, t.x + t.w);
        const int y0 = std::max(0, t.y), y1 = std::min(f.height, t.y + t.h);
        for (int y = y0; y < y1; ++y)
            std::fill_n(&plain_.pixels[static_cast<size_t>(y) * f.width + std::min(x0, x1)],
                        std::max(0, x1 - x0), t.bg);
    }
    return plain_;
}

// The frame's text layer where its text is too small to be read as pixels: each run as
// characters from the cell where its rectangle starts, on the row of its middle, in its
// colours; the rest of the cells it covers on that row in its background. A text longer than
// those cells goes on to the right as far as the picture goes. Where that row already holds
// another text there, the row below or above is taken when it is free; else the later text
// replaces the earlier one on that row whole, never leaving parts of both.
void ScreenWriter::draw_text_runs(const Frame& f, const CellRect& rect, int sub_h,
                                  std::vector<Cell>* want) {
    // Per cell row: the last column and the pixel column after the last text drawn there.
    std::vector<int> end_col(static_cast<size_t>(rect.h), -1), end_px(static_cast<size_t>(rect.h));
    // Per cell of the picture: the run whose text is there (-1: none).
    std::vector<int> owner(static_cast<size_t>(rect.w) * rect.h, -1);
    auto at = [&](int row, int col) -> Cell& {
        return (*want)[static_cast<size_t>(rect.y + row) * cols_ + rect.x + col];
    };
    for (size_t k = 0; k < f.text_runs.size(); ++k) {
        const TextRun& t = f.text_runs[k];
        if (!text_as_characters(t, f, rect, sub_h)) continue;
        const int64_t mid2 = 2LL * t.y + t.h;  // twice the middle row
        const int mid = static_cast<int>(mid2 * rect.h / (2LL * f.height));
        const int first = static_cast<int>(static_cast<int64_t>(t.x) * rect.w / f.width);
        const int c1 =
            static_cast<int>((static_cast<int64_t>(t.x + t.w) * rect.w + f.width - 1) / f.width);
        if (mid < 0 || mid >= rect.h || first < 0 || first >= rect.w) continue;
        // Where the text goes on a row: text that follows another on its row after a gap keeps
        // a blank cell between them where the one before reaches that far.
        auto span = [&](int row, int* c0, int* n) {
            *c0 = first;
            if (t.x >= end_px[row] + 2 && *c0 <= end_col[row] + 1) *c0 = end_col[row] + 2;
            *n = *c0 >= rect.w
                     ? 0
                     : std::min(rect.w - *c0, std::max(c1 - *c0, static_cast<int>(t.text.size())));
        };
        auto taken = [&](int row) {
            int c0, n;
            span(row, &c0, &n);
            for (int i = std::max(0, c0 - 1); i < c0 + n; ++i)
                if (owner[static_cast<size_t>(row) * rect.w + i] >= 0) return true;
            return false;
        };
        int row = mid;
        if (taken(mid)) {
            if (mid + 1 < rect.h && !taken(mid + 1))
                row = mid + 1;
            else if (mid > 0 && !taken(mid - 1))
                row = mid - 1;
        }
        int c0, n;
        span(row, &c0, &n);
        if (n <= 0) continue;
        const uint32_t fg = key(t.fg), bg = key(t.bg);
        // The texts it covers go from this row.
        for (int i = c0; i < c0 + n; ++i) {
            const int o = owner[static_cast<size_t>(row) * rect.w + i];
            if (o < 0) continue;
            for (int j = 0; j < rect.w; ++j)
                if (owner[static_cast<size_t>(row) * rect.w + j] == o) {
                    owner[static_cast<size_t>(row) * rect.w + j] = -1;
                    at(row, j) = Cell{' ', fg, bg};
                }
        }
        if (c0 > first) at(row, c0 - 1) = Cell{' ', fg, bg};
        end_col[row] = c0 + n - 1;
        end_px[row] = t.x + t.w;
        for (int i = 0; i < n; ++i) {
            const uint8_t ch =
                i < static_cast<int>(t.text.size()) ? static_cast<uint8_t>(t.text[i]) : ' ';
            at(row, c0 + i) = Cell{ch, fg, bg};
            owner[static_cast<size_t>(row) * rect.w + c0 + i] = static_cast<int>(k);
        }
    }
}

void ScreenWriter::draw_blocks(const Frame& f, std::string* out) {
    const Cell blank{' ', key(0), key(0)};
    std::vector<Cell> want(static_cast<size_t>(cols_) * rows_, blank);
    const CellRect rect = picture_rect(cols_, rows_, cell_w_, cell_h_);
    std::vector<uint32_t> px;
    area_scale(without_text(f, rect, 2), rect.w, rect.h * 2, &px);
    for (int r = 0; r < rect.h; ++r) {
        for (int c = 0; c < rect.w; ++c) {
            uint32_t top = px[static_cast<size_t>(2 * r) * rect.w + c];
            uint32_t bottom = px[static_cast<size_t>(2 * r + 1) * rect.w + c];
            want[static_cast<size_t>(rect.y + r) * cols_ + rect.x + c] =
                Cell{kUpperHalf, key(top), key(bottom)};
        }
    }
    draw_text_runs(f, rect, 2, &want);
    sync_cells(want, out);
    cursor(false, 0, 0, 0, out);
}

// Each cell's pixels (2x3 or 2x4) in two colours: the two farthest apart split them, each side
// drawn in its mean.
void ScreenWriter::draw_cells(const Frame& f, int sub_h, std::string* out) {
    const Cell blank{' ', key(0), key(0)};
    std::vector<Cell> want(static_cast<size_t>(cols_) * rows_, blank);
    const CellRect rect = picture_rect(cols_, rows_, cell_w_, cell_h_);
    const int w = rect.w * 2, n = 2 * sub_h;
    const uint16_t base = sub_h == 4 ? kOctant : kSextant;
    std::vector<uint32_t> px;
    area_scale(without_text(f, rect, sub_h), w, rect.h * sub_h, &px);
    auto ch = [](uint32_t p, int k) { return static_cast<int>((p >> (16 - 8 * k)) & 255); };
    auto d2 = [&](uint32_t a, uint32_t b) {
        int d = 0;
        for (int k = 0; k < 3; ++k) d += (ch(a, k) - ch(b, k)) * (ch(a, k) - ch(b, k));
        return d;
    };
    for (int r = 0; r < rect.h; ++r) {
        for (int c = 0; c < rect.w; ++c) {
            uint32_t p[8];
            for (int i = 0; i < n; ++i)
                p[i] = px[static_cast<size_t>(sub_h * r + i / 2) * w + 2 * c + i % 2];
            int a = 0, b = 0, far = -1;
            for (int i = 0; i < n; ++i)
                for (int j = i + 1; j < n; ++j)
                    if (d2(p[i], p[j]) > far) far = d2(p[i], p[j]), a = i, b = j;
            int bits = 0;
            if (far > 0)
                for (int i = 0; i < n; ++i)
                    if (d2(p[i], p[b]) < d2(p[i], p[a])) bits |= 1 << i;
            int sum[2][3] = {}, count[2] = {};
            for (int i = 0; i < n; ++i) {
                const int side = (bits >> i) & 1;
                ++count[side];
                for (int k = 0; k < 3; ++k) sum[side][k] += ch(p[i], k);
            }
            auto mean = [&](int side) {
                if (!count[side]) return 0u;
                uint32_t v = 0;
                for (int k = 0; k < 3; ++k)
                    v = v << 8 |
                        static_cast<uint32_t>((sum[side][k] + count[side] / 2) / count[side]);
                return v;
            };
            want[static_cast<size_t>(rect.y + r) * cols_ + rect.x + c] =
                Cell{static_cast<uint16_t>(base + bits), key(mean(1)), key(mean(0))};
        }
    }
    draw_text_runs(f, rect, sub_h, &want);
    sync_cells(want, out);
    cursor(false, 0, 0, 0, out);
}

// Deletes the images by command in kitty mode only; sixel pixels go when the screen is erased.
// Must run while image_shown_ is still set, and q=2 keeps the terminal from sending a reply that
// would arrive as input.
void ScreenWriter::clear_images(std::string* out) {
    if (image_shown_ && graphics_ == Graphics::Kitty) *out += "\x1b_Ga=d,d=A,q=2\x1b\\";
}

// Sends the whole picture whenever a pixel changed, and nothing when the frame equals the last one
// sent. The first picture after text erases the screen and marks the shadow unknown, since the
// image covers the cells.
void ScreenWriter::draw_image(const Frame& f, std::string* out) {
    if (!image_shown_) {
        *out += "\x1b[0m\x1b[2J";
        shadow_.assign(shadow_.size(), Cell{});
        pen_fg_ = pen_bg_ = -1;
        cleared_ = false;
    } else if (f.width == image_.width && f.height == image_.height && f.pixels == image_.pixels) {
        return;
    }
    cursor(false, 0, 0, 0, out);
    // Sixel output scrolls the screen when it reaches the last row: it keeps one row free.
    const int rows = graphics_ == Graphics::Sixel ? std::max(1, rows_ - 1) : rows_;
    const CellRect rect = picture_rect(cols_, rows, cell_w_, cell_h_);
    move(rect.y, rect.x, out);
    if (graphics_ == Graphics::Kitty) {
        std::vector<uint8_t> rgb(static_cast<size_t>(f.width) * f.height * 3);
        for (size_t i = 0; i < f.pixels.size(); ++i) {
            rgb[i * 3] = static_cast<uint8_t>(f.pixels[i] >> 16);
            rgb[i * 3 + 1] = static_cast<uint8_t>(f.pixels[i] >> 8);
            rgb[i * 3 + 2] = static_cast<uint8_t>(f.pixels[i]);
        }
        // compressBound() gives the worst case; compress2() then sets zlen to the size really
        // used. Level 1 trades size for speed.
        uLongf zlen = compressBound(static_cast<uLong>(rgb.size()));
        std::vector<uint8_t> z(zlen);
        if (compress2(z.data(), &zlen, rgb.data(), static_cast<uLong>(rgb.size()), 1) != Z_OK)
            return;
        std::string b64 = base64(z.data(), zlen);
        // The data goes out in pieces of 4096 characters, the protocol's limit, and only the first
        // carries the image's parameters. 5000 characters become one piece of 4096 with m=1 and
        // one of 904 with m=0.
        for (size_t pos = 0; pos < b64.size() || pos == 0; pos += 4096) {
            bool last = pos + 4096 >= b64.size();
            *out += "\x1b_G";
            // Image and placement numbers stay at 1, so a new frame replaces the old one. C=1
            // leaves the cursor where it is, and c and r make the terminal scale the picture to
            // the rectangle.
            if (pos == 0) {
                *out += "a=T,f=24,o=z,i=1,p=1,q=2,C=1,s=";
                append_int(out, f.width);
                *out += ",v=";
                append_int(out, f.height);
                *out += ",c=";
                append_int(out, rect.w);
                *out += ",r=";
                append_int(out, rect.h);
                *out += ',';
            }
            *out += last ? "m=0;" : "m=1;";
            out->append(b64, pos, 4096);
            *out += "\x1b\\";
            if (b64.empty()) break;
        }
    } else {
        // Sixel: the picture at the cells' pixel size, nearest-neighbour so that the 256-colour
        // modes keep their palette; more colours than a sixel palette holds go to a 6x7x6 cube.
        const int cw = cell_w_ > 0 ? cell_w_ : 10, ch = cell_h_ > 0 ? cell_h_ : 20;
        const int pw = std::max(1, rect.w * cw), ph = std::max(1, rect.h * ch);
        std::vector<uint32_t> px(static_cast<size_t>(pw) * ph);
        for (int y = 0; y < ph; ++y) {
            const uint32_t* row = &f.pixels[static_cast<size_t>(y * f.height / ph) * f.width];
            for (int x = 0; x < pw; ++x)
                px[static_cast<size_t>(y) * pw + x] = row[x * f.width / pw];
        }
        std::unordered_map<uint32_t, int> index;
        std::vector<uint32_t> palette;
        // Collects the distinct colours in order of appearance and stops at the 257th, which is
        // enough to know that the exact palette doesn't fit.
        for (uint32_t p : px) {
            if (index.emplace(p, static_cast<int>(palette.size())).second) palette.push_back(p);
            if (palette.size() > 256) break;
        }
        std::vector<uint8_t> idx(px.size());
        if (palette.size() > 256) {
            palette.clear();
            // The nesting order fixes each entry's number, and the formula (r * 7 + g) * 6 + b
            // below has to match it. The 252 entries fit the 8-bit indices; white is 5, 6, 5 and
            // so number 251.
            for (int r = 0; r < 6; ++r)
                for (int g = 0; g < 7; ++g)
                    for (int b = 0; b < 6; ++b)
                        palette.push_back(static_cast<uint32_t>(r * 255 / 5) << 16 |
                                          static_cast<uint32_t>(g * 255 / 6) << 8 |
                                          static_cast<uint32_t>(b * 255 / 5));
            for (size_t i = 0; i < px.size(); ++i) {
                uint32_t p = px[i];
                // Adding 127 before the division rounds to the nearest level: a red of 128 gives
                // (640 + 127) / 255 = 3, which is 153 in the palette.
                int r = (((p >> 16) & 255) * 5 + 127) / 255, g = (((p >> 8) & 255) * 6 + 127) / 255,
                    b = ((p & 255) * 5 + 127) / 255;
                idx[i] = static_cast<uint8_t>((r * 7 + g) * 6 + b);
            }
        } else {
            for (size_t i = 0; i < px.size(); ++i) idx[i] = static_cast<uint8_t>(index[px[i]]);
        }
        *out += "\x1bP0;1;0q\"1;1;";
        append_int(out, pw);
        *out += ';';
        append_int(out, ph);
        for (size_t i = 0; i < palette.size(); ++i) {
            *out += '#';
            append_int(out, static_cast<int>(i));
            *out += ";2;";
            // Sixel palette channels are percentages, so 170 becomes 66.
            append_int(out, static_cast<int>(((palette[i] >> 16) & 255) * 100 / 255));
            *out += ';';
            append_int(out, static_cast<int>(((palette[i] >> 8) & 255) * 100 / 255));
            *out += ';';
            append_int(out, static_cast<int>((palette[i] & 255) * 100 / 255));
        }
        std::vector<int> lo(256), hi(256);
        // Sixel data comes in bands of six pixel rows. Within a band each colour present is a
        // separate pass over the same rows, '$' going back to the left edge between passes and '-'
        // on to the next band.
        for (int y0 = 0; y0 < ph; y0 += 6) {
            // The first and last column of each colour in the band. A hi of -1 means that the
            // colour is absent and its pass is skipped; otherwise the pass ends at hi, so no empty
            // tail is sent.
            std::fill(lo.begin(), lo.end(), pw);
            std::fill(hi.begin(), hi.end(), -1);
            const int band = std::min(6, ph - y0);
            for (int dy = 0; dy < band; ++dy)
                for (int x = 0; x < pw; ++x) {
                    uint8_t c = idx[static_cast<size_t>(y0 + dy) * pw + x];
                    lo[c] = std::min(lo[c], x);
                    hi[c] = std::max(hi[c], x);
                }
            bool first = true;
            for (int c = 0; c < 256; ++c) {
                if (hi[c] < 0) continue;
                if (!first) *out += '$';
                first = false;
                *out += '#';
                append_int(out, c);
                char run_ch = 0;
                int run = 0;
                auto flush = [&]() {
                    // A repeat such as "!4D" takes three characters, so it is shorter than plain
                    // text only from four on.
                    if (run >= 4) {
                        *out += '!';
                        append_int(out, run);
                        *out += run_ch;
                    } else {
                        out->append(static_cast<size_t>(run), run_ch);
                    }
                };
                // '?' is a column with no pixels set; it steps over the part to the left of the
                // colour's first pixel.
                if (lo[c] > 0) {
                    run_ch = '?';
                    run = lo[c];
                }
                for (int x = lo[c]; x <= hi[c]; ++x) {
                    // One bit per row, the top row being bit 0. Pixels in rows 0 and 2 give 5,
                    // sent as '?' + 5 = 'D'.
                    int bits = 0;
                    for (int dy = 0; dy < band; ++dy)
                        if (idx[static_cast<size_t>(y0 + dy) * pw + x] == c) bits |= 1 << dy;
                    char s = static_cast<char>('?' + bits);
                    if (s == run_ch) {
                        ++run;
                    } else {
                        if (run) flush();
                        run_ch = s;
                        run = 1;
                    }
                }
                // The last run is still pending when the loop ends.
                if (run) flush();
            }
            *out += '-';
        }
        *out += "\x1b\\";
    }
    // The cursor's place after an image isn't tracked, so the next move has to be absolute.
    cur_row_ = cur_col_ = -1;
    // Kept for the comparison at the top. The early return on a compression failure skips this, so
    // the unsent frame isn't taken for one already shown.
    image_ = f;
    image_shown_ = true;
}

void ScreenWriter::draw(const Frame& frame, std::string* out) {
    if (frame.is_text) {
        if (image_shown_) {
            clear_images(out);
            *out += "\x1b[0m\x1b[2J";
            image_shown_ = false;
            shadow_.assign(shadow_.size(), Cell{});
            cleared_ = true;
            pen_fg_ = pen_bg_ = -1;
        }
        draw_text(frame.text, out);
        return;
    }
    if (frame.width <= 0 || frame.height <= 0 ||
        frame.pixels.size() != static_cast<size_t>(frame.width) * frame.height)
        return;
    note_shown_ = false;
    if (!title_.empty()) {
        *out += "\x1b[23;2t\x1b[22;2t";
        title_.clear();
    }
    if (graphics_ == Graphics::Blocks) {
        draw_blocks(frame, out);
    } else if (graphics_ == Graphics::Sextants) {
        draw_cells(frame, 3, out);
    } else if (graphics_ == Graphics::Octants) {
        draw_cells(frame, 4, out);
    } else {
        draw_image(frame, out);
    }
}

}  // namespace pc::term
