// agseart: draws the pack's AGSE pictures procedurally and writes them as indexed PNGs.
//
//   agseart FONT OUTDIR
//
// FONT is an 8x16 font as 4096 raw bytes (the ROM's 8x16 table), used for the lettering.
// Writes OUTDIR/serpent.png (320x200: a serpent coiled over a plasma sky), OUTDIR/ormlogo.png
// (320x200: the group's name in chrome over a striped sun) and OUTDIR/night.png (640x480: a lake
// serpent under the moon). Everything is deterministic: the same run gives the same bytes.
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "png_io.h"

namespace {

// Failures in reading the font or writing a picture end the run here with status 1; wrong usage
// returns 2 from main instead.
[[noreturn]] void die(const std::string& msg) {
    std::fprintf(stderr, "agseart: %s\n", msg.c_str());
    std::exit(1);
}

constexpr double kPi = 3.14159265358979323846;

// ---- small helpers --------------------------------------------------------------------------

struct Rgb {
    double r, g, b;
};

// t = 0 gives a and t = 1 gives b; t is not clamped, so the caller keeps it in that range.
Rgb mix(Rgb a, Rgb b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// An indexed picture with its drawing helpers. at() does not check its coordinates, while put()
// drops pixels outside and clamps the index to a byte, so a shape that may cross the edge has to
// go through put() or ask inside() first.
struct Picture {
    agse::Image img;
    Picture(int w, int h) {
        img.width = w;
        img.height = h;
        img.pixels.assign(size_t(w) * h, 0);
    }
    int w() const { return img.width; }
    int h() const { return img.height; }
    uint8_t& at(int x, int y) { return img.pixels[size_t(y) * img.width + x]; }
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < img.width && y < img.height; }
    void put(int x, int y, int c) {
        if (inside(x, y)) at(x, y) = uint8_t(std::clamp(c, 0, 255));
    }
    // Colours are rounded and clamped here, so a ramp or a computed shade may leave 0..255 without
    // wrapping round.
    void set(int i, Rgb c) {
        img.palette[i * 3] = uint8_t(std::clamp(std::lround(c.r), 0L, 255L));
        img.palette[i * 3 + 1] = uint8_t(std::clamp(std::lround(c.g), 0L, 255L));
        img.palette[i * 3 + 2] = uint8_t(std::clamp(std::lround(c.b), 0L, 255L));
    }
    // Entries first..first+n-1 through the given colour stops, evenly spaced.
    void ramp(int first, int n, const std::vector<Rgb>& stops, bool cyclic = false) {
        // An open ramp has one segment fewer than it has stops; a cyclic one adds the segment from
        // the last stop back to the first.
        int segs = int(stops.size()) - (cyclic ? 0 : 1);
        for (int i = 0; i < n; i++) {
            // The open ramp divides by n - 1 so that its last entry is exactly the last stop: with
            // 5 stops and n = 64, i = 63 gives t = 4, k is held at 3 and mix gets 1. The cyclic
            // one divides by n, because the entry after its last is the first again.
            double t = cyclic ? double(i) / n * segs : (n > 1 ? double(i) / (n - 1) * segs : 0);
            int k = std::min(int(t), segs - (cyclic ? 0 : 1));
            // A single stop gives no segments and k = -1; at 0, both ends of the mix are that
            // stop.
            if (k < 0) k = 0;
            set(first + i, mix(stops[k % stops.size()], stops[(k + 1) % stops.size()], t - k));
        }
    }
};

// Deterministic pseudo-random numbers.
struct Rand {
    // The xorshift state. It must not start at zero, which the three steps would leave at zero for
    // good.
    uint32_t s;
    uint32_t next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    // 24 bits divided by 2^24 stay below 1, so int(unit() * 320) is at most 319 and can index a
    // row directly.
    double unit() { return (next() & 0xFFFFFF) / double(0x1000000); }
};

// The same lattice point gives the same value in [0, 1), so the noise needs neither a table nor a
// seed. The arithmetic is unsigned, where overflow wraps by definition, also for negative
// coordinates.
double hash01(int x, int y) {
    uint32_t v = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u;
    v = (v ^ (v >> 13)) * 1274126177u;
    return ((v ^ (v >> 16)) & 0xFFFF) / 65536.0;
}

// Smooth value noise in [0,1).
double vnoise(double x, double y) {
    // floor and not a plain cast: -0.5 belongs to cell -1, while a cast would put it into cell 0
    // with a negative fraction.
    int ix = int(std::floor(x)), iy = int(std::floor(y));
    double fx = x - ix, fy = y - iy;
    // Smoothstep: the slope is zero at both ends of a cell, so neighbouring cells meet without a
    // crease. A fraction of 0.25 becomes 0.15625.
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    double a = hash01(ix, iy), b = hash01(ix + 1, iy), c = hash01(ix, iy + 1),
           d = hash01(ix + 1, iy + 1);
    // Bilinear interpolation multiplied out; at fx = fy = 1 all but d cancels.
    return a + (b - a) * fx + (c - a) * fy + (a - b - c + d) * fx * fy;
}

const double kBayer4[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
// An ordered-dither threshold between 1/32 and 31/32. Added before rounding down, it turns a
// fraction into a pattern: 10.25 becomes 11 on 4 of 16 pixels and 10 on the other 12.
double bayer(int x, int y) {
    return (kBayer4[y & 3][x & 3] + 0.5) / 16.0;
}

// ---- font -----------------------------------------------------------------------------------

struct Font {
    int height = 16;
    std::vector<uint8_t> glyphs;  // 256 * height
    bool pixel(uint8_t ch, int x, int y) const {
        if (x < 0 || x > 7 || y < 0 || y >= height) return false;
        // The top bit is the leftmost column. Columns outside 0..7 are blank, which the bold pass
        // in text_mask relies on when it asks for x - 1 = -1.
        return glyphs[size_t(ch) * height + y] & (0x80 >> x);
    }
};

Font load_font(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) die("cannot open font " + path);
    Font font;
    font.glyphs.resize(size_t(256) * font.height);
    size_t n = std::fread(font.glyphs.data(), 1, font.glyphs.size(), f);
    // One byte more is tried, so that a file longer than 256 * 16 bytes is refused like a shorter
    // one.
    bool longer = std::fgetc(f) != EOF;
    std::fclose(f);
    if (n != font.glyphs.size() || longer) die(path + " is not a 4096-byte 8x16 font");
    return font;
}

// Text as a coverage mask: the font scaled by `scale` with bilinear smoothing of the glyph
// cells (so large letters get rounded diagonals); bold widens every stroke by one font pixel.
struct TextMask {
    int w = 0, h = 0;
    std::vector<uint8_t> on;
    // Blank outside the mask, so outline loops may run past its edges and look at neighbours
    // there.
    bool get(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h && on[y * w + x]; }
};

TextMask text_mask(const Font& font, const std::string& s, double scale, bool bold, int gap = 0) {
    int cols = int(s.size()) * (8 + gap);
    std::vector<double> cell(size_t(cols) * font.height, 0.0);
    for (size_t i = 0; i < s.size(); i++)
        for (int y = 0; y < font.height; y++)
            for (int x = 0; x < 8; x++) {
                // Bold also sets a pixel whose left neighbour is set. This stays within the
                // character's own 8 columns: a stroke in column 7 does not grow into the gap.
                bool p = font.pixel(uint8_t(s[i]), x, y) ||
                         (bold && font.pixel(uint8_t(s[i]), x - 1, y));
                if (p) cell[size_t(y) * cols + i * (8 + gap) + x] = 1.0;
            }
    TextMask m;
    // "ORMEN" with a gap of 1 has 5 * 9 = 45 columns; at scale 4.5 the mask is 203 by 72 pixels.
    m.w = int(std::ceil(cols * scale));
    m.h = int(std::ceil(font.height * scale));
    m.on.assign(size_t(m.w) * m.h, 0);
    auto c = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= cols || y >= font.height) return 0.0;
        return cell[size_t(y) * cols + x];
    };
    for (int y = 0; y < m.h; y++)
        for (int x = 0; x < m.w; x++) {
            // Maps the centre of an output pixel to font cells, whose centres lie at whole
            // numbers. At scale 2, x = 0 gives fx = -0.25, between the blank cell -1 and cell 0.
            // At scale 1 fx is whole and the mask equals the font's pixels.
            double fx = (x + 0.5) / scale - 0.5, fy = (y + 0.5) / scale - 0.5;
            int ix = int(std::floor(fx)), iy = int(std::floor(fy));
            double tx = fx - ix, ty = fy - iy;
            double v = c(ix, iy) * (1 - tx) * (1 - ty) + c(ix + 1, iy) * tx * (1 - ty) +
                       c(ix, iy + 1) * (1 - tx) * ty + c(ix + 1, iy + 1) * tx * ty;
            m.on[size_t(y) * m.w + x] = v > 0.5;
        }
    return m;
}

