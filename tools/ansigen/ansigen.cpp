// The scene interpreter, the drawing primitives and the ANSI + SAUCE encoder.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

#include "../common/cp437.h"
#include "canvas.h"

namespace ansigen {

// The shades run from sparse to solid, and drawing code picks among them to fake extra tones. The
// two half blocks split a cell into an upper and a lower half, with the foreground colour in one
// and the background colour in the other.
constexpr uint8_t kLight = 0xB0, kMedium = 0xB1, kDark = 0xB2, kFull = 0xDB;
constexpr uint8_t kLower = 0xDC, kUpper = 0xDF;
constexpr double kPi = 3.14159265358979323846;

// Both planes are refilled with light grey spaces on black, so a resize discards the drawing made
// so far.
void Canvas::resize(int r) {
    rows = r;
    ch.assign(static_cast<size_t>(80 * r), ' ');
    at.assign(static_cast<size_t>(80 * r), 0x07);
}
// Clipping happens here, so the primitives can pass positions outside the canvas and the part that
// misses it is dropped.
void Canvas::put(int x, int y, uint8_t c, uint8_t a) {
    if (x < 0 || x >= 80 || y < 0 || y >= rows) return;
    ch[static_cast<size_t>(y * 80 + x)] = c;
    at[static_cast<size_t>(y * 80 + x)] = a;
}
// Outside the canvas this answers 0, so a caller that keeps the background of the cell underneath
// gets black there.
uint8_t Canvas::attr(int x, int y) const {
    return x >= 0 && x < 80 && y >= 0 && y < rows ? at[static_cast<size_t>(y * 80 + x)] : 0;
}
uint8_t Canvas::chr(int x, int y) const {
    return x >= 0 && x < 80 && y >= 0 && y < rows ? ch[static_cast<size_t>(y * 80 + x)] : ' ';
}

namespace {

// UTF-8 text to code page 437 bytes; false for a character the code page lacks.
bool to_cp437(const std::string& s, std::string* out) {
    // The reverse table is built on the first call and shared by later ones.
    static std::map<char32_t, uint8_t> rev = [] {
        std::map<char32_t, uint8_t> m;
        // Counting down lets the lowest byte win when two bytes show the same glyph, because the
        // later assignment overwrites the earlier one.
        for (int i = 255; i >= 1; i--)
            m[kCp437[i]] = static_cast<uint8_t>(i);  // 0 shows a space too
        return m;
    }();
    out->clear();
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t u;
        int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // Zero marks a byte that cannot start a sequence, and the second test stops a sequence cut
        // off by the end of the string from being read past it.
        if (!n || i + static_cast<size_t>(n) > s.size()) return false;
        // The mask keeps the payload bits of the lead byte. For C3 A9, n is 2, C3 & 1F gives 3,
        // and 3 << 6 | 29h gives E9h.
        u = n == 1 ? c : c & (0x7F >> n);
        for (int k = 1; k < n; k++)
            u = u << 6 | (static_cast<unsigned char>(s[i + static_cast<size_t>(k)]) & 0x3F);
        i += static_cast<size_t>(n);
        auto it = rev.find(u);
        // On failure out holds the glyphs converted before the bad one, so callers must look at
        // the result before using it.
        if (it == rev.end()) return false;
        out->push_back(static_cast<char>(it->second));
    }
    return true;
}

// After parse_font has finished, there are exactly 5 rows and all are width characters long. The
// width leaves out the gap between letters.
struct Glyph {
    std::vector<std::string> rows;  // 5 rows of '#' and ' '
    int width = 0;
};

// A "char X" line opens the glyph for X and the next five lines are its rows. Lines before the
// first header and lines beyond the fifth row are ignored, while an empty line counts as a blank
// row.
std::map<char, Glyph> parse_font(const std::string& text) {
    std::map<char, Glyph> font;
    std::istringstream in(text);
    std::string line;
    Glyph* g = nullptr;
    while (std::getline(in, line)) {
        if (line.rfind("char ", 0) == 0 && line.size() >= 6) {
            // Map elements stay in place when others are inserted, so g remains valid while the
            // font grows. A second header for the same character returns to the existing glyph
            // instead of starting a new one.
            g = &font[line[5]];
            continue;
        }
        // A comment needs the two characters "#!" because a single # is a lit cell at the start of
        // a row.
        if (!g || line.rfind("#!", 0) == 0) continue;
        if (g->rows.size() < 5) {
            g->rows.push_back(line);
            g->width = std::max(g->width, static_cast<int>(line.size()));
        }
    }
    // Short rows and missing rows are filled with spaces, which lets draw_big index 5 rows by
    // width columns without checking lengths.
    for (auto& [c, gl] : font) {
        for (auto& r : gl.rows) r.resize(static_cast<size_t>(gl.width), ' ');
        while (gl.rows.size() < 5)
            gl.rows.push_back(std::string(static_cast<size_t>(gl.width), ' '));
    }
    return font;
}

// A fixed bit mixer stands in for a random generator: the same input gives the same output, so a
// script draws the same picture on each run.
uint32_t hash(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352d;
    x ^= x >> 15;
    x *= 0x846ca68b;
    x ^= x >> 16;
    return x;
}

// ---- primitives ---------------------------------------------------------------------------

void draw_box(Canvas& c, int x, int y, int w, int h, bool dbl, uint8_t a) {
    // The order is top left, top right, bottom left, bottom right, horizontal, vertical, and the
    // indices below depend on it.
    const uint8_t* k = dbl ? reinterpret_cast<const uint8_t*>("\xC9\xBB\xC8\xBC\xCD\xBA")
                           : reinterpret_cast<const uint8_t*>("\xDA\xBF\xC0\xD9\xC4\xB3");
    // The inside is cleared to the frame's background.
    for (int j = 1; j < h - 1; j++)
        for (int i = 1; i < w - 1; i++) c.put(x + i, y + j, ' ', a & 0xF0);
    for (int i = 1; i < w - 1; i++) {
        c.put(x + i, y, k[4], a);
        c.put(x + i, y + h - 1, k[4], a);
    }
    for (int j = 1; j < h - 1; j++) {
        c.put(x, y + j, k[5], a);
        c.put(x + w - 1, y + j, k[5], a);
    }
    c.put(x, y, k[0], a);
    c.put(x + w - 1, y, k[1], a);
    c.put(x, y + h - 1, k[2], a);
    c.put(x + w - 1, y + h - 1, k[3], a);
}

// A glyph counts its width plus a gap of 2, and the gap after the last one is taken off again.
// Glyphs of width 6 and 4 give 8 + 6 - 2 = 12. An empty word gives 0.
int word_width(const std::map<char, Glyph>& font, const std::string& word) {
    int w = 0;
    for (char c : word) {
        auto it = font.find(c);
        w += (it == font.end() ? 3 : it->second.width) + 2;
    }
    return w > 0 ? w - 2 : 0;
}

void draw_big(Canvas& c, const std::map<char, Glyph>& font, int x, int y, const std::string& word,
              const uint8_t* row_attr, uint8_t shadow, bool tall) {
    int scale = tall ? 2 : 1;
    // Shadow first, one cell right and one down, where the letters leave room.
    std::vector<std::pair<int, int>> cells;
    int cx = x;
    for (char ch : word) {
        auto it = font.find(ch);
        if (it == font.end()) {
            cx += 4;
            continue;
        }
        const Glyph& g = it->second;
        for (int r = 0; r < 5; r++) {
            for (int k = 0; k < g.width; k++) {
                if (g.rows[static_cast<size_t>(r)][static_cast<size_t>(k)] == ' ') continue;
                // Tall letters repeat each font row on two canvas rows, so the word is 10 rows
                // high instead of 5.
                for (int s = 0; s < scale; s++) cells.push_back({cx + k, y + r * scale + s});
            }
        }
        cx += g.width + 2;
    }
    // All shadow cells are painted before any letter cell, so the letter wins wherever both fall
    // on the same position.
    for (auto [px, py] : cells) c.put(px + 1, py + 1, kMedium, shadow);
    for (auto [px, py] : cells) {
        // Dividing by scale turns the canvas row back into the font row that selects the colour:
        // in tall mode, row offset 7 gives entry 3. The caller must supply five attributes.
        c.put(px, py, kFull, row_attr[(py - y) / scale]);
    }
}

void draw_shade(Canvas& c, int x, int y, int w, int h, const std::vector<uint8_t>& attrs) {
    static const uint8_t steps[4] = {kLight, kMedium, kDark, kFull};
    // Each attribute contributes four steps, from light to solid, and the ramp starts again at
    // light with the next attribute. The list must not be empty, which run_script checks before
    // calling.
    int n = static_cast<int>(attrs.size()) * 4;
    for (int i = 0; i < w; i++) {
        // Columns are spread evenly over the steps. With w = 16 and two attributes n is 8: column
        // 5 gives k = 2, dark shade in the first colour, and column 9 gives k = 4, light shade in
        // the second. As i stays below w, k stays below n.
        int k = i * n / std::max(1, w);
        for (int j = 0; j < h; j++)
            c.put(x + i, y + j, steps[k % 4], attrs[static_cast<size_t>(k / 4)]);
    }
}

// Takes the foreground from one attribute and the whole high half from the other, so 0A over 17
// becomes 1A.
uint8_t with_bg(uint8_t fg_attr, uint8_t under) {
    return static_cast<uint8_t>((fg_attr & 0x0F) | (under & 0xF0));
}

// A serpent across the canvas: its centre line in half-rows follows a sine.
void draw_hserpent(Canvas& c, int x0, int x1, double yc, double amp, double period, double phase,
                   double thick, const uint8_t* a) {
    // a: edge, mid, core, marking
    for (int x = x0; x <= x1; x++) {
        double t = (x - x0) / std::max(1.0, static_cast<double>(x1 - x0));
        // Over the first 15 percent of the length the body grows from 35 percent to full
        // thickness. Halfway there, at t = 0.075, the factor is 0.675.
        double taper = t < 0.15 ? 0.35 + 0.65 * t / 0.15 : 1.0;  // the tail is thin
        double th = thick * taper;
        // The centre and the amplitude arrive in rows and are doubled to half-rows, while the
        // thickness is used in half-rows as given.
        double cy = 2 * yc + 2 * amp * std::sin(2 * kPi * (x + phase) / period);
        for (int y = 0; y < c.rows; y++) {
            // The halves of row y have their centres at 2y + 0.5 and 2y + 1.5. Dividing the
            // distance by th makes anything below 1 lie inside the body, whatever the taper.
            double dt = std::fabs(2 * y + 0.5 - cy) / th, db = std::fabs(2 * y + 1.5 - cy) / th;
            bool top = dt < 1, bot = db < 1;
            if (!top && !bot) continue;
            uint8_t under = c.attr(x, y);
            if (top && bot) {
                double d = std::min(dt, db);
                // Markings take two columns out of seven and stay near the centre line, so they do
                // not reach the edge of the body.
                bool mark = ((x + static_cast<int>(phase)) % 7 < 2) && d < 0.45;
                uint8_t ch = d < 0.4 ? kFull : d < 0.75 ? kDark : kMedium;
                uint8_t at = mark ? a[3] : d < 0.4 ? a[2] : d < 0.75 ? a[1] : a[0];
                // Towards the middle the gaps of the shade glyph show the edge colour. In the
                // outer band they show what was on the canvas, which softens the outline.
                c.put(x, y, ch, with_bg(at, d < 0.75 ? a[0] << 4 : under));
            } else {
                // Only one half of this cell is inside the body, so a half block over the old
                // background gives the outline half-row precision.
                c.put(x, y, top ? kUpper : kLower, with_bg(a[0], under));
            }
        }
    }
    // The head at x1: a wider blunt end with an eye.
    double cy = 2 * yc + 2 * amp * std::sin(2 * kPi * (x1 + phase) / period);
    // Converts half-rows to a canvas row, for example 21.4 to 10. Floor also rounds the right way
    // above the top of the canvas.
    int hy = static_cast<int>(std::floor(cy / 2));
    for (int dx = 1; dx <= 4; dx++) {
        for (int dy = -1; dy <= 1; dy++) {
            if (dx == 4 && dy != 0) continue;
            c.put(x1 + dx, hy + dy,
                  dy == 0 && dx < 4 ? kFull
                  : dy < 0          ? kLower
                                    : kUpper,
                  with_bg(dy == 0 ? a[2] : a[1], c.attr(x1 + dx, hy + dy)));
        }
    }
    c.put(x1 + 2, hy, 0xFE, static_cast<uint8_t>(0x0C | (a[1] & 7) << 4));  // the red eye
    c.put(x1 + 5, hy, 0xC4, 0x04);
    c.put(x1 + 6, hy, '<', 0x0C);  // the forked tongue
}

// A serpent down the canvas, head at the bottom.
void draw_vserpent(Canvas& c, int y0, int y1, double xc, double amp, double period, double hw,
                   const uint8_t* a) {
    // The body and the head both use this function, which keeps the head attached to the last body
    // row however the curve ends.
    auto centre = [&](int y) { return xc + amp * std::sin(2 * kPi * (y - y0) / period); };
    for (int y = y0; y <= y1; y++) {
        double t = (y - y0) / std::max(1.0, static_cast<double>(y1 - y0));
        double w = hw * (t < 0.1 ? 0.3 + 0.7 * t / 0.1 : 1.0);
        double cx = centre(y);
        for (int x = static_cast<int>(cx - w - 1); x <= static_cast<int>(cx + w + 1); x++) {
            // The distance from the cell's centre to the curve, as a fraction of the half width.
            // Cells at 1 or more are skipped, so the loop bounds may be generous.
            double d = std::fabs(x + 0.5 - cx) / w;
            if (d >= 1) continue;
            // Diamond markings along the back.
            int phase = (y - y0) % 6;
            // The limit rises and falls over six rows: 0 at phase 0, about 0.18 at phase 1, and
            // 0.55 at phase 3. That draws the diamond, and the row at phase 0 has no mark.
            bool mark = d < (3 - std::abs(phase - 3)) / 3.0 * 0.55;
            uint8_t ch = d < 0.35 ? kFull : d < 0.65 ? kDark : d < 0.85 ? kMedium : kLight;
            uint8_t at = mark ? a[3] : d < 0.35 ? a[2] : d < 0.65 ? a[1] : a[0];
            if (mark) ch = kFull;
            c.put(x, y, ch,
                  with_bg(at, d < 0.85 ? static_cast<uint8_t>((a[0] & 7) << 4) : c.attr(x, y)));
        }
    }
    // Head: wider than the neck, eyes, and the tongue below.
    int cx = static_cast<int>(centre(y1));
    // The head's half widths follow from the body's. With hw = 3, hwid is 5 and the rows reach 4,
    // 5, 5, 4 and 2 cells to each side, so the widest is 11 cells.
    int hwid = static_cast<int>(hw) + 2;
    const int shape[5] = {hwid - 1, hwid, hwid, hwid - 1, hwid - 3};
    for (int r = 0; r < 5; r++) {
        for (int x = cx - shape[r]; x <= cx + shape[r]; x++) {
            bool rim = x == cx - shape[r] || x == cx + shape[r];
            c.put(x, y1 + 1 + r, rim ? kDark : kFull, rim ? a[1] : a[2]);
        }
    }
    // The head fills rows y1 + 1 to y1 + 5, so the details inside it must be drawn after it. Their
    // background is the core colour, to blend with the cells around them.
    c.put(cx - hwid / 2 - 1, y1 + 2, 0xFE, static_cast<uint8_t>(0x0E | (a[2] & 7) << 4));
    c.put(cx + hwid / 2 + 1, y1 + 2, 0xFE, static_cast<uint8_t>(0x0E | (a[2] & 7) << 4));
    c.put(cx, y1 + 4, 0xFA, static_cast<uint8_t>(0x00 | (a[2] & 7) << 4));
    c.put(cx, y1 + 6, 0xB3, 0x04);
    c.put(cx, y1 + 7, 0xB3, 0x0C);
    c.put(cx - 1, y1 + 8, '/', 0x0C);
    c.put(cx + 1, y1 + 8, '\\', 0x0C);
}

// Half-block pictures: a colour (0..15, -1 = leave) per pixel of a W x 2H grid.
int scene_pixel(const std::string& scene, double u, double v, int px, int py) {
    // u and v give the position as fractions of the picture, so shapes stretch with its size. px
    // and py are plain pixel indices, used where a pattern should keep its scale. In each scene
    // the first matching test wins.
    if (scene == "eye") {
        // A serpent's eye: scales around, a golden iris with a slit pupil.
        double dx = (u - 0.5) * 2.2, dy = (v - 0.5) * 2.0;
        double r = std::sqrt(dx * dx + dy * dy);
        if (r < 0.78) {
            // The slit is tested before the iris rings so that it cuts through them. Its half
            // width is 0.11 at the middle and shrinks with distance, to about 0.053 at dy = 0.7.
            if (std::fabs(dx) < 0.09 * (1 - std::fabs(dy) * 0.9) + 0.02) return 0;
            if (r < 0.2 && dx < -0.02 && dy < -0.25) return 15;  // highlight
            double ring = r / 0.78;
            return ring < 0.45 ? 14 : ring < 0.75 ? 6 : ring < 0.92 ? 2 : 8;
        }
        if (r < 0.86) return 0;
        // Scales: a lattice of rounded cells.
        int sx = (px + (py / 4 % 2) * 3) / 6, sy = py / 4;
        double fx = ((px + (py / 4 % 2) * 3) % 6) / 6.0, fy = (py % 4) / 4.0;
        bool edge = fy > 0.74 || fx < 0.12;
        // The hash takes the scale's indices and not the pixel's, so all pixels of one scale share
        // the same choice. About one scale in five is bright all over, the others only in their
        // upper two pixel rows.
        uint32_t h = hash(static_cast<uint32_t>(sx * 131 + sy * 977));
        if (edge) return 0;
        return (h % 5 == 0) ? 10 : (fy < 0.3 ? 10 : 2);
    }
    if (scene == "moon") {
        double dx = (u - 0.62) * 2.6, dy = (v - 0.38) * 1.6;
        double r = std::sqrt(dx * dx + dy * dy);
        double dx2 = dx + 0.22, dy2 = dy + 0.12;
        // The crescent is a disc of radius 0.5 minus a smaller disc shifted up and to the left.
        // Pixels in the removed part go on to the sky tests below.
        if (r < 0.5 && std::sqrt(dx2 * dx2 + dy2 * dy2) > 0.42) return r < 0.42 ? 15 : 7;
        // A thin ring around the disc stays transparent, so whatever the script drew there earlier
        // shows through.
        if (r < 0.56 && r >= 0.5) return -1;
        uint32_t h = hash(static_cast<uint32_t>(px * 7919 + py * 104729));
        if (v < 0.75 && h % 97 == 0) return h % 2 ? 15 : 7;
        // Dunes at the bottom.
        double dune = 0.78 + 0.06 * std::sin(u * 9.0) + 0.03 * std::sin(u * 23.0 + 1);
        // v grows downwards, so this is the ground below the wavy line, with a lighter band along
        // its crest.
        if (v > dune) return v > dune + 0.1 ? 4 : 6;
        return v > 0.6 ? 1 : 0;
    }
    if (scene == "flames") {
        // Rising heat: noise stretched upwards, a ramp black - red - yellow - white.
        double n = 0;
        // Three waves are added, each with twice the frequency and half the strength of the one
        // before. Their sum stays within 1.75, so it shifts the heat by at most about 0.44.
        for (int o = 0; o < 3; o++) {
            double f = 3.0 * (1 << o);
            n += std::sin(u * f * 6.1 + std::sin(v * f * 2.3 + o) * 2.0 + o * 1.7) / (1 << o);
        }
        double heat = (v * 1.3 - 0.3) + 0.25 * n;
        static const int ramp[7] = {0, 0, 4, 12, 6, 14, 15};
        // The upper clamp is just under 1 because 1.0 * 7 would index past the ramp. A heat of 0.5
        // gives entry 3, bright red.
        int k = static_cast<int>(std::clamp(heat, 0.0, 0.999) * 7);
        return ramp[k];
    }
    return -1;
}

void draw_pixels(Canvas& c, int x, int y, int w, int h, const std::string& scene) {
    for (int j = 0; j < h; j++) {
        for (int i = 0; i < w; i++) {
            double u = (i + 0.5) / w;
            // A cell holds two pixels one above the other, so the picture is sampled at 2h rows
            // and the two results are joined into one half block.
            int t = scene_pixel(scene, u, (2 * j + 0.5) / (2 * h), i, 2 * j);
            int b = scene_pixel(scene, u, (2 * j + 1.5) / (2 * h), i, 2 * j + 1);
            uint8_t under = c.attr(x + i, y + j);
            if (t < 0 && b < 0) continue;
            // A transparent half takes the background colour already on the canvas, since one
            // glyph must supply both halves. When both are transparent the cell has been left
            // alone above.
            if (t < 0) t = under >> 4 & 7;
            if (b < 0) b = under >> 4 & 7;
            uint8_t ch, at;
            if (t == b) {
                ch = kFull;
                at = static_cast<uint8_t>(t);
            } else if (b < 8) {
                ch = kUpper;
                at = static_cast<uint8_t>(t | b << 4);
            } else if (t < 8) {
                ch = kLower;
                at = static_cast<uint8_t>(b | t << 4);
            } else {
                ch = kUpper;  // two bright colours: the lower one dims
                at = static_cast<uint8_t>(t | (b & 7) << 4);
            }
            c.put(x + i, y + j, ch, at);
        }
    }
}

void draw_stars(Canvas& c, int x, int y, int w, int h, uint32_t seed, uint8_t a) {
    static const uint8_t kinds[4] = {0xFA, '.', 0xF9, '*'};
    for (int j = 0; j < h; j++) {
        for (int i = 0; i < w; i++) {
            // The position is counted within the area, so moving the area keeps the pattern, while
            // another seed changes it.
            uint32_t r = hash(seed * 2654435761u + static_cast<uint32_t>(j * 80 + i));
            // About one cell in 23 gets a star. The rest are not touched, so stars can be strewn
            // over an existing background.
            if (r % 23 != 0) continue;
            uint8_t k = kinds[(r >> 8) % 4];
            c.put(x + i, y + j, k, k == '*' ? static_cast<uint8_t>(a | 8) : a);
        }
    }
}

// ---- the script ---------------------------------------------------------------------------

std::vector<std::string> words(const std::string& line) {
    // Splits at white space but keeps a quoted string together. The opening quote stays on the
    // word as a mark for the argument readers, and the closing one is dropped. A missing closing
    // quote takes the rest of the line.
    std::vector<std::string> w;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) i++;
        if (i >= line.size()) break;
        if (line[i] == '"') {
            size_t e = line.find('"', i + 1);
            if (e == std::string::npos) e = line.size();
            w.push_back("\"" + line.substr(i + 1, e - i - 1));
            i = e + 1;
        } else {
            size_t e = i;
            while (e < line.size() && !std::isspace(static_cast<unsigned char>(line[e]))) e++;
            w.push_back(line.substr(i, e - i));
            i = e;
        }
    }
    return w;
}

}  // namespace

// Runs the script line by line on a fresh 25-row canvas, with later commands painting over earlier
// ones. It stops at the first bad line, sets err and returns false, and out then holds a partly
// drawn picture. On success err is left as it was.
bool run_script(const std::string& script, const std::string& font_text, Picture* out,
                std::string* err) {
    *out = Picture{};
    out->canvas.resize(25);
    Canvas& c = out->canvas;
    std::map<char, Glyph> font = parse_font(font_text);
    std::istringstream in(script);
    std::string line;
    int lineno = 0;
    auto fail = [&](const std::string& what) {
        *err = "line " + std::to_string(lineno) + ": " + what;
        return false;
    };
    while (std::getline(in, line)) {
        lineno++;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> w = words(line);
        // Words are at least one character long, even for an empty quoted string, so the first
        // character can be read without a check.
        if (w.empty() || w[0][0] == '#') continue;
        const std::string& k = w[0];
        std::vector<double> num;
        std::vector<uint8_t> attrs;
        std::string str;
        // The readers below clear this flag and return a dummy value instead of stopping. Most
        // branches draw first and the flag is tested after them, so a bad argument may leave marks
        // on the canvas before the call fails.
        bool ok = true;
        // Arguments: numbers, hex attributes (2 hex digits) and one quoted string.
        auto number = [&](size_t i) {
            if (i >= w.size()) {
                ok = false;
                return 0.0;
            }
            char* e = nullptr;
            double v = std::strtod(w[i].c_str(), &e);
            // Anything left after the number, as in 12x, makes the argument invalid.
            if (*e) ok = false;
            return v;
        };
        auto attr = [&](size_t i) -> uint8_t {
            // Exactly two digits are required, so 07 is accepted while 7 and 0x07 are not.
            if (i >= w.size() || w[i].size() != 2 ||
                !std::isxdigit(static_cast<unsigned char>(w[i][0])) ||
                !std::isxdigit(static_cast<unsigned char>(w[i][1]))) {
                ok = false;
                return 0;
            }
            return static_cast<uint8_t>(std::strtol(w[i].c_str(), nullptr, 16));
        };
        auto text = [&](size_t i) {
            std::string t;
            // The quote mark is cut off and the text converted here, so the length of the result
            // is its width in cells.
            if (i >= w.size() || w[i][0] != '"' || !to_cp437(w[i].substr(1), &t)) ok = false;
            return t;
        };
        auto rest = [&](size_t from) {
            // Lets credits be written without quotes. Runs of white space between words come out
            // as single spaces.
            std::string s;
            for (size_t i = from; i < w.size(); i++) s += (i > from ? " " : "") + w[i];
            return s;
        };
        auto x_of = [&](size_t i, int width) {
            return i < w.size() && w[i] == "center" ? (80 - width) / 2
                                                    : static_cast<int>(number(i));
        };
        if (k == "title" || k == "author" || k == "group" || k == "font") {
            std::string v = rest(1);
            if (!v.empty() && v[0] == '"') v = v.substr(1);
            (k == "title"    ? out->sauce.title
             : k == "author" ? out->sauce.author
             : k == "group"  ? out->sauce.group
                             : out->sauce.font) = v;
        } else if (k == "date" && w.size() == 2 && w[1].size() == 8) {
            // A date of another length does not match this branch and ends as an unknown command.
            // encode depends on that, as it copies eight bytes.
            out->sauce.date = w[1];
        } else if (k == "ice" && w.size() == 2) {
            out->sauce.ice = w[1] == "on";
        } else if (k == "rows") {
            int r = static_cast<int>(number(1));
            // The flag is tested here and not after the branch, so a bad number cannot resize the
            // canvas.
            if (!ok || r < 1 || r > 400) return fail("rows must be 1..400");
            // This clears the canvas, so a script has to set its height before it draws.
            c.resize(r);
        } else if (k == "fill") {
            int x = static_cast<int>(number(1)), y = static_cast<int>(number(2));
            int ww = static_cast<int>(number(3)), h = static_cast<int>(number(4));
            std::string cc;
            if (w.size() > 5 && w[5] == "space") {
                // A blank has its own word because the splitter removes white space between
                // arguments.
                cc = " ";
            } else if (w.size() <= 5 || !to_cp437(w[5], &cc) || cc.size() != 1) {
                return fail("fill needs one character");
            }
            uint8_t a = attr(6);
            for (int j = 0; j < h; j++)
                for (int i = 0; i < ww; i++) c.put(x + i, y + j, static_cast<uint8_t>(cc[0]), a);
        } else if (k == "text" || k == "center") {
            // The index of the attribute, with the string right after it. "text" has X and Y in
            // front, "center" only Y.
            size_t base = k == "text" ? 3 : 2;
            int y = static_cast<int>(number(k == "text" ? 2 : 1));
            uint8_t a = attr(base);
            std::string t = text(base + 1);
            int x =
                k == "text" ? static_cast<int>(number(1)) : (80 - static_cast<int>(t.size())) / 2;
            // t is already in code page 437, so one byte is one cell. A centred text of 10
            // characters starts at column 35.
            for (size_t i = 0; i < t.size(); i++)
                c.put(x + static_cast<int>(i), y, static_cast<uint8_t>(t[i]), a);
        } else if (k == "box") {
            if (w.size() < 7 || (w[5] != "single" && w[5] != "double"))
                return fail("box X Y W H single|double ATTR");
            draw_box(c, static_cast<int>(number(1)), static_cast<int>(number(2)),
                     static_cast<int>(number(3)), static_cast<int>(number(4)), w[5] == "double",
                     attr(6));
        } else if (k == "big") {
            std::string word = w.size() > 3 && w[3][0] == '"' ? w[3].substr(1) : "";
            // The whole word is checked before anything is drawn, so a missing letter is reported
            // instead of leaving a hole. A space is allowed without a glyph.
            for (char ch : word) {
                if (ch != ' ' && !font.count(ch))
                    return fail(std::string("no glyph for '") + ch + "'");
            }
            // Five attributes colour the font rows from top to bottom, followed by the shadow's
            // attribute and an optional "tall".
            uint8_t ra[5];
            for (int i = 0; i < 5; i++) ra[i] = attr(4 + static_cast<size_t>(i));
            uint8_t sh = attr(9);
            bool tall = w.size() > 10 && w[10] == "tall";
            draw_big(c, font, x_of(1, word_width(font, word)), static_cast<int>(number(2)), word,
                     ra, sh, tall);
        } else if (k == "shade") {
            for (size_t i = 5; i < w.size(); i++) attrs.push_back(attr(i));
            // draw_shade reads the first attribute even for a narrow area, so an empty list must
            // stop here, before the call.
            if (attrs.empty()) ok = false;
            if (ok)
                draw_shade(c, static_cast<int>(number(1)), static_cast<int>(number(2)),
                           static_cast<int>(number(3)), static_cast<int>(number(4)), attrs);
        } else if (k == "hserpent") {
            uint8_t a[4] = {attr(8), attr(9), attr(10), attr(11)};
            draw_hserpent(c, static_cast<int>(number(1)), static_cast<int>(number(2)), number(3),
                          number(4), number(5), number(6), number(7), a);
        } else if (k == "vserpent") {
            uint8_t a[4] = {attr(7), attr(8), attr(9), attr(10)};
            draw_vserpent(c, static_cast<int>(number(1)), static_cast<int>(number(2)), number(3),
                          number(4), number(5), number(6), a);
        } else if (k == "pixels") {
            if (w.size() < 6 || scene_pixel(w[5], 0.5, 0.5, 0, 0) == -2)
                return fail("pixels X Y W H SCENE");
            // scene_pixel answers -1 for a name it does not know, which means transparent, so a
            // misspelt scene would draw nothing and report nothing. A new scene must be added both
            // there and here.
            if (w[5] != "eye" && w[5] != "moon" && w[5] != "flames")
                return fail("unknown scene " + w[5]);
            draw_pixels(c, static_cast<int>(number(1)), static_cast<int>(number(2)),
                        static_cast<int>(number(3)), static_cast<int>(number(4)), w[5]);
        } else if (k == "stars") {
            draw_stars(c, static_cast<int>(number(1)), static_cast<int>(number(2)),
                       static_cast<int>(number(3)), static_cast<int>(number(4)),
                       static_cast<uint32_t>(number(5)), attr(6));
        } else {
            return fail("unknown command \"" + k + "\"");
        }
        if (!ok) return fail("bad arguments to \"" + k + "\"");
    }
    return true;
}