// ---- tubes ----------------------------------------------------------------------------------

// A body swept along a centreline: for each covered pixel, the callback gets the arc length s,
// the signed offset across the body u in [-1, 1] and the unit normal (nx, ny) on the +u side.
// Later parts of the line are drawn over earlier ones.
struct TubePoint {
    double x, y, r;
};
using TubeShader = std::function<int(double s, double u, double nx, double ny, int x, int y)>;

// Works segment by segment, testing the pixels of a box around each. s adds up the lengths of
// finished segments, so a pattern made from it runs on across the joints. The shader's result is
// stored as the palette index; visible, when given, can hold pixels back.
void draw_tube(Picture& pic, const std::vector<TubePoint>& pts, const TubeShader& shade,
               const std::function<bool(int, int)>& visible = nullptr) {
    double s = 0;
    for (size_t i = 0; i + 1 < pts.size(); i++) {
        const TubePoint& a = pts[i];
        const TubePoint& b = pts[i + 1];
        double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
        // Two equal points have no direction, and the division below would be by zero.
        if (len < 1e-9) continue;
        double tx = dx / len, ty = dy / len, nx = -ty, ny = tx;
        double r = std::max(a.r, b.r);
        int x0 = int(std::floor(std::min(a.x, b.x) - r - 1)),
            x1 = int(std::ceil(std::max(a.x, b.x) + r + 1));
        int y0 = int(std::floor(std::min(a.y, b.y) - r - 1)),
            y1 = int(std::ceil(std::max(a.y, b.y) + r + 1));
        for (int y = y0; y <= y1; y++)
            for (int x = x0; x <= x1; x++) {
                if (!pic.inside(x, y) || (visible && !visible(x, y))) continue;
                double px = x + 0.5 - a.x, py = y + 0.5 - a.y;
                double t = (px * tx + py * ty) / len;
                // Each segment reaches 0.6 of its length past both ends, which covers the wedge
                // that opens between neighbours on the outside of a bend. The radius beyond an end
                // is that of the end itself.
                if (t < -0.6 || t > 1.6) continue;
                double rr = a.r + (b.r - a.r) * std::clamp(t, 0.0, 1.0);
                if (rr <= 0.3) continue;
                // The offset is measured against the local radius, so u is 1 at the edge however
                // thick the body is there.
                double u = (px * nx + py * ny) / rr;
                if (std::fabs(u) > 1.0) continue;
                pic.at(x, y) = uint8_t(shade(s + t * len, u, nx, ny, x, y));
            }
        s += len;
    }
}

// ---- picture 1: the serpent over a plasma sky (320x200) ------------------------------------

// Palette: 0..63 plasma sky (cyclic), 64..127 the same sky in shadow, 128..191 scales,
// 192..223 the dorsal diamonds, 224 outline, 225 eye, 226 pupil, 227 tongue, 228 glint,
// 229..244 lettering.
Picture draw_serpent(const Font& font) {
    Picture pic(320, 200);
    std::vector<Rgb> sky = {{14, 6, 44},    {52, 14, 96},   {128, 30, 128}, {226, 92, 104},
                            {252, 176, 96}, {186, 60, 132}, {70, 20, 104}};
    pic.ramp(0, 64, sky, true);
    // Entry 64 + i is sky entry i darkened, so adding 64 to a sky pixel puts it in shadow with the
    // pattern unchanged. The sky ramp has to be set first, as its bytes are read back here.
    for (int i = 0; i < 64; i++) {
        const uint8_t* c = &pic.img.palette[i * 3];
        pic.set(64 + i, {c[0] * 0.38, c[1] * 0.34, c[2] * 0.45 + 6});
    }
    pic.ramp(128, 64, {{2, 14, 10}, {10, 58, 34}, {36, 128, 58}, {120, 206, 92}, {232, 255, 190}});
    pic.ramp(192, 32, {{20, 10, 2}, {96, 56, 12}, {200, 140, 36}, {255, 226, 120}});
    pic.set(224, {6, 2, 10});
    pic.set(225, {255, 214, 40});
    pic.set(226, {16, 0, 0});
    pic.set(227, {228, 24, 56});
    pic.set(228, {255, 255, 255});
    pic.ramp(229, 16, {{255, 250, 200}, {255, 180, 60}, {220, 60, 40}, {110, 20, 60}});

    auto plasma = [](int x, int y) {
        double v = std::sin(x / 19.0) + std::sin(y / 13.0 + x / 41.0) + std::sin((x + y) / 27.0) +
                   std::sin(std::hypot(x - 230.0, y - 40.0) / 14.0) +
                   0.6 * std::sin(std::hypot(x - 40.0, y - 170.0) / 9.0);
        return (v + 4.6) / 9.2;  // roughly 0..1
    };
    // The plasma is stretched over about 128 steps and wrapped by & 63, so the palette is passed
    // through about twice. The wrap shows no seam because the sky ramp is cyclic.
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++)
            pic.at(x, y) = uint8_t(int(std::floor(plasma(x, y) * 128 + bayer(x, y))) & 63);

    // Centreline: the tail starts in the middle of the coil, the body spirals out two and a
    // half turns, then the neck rises on the right and the head looks left.
    const double cx = 138, cy = 128;
    std::vector<TubePoint> line;
    // step is the gain in radius per radian, 24 pixels a turn: after two turns r is 6 + 48 = 54.
    // The body is at most 22 wide, so neighbouring turns just clear each other.
    const double turns = 2.0, r0 = 6, step = 24.0 / (2 * kPi);
    double theta_end = turns * 2 * kPi;
    for (double th = 0; th <= theta_end; th += 0.02) {
        double r = r0 + step * th;
        // The taper ends at th = 5, so the radius grows from 1.5 at the tail to 11 within the
        // first turn and then stays.
        double body = std::min(1.0, th / 5.0);
        line.push_back(
            {cx + r * std::cos(th), cy - r * std::sin(th) * 0.92, 1.5 + 9.5 * std::pow(body, 0.8)});
    }
    // neck: a smooth curve from the outer end of the coil up to the head
    TubePoint e = line.back();
    double ex = e.x, ey = e.y;
    // The first control point lies almost straight above the coil's end, the way the coil is
    // heading there, so the joint has no kink. The radius starts at the coil's 11 and falls to 8.5
    // at the head.
    for (double t = 0.0; t <= 1.0; t += 0.004) {
        // cubic Bezier from the coil end (heading round the coil) up to the head
        double p0x = ex, p0y = ey, p1x = ex + 2, p1y = ey - 60, p2x = ex + 66, p2y = 34,
               p3x = ex + 28, p3y = 38;
        double m = 1 - t;
        double x = m * m * m * p0x + 3 * m * m * t * p1x + 3 * m * t * t * p2x + t * t * t * p3x;
        double y = m * m * m * p0y + 3 * m * m * t * p1y + 3 * m * t * t * p2y + t * t * t * p3y;
        line.push_back({x, y, 11.0 - 2.5 * t});
    }

    const double lx = -0.45, ly = -0.65, lz = 0.62;  // light from the upper left, in front
    auto scales = [&](double s, double u, double nx, double ny, int, int) {
        if (std::fabs(u) > 0.86) return 224;
        // The body is lit as a round tube: u along the normal and sqrt(1 - u * u) towards the
        // viewer form a unit surface normal. max() guards the root against rounding.
        double wx = u * nx, wy = u * ny, wz = std::sqrt(std::max(0.0, 1 - u * u));
        double diff = std::max(0.0, wx * lx + wy * ly + wz * lz);
        // The vector halfway between the light and the viewer at (0, 0, 1). The high power keeps
        // the highlight to a narrow streak.
        double hx = lx, hy = ly, hz = lz + 1, hl = std::sqrt(hx * hx + hy * hy + hz * hz);
        double specular = std::pow(std::max(0.0, (wx * hx + wy * hy + wz * hz) / hl), 28);
        double shade = 0.12 + 0.78 * diff + 0.55 * specular;
        // scales: staggered cells along the body
        double row = (u + 1) * 3.2;
        // Each row is shifted half a scale against the one before, like bricks; the width of the
        // body holds 6.4 rows.
        double col = s / 3.6 + 0.5 * std::floor(row);
        double fx = col - std::floor(col), fy = row - std::floor(row);
        double edge = std::min({fx, 1 - fx, fy, 1 - fy});
        if (edge < 0.14) shade *= 0.72;
        shade = std::clamp(shade, 0.0, 1.0);
        // diamonds down the back
        double tri = std::fabs(std::fmod(s / 15.0, 1.0) * 2 - 1);
        // The factor just below 32 keeps a full shade at 192 + 31 = 223; with 32 it would spill
        // into entry 224, the outline. The scales below use 63.99 for the same reason.
        if (std::fabs(u) < 0.58 * tri - 0.04) return 192 + int(shade * 31.99);
        return 128 + int(shade * 63.99);
    };

    // drop shadow on the sky first
    std::vector<uint8_t> mask(64000, 0);
    // tmp takes just the silhouette, which is then stamped 7 pixels to the right and 9 down. This
    // has to happen while pic holds nothing but sky, since & 63 would turn scales into sky
    // colours.
    Picture tmp(320, 200);
    draw_tube(tmp, line, [](double, double, double, double, int, int) { return 1; });
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++)
            if (tmp.at(x, y) && x + 7 < 320 && y + 9 < 200)
                pic.at(x + 7, y + 9) = uint8_t((pic.at(x + 7, y + 9) & 63) + 64);
    draw_tube(pic, line, scales);

    // head: a rounded wedge at the end of the neck, pointing along the last direction
    const TubePoint& h1 = line[line.size() - 1];
    // The direction is taken over seven steps of the neck, as two neighbouring points lie very
    // close together.
    const TubePoint& h0 = line[line.size() - 8];
    double dx = h1.x - h0.x, dy = h1.y - h0.y, dl = std::hypot(dx, dy);
    dx /= dl;
    dy /= dl;
    double hx = h1.x + dx * 4, hy = h1.y + dy * 4;
    for (int y = int(hy) - 24; y <= int(hy) + 24; y++)
        for (int x = int(hx) - 24; x <= int(hx) + 24; x++) {
            if (!pic.inside(x, y)) continue;
            double px = x + 0.5 - hx, py = y + 0.5 - hy;
            // Turns the pixel into the head's own axes: a grows towards the snout, b across. The
            // shape below can then be written as if the head lay level.
            double a = px * dx + py * dy, b = -px * dy + py * dx;  // along, across
            // 11.5 at a = -6, narrowing to about 5 at a = 17.
            double half = 11.5 - 0.28 * (a + 6);                   // wider at the back
            if (a < -9 || a > 17 || half <= 0) continue;
            double ua = (a - 3) / 15.0, ub = b / half;
            double d2 = ua * ua + ub * ub;
            if (d2 > 1) continue;
            int c;
            // The outer ring of the ellipse becomes the outline; inside it, d2 serves as the
            // squared distance from the centre of a dome.
            if (d2 > 0.8) {
                c = 224;
            } else {
                double wz = std::sqrt(std::max(0.0, 1 - d2));
                // Turns the normal back into picture axes, so the head is lit from the same
                // direction as the body.
                double wx = ua * dx - ub * dy, wy = ua * dy + ub * dx;
                double diff = std::max(0.0, wx * lx + wy * ly + wz * lz);
                double shade = std::clamp(0.15 + 0.85 * diff, 0.0, 1.0);
                c = 128 + int(shade * 63.99);
                // A stripe down the middle carries the colours of the diamonds on to the back part
                // of the head.
                if (std::fabs(ub) < 0.25 && ua < 0.2) c = 192 + int(shade * 31.99);
            }
            pic.at(x, y) = uint8_t(c);
        }
    // eyes, with slit pupils and a glint
    for (int side = -1; side <= 1; side += 2) {
        // One eye on each side of the axis, 6 pixels forward and 6 across. The pupil is the band
        // with little offset along the head, so the slit runs across it.
        double ex2 = hx + dx * 6 - dy * side * 6.0, ey2 = hy + dy * 6 + dx * side * 6.0;
        for (int y = int(ey2) - 4; y <= int(ey2) + 4; y++)
            for (int x = int(ex2) - 4; x <= int(ex2) + 4; x++) {
                double px = x + 0.5 - ex2, py = y + 0.5 - ey2;
                double d = std::hypot(px, py);
                if (d < 3.3)
                    pic.put(x, y, d > 2.6 ? 224 : std::fabs(px * dx + py * dy) < 0.8 ? 226 : 225);
            }
        pic.put(int(ex2) - 1, int(ey2) - 1, 228);
    }
    // forked tongue
    double tx = hx + dx * 17, ty = hy + dy * 17;
    for (double k = 0; k < 12; k += 0.25) {
        // Both tips run on one line for the first 7 pixels and then part by 0.7 each per pixel.
        // Quarter steps of k leave no holes at any angle.
        double fork = k > 7 ? (k - 7) * 0.7 : 0;
        for (int side = -1; side <= 1; side += 2)
            pic.put(int(tx + dx * k - dy * fork * side), int(ty + dy * k + dx * fork * side), 227);
    }

    // signature
    TextMask sig = text_mask(font, "ORMEN", 1.0, true, 1);
    // The mask is 45 by 16, so the text starts at (273, 183); the outline one pixel around it ends
    // on row 199, the last of the picture.
    int sx = 318 - sig.w, sy = 200 - sig.h - 1;
    for (int y = -1; y <= sig.h; y++)
        for (int x = -1; x <= sig.w; x++) {
            bool in = sig.get(x, y);
            bool near = sig.get(x - 1, y) || sig.get(x + 1, y) || sig.get(x, y - 1) ||
                        sig.get(x, y + 1) || sig.get(x + 1, y + 1);
            if (in)
                pic.put(sx + x, sy + y, 229 + std::clamp(y * 16 / sig.h, 0, 15));
            else if (near)
                pic.put(sx + x, sy + y, 224);
        }
    return pic;
}