// Builds the complete file in memory: the ANSI stream, the end-of-file mark 1Ah, then a SAUCE
// record of 128 bytes.
std::vector<uint8_t> encode(const Picture& p) {
    const Canvas& c = p.canvas;
    std::string s;
    // No attribute equals -1, so the first cell written is preceded by a colour sequence.
    int cur = -1;
    for (int y = 0; y < c.rows; y++) {
        // Trailing blanks on black are left out.
        int end = 80;
        // The foreground is ignored because a space does not show it. A coloured background or the
        // top attribute bit keeps the cell.
        while (end > 0 && c.chr(end - 1, y) == ' ' && (c.attr(end - 1, y) & 0x70) == 0 &&
               !(c.attr(end - 1, y) & 0x80))
            end--;
        // The last row is written even when blank, so the picture keeps its height.
        if (y == c.rows - 1 && end == 0) end = 1;
        for (int x = 0; x < end; x++) {
            uint8_t a = c.attr(x, y);
            if (a != cur) {
                static const char ansi[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};
                // Starting from a reset switches off brightness and blinking left by the previous
                // cell, so the sequence depends only on the new attribute. For 1E it is 0;1;33;44.
                s += "\x1B[0";
                if (a & 0x08) s += ";1";
                if (a & 0x80) s += ";5";
                s += ";3";
                // PC and ANSI numbering swap red with blue and yellow with cyan, so the colour
                // goes through the table.
                s += ansi[a & 7];
                s += ";4";
                s += ansi[a >> 4 & 7];
                s += 'm';
                cur = a;
            }
            s += static_cast<char>(c.chr(x, y));
        }
        s += "\r\n";
    }
    s += "\x1B[0m";
    std::vector<uint8_t> out(s.begin(), s.end());
    // The size is taken before the end-of-file mark is added, so the record counts the ANSI bytes
    // alone.
    uint32_t size = static_cast<uint32_t>(out.size());
    out.push_back(26);
    uint8_t r[128] = {};
    // The three text fields lie next to each other and are padded with spaces. The rest of the
    // record stays zero unless set below.
    std::memset(r + 7, ' ', 35 + 20 + 20);
    auto field = [&](int at, const std::string& v, size_t n) {
        std::string t;
        // Text with a character outside the code page is stored as its original bytes, so a credit
        // does not make the export fail.
        if (!to_cp437(v, &t)) t = v;
        // Long text is cut at the field's size, and short text leaves the padding behind it.
        std::memcpy(r + at, t.data(), std::min(n, t.size()));
    };
    std::memcpy(r, "SAUCE00", 7);
    field(7, p.sauce.title, 35);
    field(42, p.sauce.author, 20);
    field(62, p.sauce.group, 20);
    std::memcpy(r + 82, p.sauce.date.data(), 8);
    // The lowest byte goes first: a size of 1234h is stored as 34 12 00 00.
    for (int i = 0; i < 4; i++) r[90 + i] = static_cast<uint8_t>(size >> (8 * i));
    r[94] = 1;   // character data
    r[95] = 1;   // ANSi
    r[96] = 80;  // width
    // The height needs both bytes, as a script may ask for up to 400 rows: 190h is stored as 90
    // 01.
    r[98] = static_cast<uint8_t>(c.rows);
    r[99] = static_cast<uint8_t>(c.rows >> 8);
    r[105] = p.sauce.ice ? 1 : 0;  // non-blink (iCE colour) mode
    // The font name is cut at 22 bytes and, unlike the other text fields, padded with zeros.
    std::memcpy(r + 106, p.sauce.font.data(), std::min<size_t>(22, p.sauce.font.size()));
    out.insert(out.end(), r, r + 128);
    return out;
}

}  // namespace ansigen