// ---- picture 2: the group's name in chrome over a striped sun (320x200, RLE) -----------------

// Palette: 0..63 sky, 64..111 chrome, 112..127 sun, 128..143 floor, 144..159 grid,
// 160 outline, 161 shadow, 162 highlight, 163..178 subtitle, 179..186 stars.
Picture draw_logo(const Font& font) {
    Picture pic(320, 200);
    pic.ramp(0, 64, {{0, 0, 8}, {8, 4, 40}, {40, 10, 84}, {120, 24, 110}, {210, 60, 120}});
    // The drop from near white to dark brown between the third and fourth stops gives the letters
    // the hard horizon line of mirrored chrome.
    pic.ramp(64, 48,
             {{30, 60, 150},
              {120, 190, 255},
              {250, 255, 255},
              {60, 30, 40},
              {170, 80, 30},
              {255, 190, 70},
              {255, 250, 200}});
    pic.ramp(112, 16, {{255, 250, 140}, {255, 180, 60}, {250, 90, 90}, {200, 40, 140}});
    pic.ramp(128, 16, {{20, 2, 36}, {44, 6, 64}});
    pic.ramp(144, 16, {{90, 10, 110}, {255, 80, 220}});
    pic.set(160, {10, 0, 24});
    pic.set(161, {4, 0, 12});
    pic.set(162, {255, 255, 255});
    pic.ramp(163, 16, {{140, 255, 255}, {60, 160, 255}});
    pic.ramp(179, 8, {{60, 60, 110}, {255, 255, 255}});

    const int horizon = 132;
    for (int y = 0; y < horizon; y++)
        for (int x = 0; x < 320; x++) pic.at(x, y) = uint8_t(y * 64 / horizon);
    Rand rnd{12345};
    // The product of two random numbers crowds the stars towards the top. The number of draws per
    // star is part of the picture: one more would move all the stars after it.
    for (int i = 0; i < 70; i++) {
        int x = int(rnd.unit() * 320), y = int(rnd.unit() * rnd.unit() * 100);
        pic.at(x, y) = uint8_t(179 + int(rnd.unit() * 7.99));
    }
    // the sun: upper half disc with widening gaps towards the horizon
    const double sx = 160, sr = 74;
    for (int y = horizon - int(sr); y < horizon; y++) {
        int dy = horizon - y;
        // Every ninth row starts a gap, and gaps grow towards the horizon: at dy = 36 one row is
        // left out, at dy = 9 to 12 four. Above dy = 43 the disc is whole.
        bool gap = dy < 44 && (dy % 9) < (44 - dy) / 9 + 1;
        if (gap) continue;
        // dy is at most 74, the radius, as the loop starts there, so the root is never taken of a
        // negative number.
        double half = std::sqrt(sr * sr - double(dy) * dy);
        int c = 112 + std::clamp((y - (horizon - int(sr))) * 16 / int(sr), 0, 15);
        for (int x = int(std::ceil(sx - half)); x < int(sx + half); x++) pic.put(x, y, c);
    }
    // the floor and its perspective grid
    for (int y = horizon; y < 200; y++) {
        double depth = double(y - horizon) / (200 - horizon);  // 0 far, 1 near
        for (int x = 0; x < 320; x++) pic.at(x, y) = uint8_t(128 + int(depth * 15.99));
        int line_c = 144 + int(std::sqrt(depth) * 15.99);
        // horizontal lines, spaced by perspective
        double z = 1.0 / std::max(depth, 1e-3);
        double zn = 1.0 / std::max(double(y + 1 - horizon) / (200 - horizon), 1e-3);
        if (std::floor(z * 1.2) != std::floor(zn * 1.2) || y == horizon) {
            for (int x = 0; x < 320; x++) pic.at(x, y) = uint8_t(line_c);
            continue;
        }
        for (int k = -12; k <= 12; k++) {
            // The lines fan out from the point (160, 132) in proportion to depth. The outer ones
            // leave the picture further down, where put() drops them.
            double x = 160 + k * 34 * depth * 1.9;
            pic.put(int(std::lround(x)), y, line_c);
        }
    }

    // lettering
    TextMask m = text_mask(font, "ORMEN", 4.5, true, 1);
    int lx = (320 - m.w) / 2 + 4, ly = 30;
    auto in = [&](int x, int y) { return m.get(x - lx, y - ly); };
    // Shadow, outline and chrome are laid down in this order, so the outline covers the shadow
    // next to the letters. Both passes leave the letters' own pixels to the chrome.
    for (int y = ly - 3; y < ly + m.h + 6; y++)
        for (int x = lx - 3; x < lx + m.w + 6; x++) {
            if (in(x, y)) continue;
            if (in(x - 4, y - 4)) pic.put(x, y, 161);
        }
    for (int y = ly - 3; y < ly + m.h + 3; y++)
        for (int x = lx - 3; x < lx + m.w + 3; x++) {
            if (in(x, y)) continue;
            bool near = false;
            // The limit of 5 leaves out just the corners of the 5 by 5 square, which rounds the
            // outline.
            for (int dy = -2; dy <= 2 && !near; dy++)
                for (int dx = -2; dx <= 2 && !near; dx++)
                    if (dx * dx + dy * dy <= 5 && in(x + dx, y + dy)) near = true;
            if (near) pic.put(x, y, 160);
        }
    // find the rows the letters use so the chrome spans them exactly
    int top = m.h, bottom = 0;
    for (int y = 0; y < m.h; y++)
        for (int x = 0; x < m.w; x++)
            if (m.get(x, y)) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    for (int y = 0; y < m.h; y++)
        for (int x = 0; x < m.w; x++) {
            if (!m.get(x, y)) continue;
            // The first row used gets entry 64 and the last 111, whatever blank rows the glyphs
            // have above and below.
            int c = 64 + std::clamp((y - top) * 48 / std::max(1, bottom - top + 1), 0, 47);
            if (!m.get(x, y - 1) || !m.get(x - 1, y)) c = 162;  // lit top-left edge
            pic.put(lx + x, ly + y, c);
        }

    // subtitle
    TextMask sub = text_mask(font, "THE SERPENT", 1.0, false, 1);
    // 11 characters of 9 columns make 99 pixels, so the text starts at x = 110. Its 16 rows take
    // one ramp entry each, 163 to 178.
    int ux = (320 - sub.w) / 2, uy = 170;
    for (int y = -1; y <= sub.h; y++)
        for (int x = -1; x <= sub.w; x++) {
            if (sub.get(x, y))
                pic.put(ux + x, uy + y, 163 + std::clamp(y, 0, 15));
            else if (sub.get(x - 1, y) || sub.get(x + 1, y) || sub.get(x, y - 1) ||
                     sub.get(x, y + 1))
                pic.put(ux + x, uy + y, 160);
        }
    return pic;
}

// ---- picture 3: the lake serpent under the moon (640x480, LZSS) ------------------------------

// Palette: 0..63 sky, 64..79 moon, 80..95 far hills, 96..111 near hills, 112..127 shore,
// 128..159 water, 160..175 moon path on the water, 176..191 serpent, 192..207 stars,
// 208..223 lettering, 224 outline.
Picture draw_night(const Font& font) {
    Picture pic(640, 480);
    pic.ramp(0, 64, {{1, 2, 10}, {6, 10, 38}, {22, 26, 78}, {70, 52, 112}, {150, 90, 120}});
    pic.ramp(64, 16, {{150, 140, 130}, {236, 230, 206}, {255, 252, 236}});
    pic.ramp(80, 16, {{30, 30, 70}, {70, 70, 118}});
    pic.ramp(96, 16, {{10, 10, 30}, {34, 32, 66}});
    pic.ramp(112, 16, {{2, 4, 8}, {10, 14, 24}});
    pic.ramp(128, 32, {{2, 4, 16}, {12, 16, 50}, {44, 40, 90}});
    pic.ramp(160, 16, {{90, 80, 100}, {230, 220, 190}, {255, 250, 230}});
    pic.ramp(176, 16, {{2, 2, 6}, {14, 16, 30}, {120, 120, 150}, {230, 226, 210}});
    pic.ramp(192, 16, {{60, 70, 120}, {255, 255, 255}});
    pic.ramp(208, 16, {{255, 240, 190}, {220, 120, 60}, {120, 40, 80}});
    pic.set(224, {0, 0, 4});

    const int water = 336;
    const double mx = 468, my = 118, mr = 46;
    auto sky_value = [&](int x, int y) {
        // 0 at the top and nearly 60 at the water. The glow adds 26 over the moon's disc and fades
        // by a factor of e every 70 pixels; the sum can pass 63, so it is clamped when stored.
        double v = double(y) / water * 60;
        double d = std::hypot(x - mx, y - my);
        v += 26 * std::exp(-std::max(0.0, d - mr) / 70.0);  // the moon's glow
        return v;
    };
    for (int y = 0; y < water; y++)
        for (int x = 0; x < 640; x++)
            pic.at(x, y) = uint8_t(std::clamp(int(sky_value(x, y) + bayer(x, y) - 0.5), 0, 63));
    // stars, fewer near the glow and the horizon
    Rand rnd{2024};
    for (int i = 0; i < 520; i++) {
        int x = int(rnd.unit() * 640), y = int(rnd.unit() * 260);
        double b = rnd.unit();
        // b is both the brightness and the chance to stay: at row 150 half the stars are dropped.
        // A dropped star has already used its three random numbers, so changing this test leaves
        // the other stars in place.
        if (std::hypot(x - mx, y - my) < mr + 60 || b < double(y) / 300) continue;
        int c = 192 + int(b * 15.99);
        pic.at(x, y) = uint8_t(c);
        if (b > 0.93) {
            for (int k = 1; k <= 3; k++) {
                // The arms lose 5 entries a pixel and stop at 192, because the entries below
                // belong to the serpent. A star at 207 has arms of 202, 197 and 192.
                int cc = std::max(192, c - 5 * k);
                pic.put(x + k, y, cc);
                pic.put(x - k, y, cc);
                pic.put(x, y + k, cc);
                pic.put(x, y - k, cc);
            }
        }
    }
    // the moon with soft maria
    for (int y = int(my - mr) - 1; y <= int(my + mr) + 1; y++)
        for (int x = int(mx - mr) - 1; x <= int(mx + mr) + 1; x++) {
            double dx = x + 0.5 - mx, dy = y + 0.5 - my, d = std::hypot(dx, dy);
            if (d > mr) continue;
            double n = vnoise(x / 13.0, y / 13.0) * 0.6 + vnoise(x / 5.0, y / 5.0) * 0.4;
            // 1 in the middle of the disc and 0 at its edge, which darkens the rim. The test above
            // keeps d / mr at or below 1, as the root needs.
            double limb = std::sqrt(1 - (d / mr) * (d / mr));
            // Noise below 0.45 counts in full and the rest at 0.3, so dark patches stand out while
            // bright ones stay faint.
            double v = 0.35 + 0.5 * limb + 0.35 * (n - 0.5) * 2 * (n < 0.45 ? 1 : 0.3);
            pic.at(x, y) = uint8_t(64 + std::clamp(int(v * 16 + bayer(x, y) - 0.5), 0, 15));
        }
    // hills: two fractal ridges
    auto ridge = [](double x, double base, double amp, double scale, int seed) {
        double v = 0, a = 1, f = 1, norm = 0;
        // Six layers, each half as strong and 2.1 times as fine as the last. Division by the sum
        // of the strengths keeps the ridge between base - amp and base.
        for (int o = 0; o < 6; o++) {
            v += a * vnoise(x * f / scale + seed * 17.0, seed * 3.0);
            norm += a;
            a *= 0.5;
            f *= 2.1;
        }
        return base - amp * v / norm;
    };
    std::vector<int> far_top(640), near_top(640);
    for (int x = 0; x < 640; x++) {
        // The far ridge lies between rows 200 and 330. The near one is pushed down by up to 30
        // rows at the left edge; where it falls below the water line, the drawing loop does not
        // run.
        far_top[x] = int(ridge(x, 330, 130, 160, 1));
        near_top[x] = int(ridge(x, 345, 70, 90, 2) + 0.25 * std::max(0, 300 - x) * 0.4);
    }
    for (int x = 0; x < 640; x++) {
        for (int y = std::max(0, far_top[x]); y < water; y++) {
            double v =
                0.62 - 0.5 * (y - far_top[x]) / 80.0 + 0.3 * (vnoise(x / 23.0, y / 9.0) - 0.5);
            pic.at(x, y) = uint8_t(80 + std::clamp(int(v * 16 + bayer(x, y) - 0.5), 0, 15));
        }
        for (int y = std::max(0, near_top[x]); y < water; y++) {
            double v = 0.7 - (y - near_top[x]) / 60.0;
            pic.at(x, y) = uint8_t(96 + std::clamp(int(v * 16 + bayer(x, y) - 0.5), 0, 15));
        }
    }
    // pines along the left shore
    for (int i = 0; i < 26; i++) {
        double tx = 8 + i * 11.5 + rnd.unit() * 6, th = 24 + rnd.unit() * 30;
        int base = water;
        for (int y = int(base - th); y < base; y++) {
            double t = (y - (base - th)) / th;
            // The width grows from the tip down, and the sine notches it into tiers of branches.
            double half = 1 + t * th * 0.22 * (0.75 + 0.25 * std::sin(t * 30));
            for (int x = int(tx - half); x <= int(tx + half); x++) pic.put(x, y, 112 + int(t * 3));
        }
    }

    // the water: the sky and the hills mirrored, broken by ripples
    for (int y = water; y < 480; y++) {
        // The mirror reads finished rows above the water, so it comes after the sky, hills and
        // pines. Row 336 shows row 335 and row 479 shows row 192, each moved by a ripple that
        // grows from 1 to about 7 pixels towards the viewer.
        double depth = (y - water) / double(480 - water);
        for (int x = 0; x < 640; x++) {
            double ripple = std::sin(y * 0.9 + std::sin(x * 0.031) * 3) * (1 + depth * 6);
            int sx = std::clamp(int(x + ripple), 0, 639);
            // The clamp to water - 1 keeps the source out of the rows this loop is writing.
            int sy = std::clamp(2 * water - y - 1 + int(ripple * 0.5), 0, water - 1);
            uint8_t src = pic.at(sx, sy);
            int c;
            // The source's palette range tells what is mirrored: sky is halved into the water
            // ramp, the moon goes to the moon path's entries, a star becomes 148, and hills and
            // pines keep a quarter of their shade.
            if (src < 64)
                c = 128 + std::clamp(int(src) / 2 + 2, 0, 31);
            else if (src < 80)
                c = 160 + (src - 64) / 2;
            else if (src >= 192)
                c = 128 + 20;
            else
                c = 128 + std::clamp(int((src & 15) / 4), 0, 31);
            c = std::max(128, c - int(depth * 6));
            pic.at(x, y) = uint8_t(c);
        }
        // the moon's path: broken horizontal streaks
        double half = 14 + depth * 70;
        for (int x = int(mx - half); x <= int(mx + half); x++) {
            double d = std::fabs(x - mx) / half;
            // Noise stretched along x gives flat streaks. The threshold rises from 0.35 in the
            // middle of the path to 0.95 at its edges, so the streaks thin out sideways.
            double streak = vnoise(x / (6.0 + depth * 20), y / 1.6);
            if (streak > 0.35 + 0.6 * d) {
                int c = 160 + std::clamp(int((1 - d) * 14 * (streak + 0.3)), 0, 15);
                pic.put(x, y, c);
            }
        }
    }
    // shoreline
    for (int x = 0; x < 640; x++) pic.at(x, water) = 112;

    // the serpent: three coils rising from the water and a neck with the head turned to the
    // moon, dark against the light with a moonlit rim
    const double mdx = 0.8, mdy = -0.6;  // towards the moon, up and right
    const int swim = 404;
    auto rim_shade = [&](double, double u, double nx, double ny, int, int) {
        if (std::fabs(u) > 0.9) return 224;
        // The normal points to the +u side, so it is turned round for the other half; facing is
        // then positive on the side towards the moon.
        double facing = (u > 0 ? 1 : -1) * (nx * mdx + ny * mdy);
        double v = 0.08 + 0.1 * (1 - std::fabs(u));
        // The rim light starts at |u| = 0.45 and peaks at 0.9, where a side squarely facing the
        // moon reaches v = 0.94 and entry 191.
        if (facing > 0 && std::fabs(u) > 0.45) v += 0.85 * facing * (std::fabs(u) - 0.45) / 0.45;
        return 176 + std::clamp(int(v * 15.99), 0, 15);
    };
    // Cuts the body off at the swimming line, so its lower ends seem to go under the water.
    auto above = [&](int, int y) { return y < swim; };
    Picture body(640, 480);
    body.img.pixels = pic.img.pixels;
    for (int k = 0; k < 3; k++) {
        double cx = 150 + k * 78, r = 32 - k * 2, t = 10.5 - k;
        std::vector<TubePoint> arc;
        // Slightly more than half a circle, flattened to 0.72. The centre lies 4 rows below the
        // swimming line, so both ends of the arc finish out of sight.
        for (double a = kPi + 0.25; a >= -0.25; a -= 0.02)
            arc.push_back({cx + r * std::cos(a), swim + 4 - r * 0.72 * std::sin(a), t});
        draw_tube(pic, arc, rim_shade, above);
    }
    // neck: from the water up to the head, a gentle S
    std::vector<TubePoint> neck;
    for (double t = 0; t <= 1.0; t += 0.003) {
        double x = 388 + 20 * t + 22 * std::sin(t * kPi * 1.2);
        double y = swim + 6 - 150 * t;
        neck.push_back({x, y, 11.5 - 3 * t});
    }
    draw_tube(pic, neck, rim_shade, above);
    // head: a flattened wedge looking right, towards the moon
    double hx = neck.back().x + 4, hy = neck.back().y - 2;
    for (int y = int(hy) - 16; y <= int(hy) + 16; y++)
        for (int x = int(hx) - 14; x <= int(hx) + 32; x++) {
            // The added slope tilts the head: its axis, b = 0, rises by 0.12 rows per pixel to the
            // right.
            double a = x + 0.5 - hx, b = y + 0.5 - hy + a * 0.12;
            double half = 10 - 0.22 * a;
            if (a < -10 || a > 28 || half <= 0) continue;
            double ua = (a - 8) / 20.0, ub = b / half;
            double d2 = ua * ua + ub * ub;
            if (d2 > 1) continue;
            int c = d2 > 0.86 ? 224 : 177;
            if (d2 <= 0.86 && ub < -0.35) c = 176 + std::clamp(int((-ub - 0.35) * 22), 1, 15);
            pic.at(x, y) = uint8_t(c);
        }
    pic.put(int(hx + 14), int(hy - 3), 191);  // a glinting eye
    pic.put(int(hx + 15), int(hy - 3), 190);
    // ripples around the coils
    for (int k = 0; k < 4; k++) {
        double cx = k < 3 ? 150 + k * 78 : 400, w = 42;
        for (int ring = 0; ring < 3; ring++) {
            // Three rings 5 rows apart, each 12 pixels wider on either side and one entry darker
            // than the last; the noise breaks them up. The fourth set belongs to the neck.
            int y = swim + 2 + ring * 5;
            double ww = w + ring * 12;
            for (int x = int(cx - ww); x <= int(cx + ww); x++)
                if (vnoise(x / 3.0, ring * 7.0 + k) > 0.45) pic.put(x, y, 160 + 3 - ring);
        }
    }
    // dark mirror of the serpent just below the swimming line
    for (int y = swim; y < swim + 30; y++) {
        if (y % 3 == 2) continue;  // broken by the ripples
        int shift = int(std::sin(y * 1.3) * 3);
        for (int x = 100; x < 460; x++) {
            // Row 404 mirrors row 403. The source lies above the line and the target on or below
            // it, so no mirrored pixel is read again.
            int sy = 2 * swim - y - 1;
            uint8_t c = pic.at(std::clamp(x + shift, 0, 639), sy);
            // Takes the body's own entries, not its outline, and leaves pixels from 160 up alone,
            // so the moon path and the rings stay bright on top.
            if (c >= 176 && c <= 191 && pic.at(x, y) < 160) pic.at(x, y) = 129;
        }
    }

    // signature
    TextMask sig = text_mask(font, "ORMEN", 2.0, true, 1);
    // At scale 2 the mask is 90 by 32, which puts the text at (540, 440) with room for its outline
    // of two pixels.
    int gx = 640 - sig.w - 10, gy = 480 - sig.h - 8;
    for (int y = -2; y < sig.h + 2; y++)
        for (int x = -2; x < sig.w + 2; x++) {
            if (sig.get(x, y))
                pic.put(gx + x, gy + y, 208 + std::clamp(y * 16 / sig.h, 0, 15));
            else if (sig.get(x - 1, y) || sig.get(x + 1, y) || sig.get(x, y - 1) ||
                     sig.get(x, y + 1) || sig.get(x + 2, y + 2))
                pic.put(gx + x, gy + y, 224);
        }
    return pic;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: agseart FONT OUTDIR\n");
        return 2;
    }
    Font font = load_font(argv[1]);
    std::string dir = argv[2];
    struct Out {
        const char* name;
        Picture pic;
    };
    // All three pictures are complete before the first file is written. A failed write ends the
    // run there, and the files before it stay.
    std::vector<Out> outs;
    outs.push_back({"serpent.png", draw_serpent(font)});
    outs.push_back({"ormlogo.png", draw_logo(font)});
    outs.push_back({"night.png", draw_night(font)});
    for (const Out& o : outs) {
        std::string error;
        if (!agse::write_indexed_png(dir + "/" + o.name, o.pic.img, &error)) die(error);
    }
    return 0;
}
