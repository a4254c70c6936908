// introart: draws PYRE2's pictures, morph frames and palettes from their readable sources and
// writes them as a C++ source file of byte tables.
//
//   introart FONT ART OUT.cpp [PREVIEW_DIR]
//
// FONT is the 5x7 lettering font, ART the description of palettes and pictures. Pictures are
// packed as (colour, count) runs; every packed picture is decoded again and compared with the
// drawing, and the run total is checked against the rectangle, before anything is written.
// With PREVIEW_DIR, each picture is also written there as a PPM image in its palette.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

[[noreturn]] void die(const std::string& msg) {
    std::fprintf(stderr, "introart: %s\n", msg.c_str());
    std::exit(1);
}

// ---- font -----------------------------------------------------------------------------------

constexpr int kGlyphW = 5, kGlyphH = 7;
using Glyph = std::vector<std::string>;  // kGlyphH rows of kGlyphW chars
std::map<char, Glyph> g_font;

void load_font(const std::string& path) {
    std::ifstream in(path);
    if (!in) die("cannot read " + path);
    std::string line;
    char cur = 0;
    bool have = false;
    int lineno = 0;
    while (std::getline(in, line)) {
        lineno++;
        if (line.empty() || line.rfind("# ", 0) == 0) continue;  // glyph rows have no spaces
        if (line.rfind("char ", 0) == 0) {
            std::string name = line.substr(5);
            cur = name == "space" ? ' ' : name[0];
            have = true;
            g_font[cur] = {};
            continue;
        }
        if (!have || (int)line.size() != kGlyphW)
            die(path + ":" + std::to_string(lineno) + ": bad glyph row");
        g_font[cur].push_back(line);
    }
    for (auto& [c, g] : g_font)
        if ((int)g.size() != kGlyphH) die(std::string("glyph '") + c + "' is not 7 rows");
}

// ---- pictures -------------------------------------------------------------------------------

struct Image {
    int w = 0, h = 0;
    std::vector<uint8_t> px;
    Image() = default;
    Image(int w_, int h_) : w(w_), h(h_), px(size_t(w_) * h_, 0) {}
    uint8_t& at(int x, int y) { return px[size_t(y) * w + x]; }
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }
};

struct Style {
    int lo, hi, outline, shadow;
};

double clamp01(double v) {
    return v < 0 ? 0 : v > 1 ? 1 : v;
}

// A stroke: a capsule from (ax, ay) to (bx, by).
struct Seg {
    double ax, ay, bx, by;
};

// Nearest point of a segment to p; returns the squared distance.
double nearest(const Seg& s, double px, double py, double* qx, double* qy) {
    double dx = s.bx - s.ax, dy = s.by - s.ay;
    double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? clamp01(((px - s.ax) * dx + (py - s.ay) * dy) / len2) : 0;
    *qx = s.ax + t * dx;
    *qy = s.ay + t * dy;
    return (px - *qx) * (px - *qx) + (py - *qy) * (py - *qy);
}

// Draws strokes of radius r as lit tubes: shaded through the style's colours by the light on
// the round surface and a gradient from top to bottom, rimmed with the outline colour and
// casting a shadow down and to the right onto empty pixels.
void draw_tubes(Image& img, const std::vector<Seg>& segs, double r, const Style& st, double top,
                double height) {
    if (segs.empty()) return;
    const double rim = 1.25;
    const double shoff = std::max(1.0, std::round(r * 0.7));
    double lx = -0.45, ly = -0.65, lz = 0.62;
    double ll = std::sqrt(lx * lx + ly * ly + lz * lz);
    lx /= ll, ly /= ll, lz /= ll;
    auto dist = [&](double px, double py, double* qx, double* qy) {
        double best = 1e18;
        for (const Seg& s : segs) {
            double x, y;
            double d2 = nearest(s, px, py, &x, &y);
            if (d2 < best) best = d2, *qx = x, *qy = y;
        }
        return std::sqrt(best);
    };
    for (int y = 0; y < img.h; y++) {
        for (int x = 0; x < img.w; x++) {
            double px = x + 0.5, py = y + 0.5, qx = 0, qy = 0;
            double d = dist(px, py, &qx, &qy);
            if (d < r) {
                double nx = (px - qx) / r, ny = (py - qy) / r;
                double nz = std::sqrt(std::max(0.0, 1 - nx * nx - ny * ny));
                double diff = std::max(0.0, nx * lx + ny * ly + nz * lz);
                double shine = std::pow(diff, 14);
                double t = clamp01((py - top) / height);
                double band = 0.78 - 0.38 * t + 0.18 * std::cos(t * 6.2832 * 1.5);
                double v = clamp01(0.10 + 0.62 * diff * band + 0.42 * shine);
                img.at(x, y) = uint8_t(st.lo + std::lround(v * (st.hi - st.lo)));
            } else if (d < r + rim) {
                img.at(x, y) = uint8_t(st.outline);
            } else if (st.shadow && img.at(x, y) == 0) {
                double d2 = dist(px - shoff, py - shoff, &qx, &qy);
                if (d2 < r + rim) img.at(x, y) = uint8_t(st.shadow);
            }
        }
    }
}

// Lays out a line of text centred on (cx, cy): every set cell is a joint, joined to its set
// neighbours (diagonals only where no square path joins them).
void draw_text(Image& img, const Style& st, double sx, double sy, double r, double cx, double cy,
               const std::string& text) {
    int n = (int)text.size();
    double w = (6.0 * n - 1) * sx, h = kGlyphH * sy;
    double x0 = cx - w / 2, y0 = cy - h / 2;
    std::vector<Seg> segs;
    for (int i = 0; i < n; i++) {
        auto it = g_font.find(text[i]);
        if (it == g_font.end()) die(std::string("no glyph for '") + text[i] + "'");
        const Glyph& g = it->second;
        auto set = [&](int c, int rr) {
            return c >= 0 && c < kGlyphW && rr >= 0 && rr < kGlyphH && g[rr][c] == '#';
        };
        auto cxp = [&](int c) { return x0 + (6 * i + c + 0.5) * sx; };
        auto cyp = [&](int rr) { return y0 + (rr + 0.5) * sy; };
        for (int rr = 0; rr < kGlyphH; rr++) {
            for (int c = 0; c < kGlyphW; c++) {
                if (!set(c, rr)) continue;
                segs.push_back({cxp(c), cyp(rr), cxp(c), cyp(rr)});
                if (set(c + 1, rr)) segs.push_back({cxp(c), cyp(rr), cxp(c + 1), cyp(rr)});
                if (set(c, rr + 1)) segs.push_back({cxp(c), cyp(rr), cxp(c), cyp(rr + 1)});
                if (set(c + 1, rr + 1) && !set(c + 1, rr) && !set(c, rr + 1))
                    segs.push_back({cxp(c), cyp(rr), cxp(c + 1), cyp(rr + 1)});
                if (set(c - 1, rr + 1) && !set(c - 1, rr) && !set(c, rr + 1))
                    segs.push_back({cxp(c), cyp(rr), cxp(c - 1), cyp(rr + 1)});
            }
        }
    }
    draw_tubes(img, segs, r, st, y0 - r, h + 2 * r);
}

void draw_diamond(Image& img, const Style& st, double cx, double cy, double size) {
    for (int y = 0; y < img.h; y++) {
        for (int x = 0; x < img.w; x++) {
            double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            double d = std::fabs(dx) + std::fabs(dy);
            if (d < size) {
                // Four facets lit from the upper left.
                double v = dx < 0 && dy < 0 ? 0.95 : dx >= 0 && dy >= 0 ? 0.35 : 0.65;
                v *= 0.75 + 0.25 * (1 - d / size);
                img.at(x, y) = uint8_t(st.lo + std::lround(clamp01(v) * (st.hi - st.lo)));
            } else if (d < size + 1.25) {
                img.at(x, y) = uint8_t(st.outline);
            }
        }
    }
}

double smoothstep(double a, double b, double v) {
    double t = clamp01((v - a) / (b - a));
    return t * t * (3 - 2 * t);
}

// The upper-left quarter of the final screen's background. The screen is completed by
// mirroring it about column 159.5 and row 99, so everything here is drawn as a function of the
// distance from that centre (rays, rings and a glow) and of the distance from the screen's
// edges (a bevelled gold frame with corner rosettes), and lines up with its mirror images.
void draw_decoration(Image& img) {
    const int kDecoLo = 64, kDecoHi = 127, kGoldLo = 224, kGoldHi = 255;
    for (int y = 0; y < img.h; y++) {
        for (int x = 0; x < img.w; x++) {
            double dx = 159.5 - (x + 0.5), dy = 99.0 - (y + 0.5);
            dx = std::fabs(dx);
            double ay = dy * 1.2;  // pixels are 1.2 times as tall as wide on the display
            double rr = std::sqrt(dx * dx + ay * ay);
            double th = std::atan2(ay, dx);
            double ray = std::pow(0.5 + 0.5 * std::cos(24 * th + rr * 0.03), 3);
            double ring = 0.5 + 0.5 * std::cos(rr * 0.21);
            double glow = std::exp(-rr / 60);
            double fall = std::exp(-rr / 260);
            double v = 0.06 + 0.42 * ray * fall + 0.30 * glow + 0.16 * ring * ray * fall;
            // Scales of the serpent: a band of overlapping arcs around the frame.
            double e = std::min<double>(x, y);
            v *= 0.35 + 0.65 * smoothstep(0, 26, e);
            int idx = kDecoLo + int(std::lround(clamp01(v) * (kDecoHi - kDecoLo)));
            if (e >= 13 && e < 22) {
                double along = x < y ? y : x;
                double sc = 0.5 + 0.5 * std::cos((along + (e - 13) * 0.9) * 0.75);
                double s2 = (e - 13) / 9.0;
                double sv = 0.20 + 0.45 * sc * (1 - s2) + 0.10 * s2;
                idx = kDecoLo + int(std::lround(clamp01(sv + v * 0.3) * (kDecoHi - kDecoLo)));
            }
            // The gold frame: a bevelled band and a thin inner line.
            if (e >= 3 && e < 8) {
                double t = (e - 3) / 5.0;
                double gv = 0.95 - 0.8 * t + 0.15 * std::sin(t * 3.14159);
                idx = kGoldLo + int(std::lround(clamp01(gv) * (kGoldHi - kGoldLo)));
            } else if (e == 10 || e == 23) {
                idx = kGoldLo + 14;
            } else if (e < 2 && e >= 1) {
                idx = kGoldLo + 4;
            } else if (e < 1) {
                idx = 0;
            }
            // Corner rosette: rings and petals around (24, 22).
            double rx = x + 0.5 - 24, ry = (y + 0.5 - 22) * 1.2;
            double cr = std::sqrt(rx * rx + ry * ry);
            if (cr < 15) {
                double ca = std::atan2(ry, rx);
                double petal = 9 + 4 * std::cos(8 * ca);
                if (cr < 3.5) {
                    idx = kGoldHi - int(cr * 3);
                } else if (cr < petal) {
                    double pv = 0.25 + 0.6 * (1 - cr / petal) + 0.15 * std::cos(8 * ca);
                    idx = kGoldLo + int(std::lround(clamp01(pv) * (kGoldHi - kGoldLo)));
                } else if (cr > 13 && cr < 15) {
                    idx = kGoldLo + 20;
                } else if (cr >= petal && cr <= 13) {
                    idx = kDecoLo + 4;
                }
            }
            img.at(x, y) = uint8_t(idx);
        }
    }
}

// Frame f (0..n-1) of the morphing figure: a glowing ember at the start that swells and
// stretches into a tall flame with three tongues at the end. Colours are heat through the
// fire ramp 1..63; 0 is transparent.
Image draw_morph_frame(int f, int n, int w, int h) {
    Image img(w, h);
    double t = n > 1 ? double(f) / (n - 1) : 0;
    double cx = w / 2.0;
    double base_y = h - 30 + 3 * t;                 // centre of the round body
    double body_r = 15 + 11 * t;                    // its radius
    double tip_y = base_y - body_r - (2 + 56 * t);  // where the flame ends
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            double px = x + 0.5, py = y + 0.5;
            // Flicker bends the upper part more as the flame grows.
            double up = clamp01((base_y - py) / (base_y - tip_y + 1e-9));
            double bend = t * 5 * std::sin(up * 5.5 + 0.8) * up;
            double dx = px - cx - bend, dy = py - base_y;
            double heat;
            if (py >= base_y) {
                heat = 1 - std::sqrt(dx * dx + dy * dy) / body_r;
            } else {
                // Above the centre the outline narrows towards the tip; a round ember when t
                // is 0 (tip just above the circle), a long teardrop when t is 1.
                double span = base_y - tip_y;
                double k = clamp01((base_y - py) / span);
                double half = body_r * std::sqrt(std::max(0.0, 1 - k)) * (1 - 0.25 * t * k) *
                              (1 + 0.15 * t * std::sin(k * 9));
                double round = 1 - std::sqrt(dx * dx + dy * dy) / body_r;
                double tear = half > 0 ? (1 - std::fabs(dx) / half) * (1 - 0.55 * k) : -1;
                // The teardrop grows out of the round body as t rises.
                heat = std::max(round, t > 0 ? tear - (1 - t) * 0.7 : -1.0);
                // Side tongues licking upwards.
                for (int s = -1; s <= 1; s += 2) {
                    double tx = cx + s * body_r * 0.55 - bend * 0.5;
                    double ttop = base_y - body_r * (0.9 + 0.9 * t);
                    if (t > 0.15 && py > ttop && py < base_y) {
                        double kk = (py - ttop) / (base_y - ttop);
                        double hw = body_r * 0.32 * std::sqrt(kk) * t;
                        double th = hw > 0 ? (1 - std::fabs(px - tx) / hw) * 0.55 * kk : -1;
                        heat = std::max(heat, th);
                    }
                }
            }
            // The core glows whiter.
            if (heat > 0) {
                double v = std::pow(clamp01(heat * 1.15), 0.9);
                img.at(x, y) = uint8_t(std::max<long>(8, 1 + std::lround(v * 62)));
            }
        }
    }
    return img;
}

// ---- packing --------------------------------------------------------------------------------

std::vector<uint8_t> pack(const Image& img) {
    std::vector<uint8_t> out;
    size_t i = 0;
    while (i < img.px.size()) {
        uint8_t c = img.px[i];
        size_t n = 1;
        while (i + n < img.px.size() && img.px[i + n] == c && n < 254) n++;
        out.push_back(c);
        out.push_back(uint8_t(n));
        i += n;
    }
    return out;
}

// Decodes as the intro does (colour 0 leaves the destination alone) and checks that the runs
// cover the rectangle exactly and reproduce the drawing.
void check_packed(const std::string& name, const Image& img, const std::vector<uint8_t>& data) {
    if (data.size() % 2) die(name + ": odd packed length");
    size_t total = 0;
    std::vector<uint8_t> back(img.px.size(), 0);
    for (size_t k = 0; k < data.size(); k += 2) {
        if (data[k + 1] == 255) die(name + ": run length 255");
        for (int j = 0; j < data[k + 1]; j++) {
            if (total >= back.size()) die(name + ": runs pass the rectangle");
            if (data[k]) back[total] = data[k];
            total++;
        }
    }
    if (total != back.size()) die(name + ": runs do not cover the rectangle");
    if (back != img.px) die(name + ": decoded picture differs from the drawing");
}

struct Palette {
    std::string name;
    std::vector<int> v = std::vector<int>(768, 0);
};

void write_ppm(const std::string& path, const Image& img, const Palette& pal) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) die("cannot write " + path);
    std::fprintf(f, "P6\n%d %d\n255\n", img.w, img.h);
    for (uint8_t p : img.px) {
        for (int k = 0; k < 3; k++) std::fputc(pal.v[p * 3 + k] * 255 / 63, f);
    }
    std::fclose(f);
}

void emit(std::ostringstream& os, const std::string& type, const std::string& name,
          const std::vector<uint8_t>& data, bool with_size) {
    os << "extern const " << type << " " << name << "[" << data.size() << "] = {";
    for (size_t i = 0; i < data.size(); i++) {
        if (i % 24 == 0) os << "\n   ";
        os << " " << (type == "int8_t" ? int(int8_t(data[i])) : int(data[i])) << ",";
    }
    os << "\n};\n";
    if (with_size) os << "extern const unsigned " << name << "_size = " << data.size() << ";\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) die("usage: introart FONT ART OUT.cpp [PREVIEW_DIR]");
    load_font(argv[1]);
    std::string preview = argc > 4 ? argv[4] : "";
    std::ifstream in(argv[2]);
    if (!in) die(std::string("cannot read ") + argv[2]);

    std::vector<Palette> pals;
    std::map<std::string, Style> styles;
    std::vector<std::pair<std::string, Image>> pictures;
    std::vector<Image> frames;
    std::string line;
    int lineno = 0;
    while (std::getline(in, line)) {
        lineno++;
        auto hash = line.find('#');
        std::string quoted;
        auto q1 = line.find('"');
        if (q1 != std::string::npos && (hash == std::string::npos || q1 < hash)) {
            auto q2 = line.find('"', q1 + 1);
            if (q2 == std::string::npos) die("unclosed quote, line " + std::to_string(lineno));
            quoted = line.substr(q1 + 1, q2 - q1 - 1);
            line = line.substr(0, q1);
        } else if (hash != std::string::npos) {
            line = line.substr(0, hash);
        }
        std::istringstream ls(line);
        std::string cmd;
        if (!(ls >> cmd)) continue;
        auto bad = [&](const std::string& what) {
            die(std::string(argv[2]) + ":" + std::to_string(lineno) + ": " + what);
        };
        auto need_pic = [&]() -> Image& {
            if (pictures.empty()) bad(cmd + " outside a picture");
            return pictures.back().second;
        };
        auto style = [&](const std::string& n) {
            auto it = styles.find(n);
            if (it == styles.end()) bad("unknown style " + n);
            return it->second;
        };
        if (cmd == "palette") {
            Palette p;
            ls >> p.name;
            pals.push_back(p);
        } else if (cmd == "colour" || cmd == "ramp") {
            if (pals.empty()) bad(cmd + " outside a palette");
            int first, last;
            ls >> first;
            last = first;
            if (cmd == "ramp") ls >> last;
            std::vector<int> stops;
            int v;
            while (ls >> v) {
                if (v < 0 || v > 63) bad("colour value out of 0..63");
                stops.push_back(v);
            }
            if (stops.size() % 3 || stops.empty() || first < 0 || last > 255 || last < first)
                bad("bad colour stops");
            int ns = int(stops.size() / 3);
            for (int i = first; i <= last; i++) {
                double pos = last > first ? double(i - first) / (last - first) * (ns - 1) : 0;
                int a = std::min(int(pos), ns - 1), b = std::min(a + 1, ns - 1);
                double f = pos - a;
                for (int k = 0; k < 3; k++)
                    pals.back().v[i * 3 + k] =
                        int(std::lround(stops[a * 3 + k] * (1 - f) + stops[b * 3 + k] * f));
            }
        } else if (cmd == "style") {
            std::string n;
            Style s{};
            if (!(ls >> n >> s.lo >> s.hi >> s.outline >> s.shadow)) bad("bad style");
            styles[n] = s;
        } else if (cmd == "picture") {
            std::string n;
            int w, h;
            if (!(ls >> n >> w >> h) || w <= 0 || h <= 0) bad("bad picture");
            pictures.push_back({n, Image(w, h)});
        } else if (cmd == "text") {
            std::string sn;
            double sx, sy, r, cx, cy;
            if (!(ls >> sn >> sx >> sy >> r >> cx >> cy) || quoted.empty()) bad("bad text");
            draw_text(need_pic(), style(sn), sx, sy, r, cx, cy, quoted);
        } else if (cmd == "rule") {
            std::string sn;
            double y, x1, x2, r;
            if (!(ls >> sn >> y >> x1 >> x2 >> r)) bad("bad rule");
            draw_tubes(need_pic(), {{x1, y, x2, y}}, r, style(sn), y - r, 2 * r);
        } else if (cmd == "diamond") {
            std::string sn;
            double cx, cy, s;
            if (!(ls >> sn >> cx >> cy >> s)) bad("bad diamond");
            draw_diamond(need_pic(), style(sn), cx, cy, s);
        } else if (cmd == "decoration") {
            draw_decoration(need_pic());
        } else if (cmd == "morph") {
            int n, w, h;
            if (!(ls >> n >> w >> h) || n <= 0) bad("bad morph");
            for (int f = 0; f < n; f++) frames.push_back(draw_morph_frame(f, n, w, h));
        } else {
            bad("unknown command " + cmd);
        }
    }

    std::ostringstream os;
    os << "// Generated by tools/introart from intro/assets; do not edit.\n"
          "#include <cstdint>\n\n"
          "namespace pyre2 {\n\n";
    for (auto& [name, img] : pictures) {
        std::vector<uint8_t> data = pack(img);
        check_packed(name, img, data);
        emit(os, "uint8_t", name, data, true);
        if (!preview.empty() && !pals.empty()) {
            const Palette* pal = &pals.front();
            if (name == "mycreds" && pals.size() > 1) pal = &pals[1];
            write_ppm(preview + "/" + name + ".ppm", img, *pal);
        }
    }
    for (size_t f = 0; f < frames.size(); f++) {
        emit(os, "uint8_t", "morph" + std::to_string(f + 1), frames[f].px, false);
        if (!preview.empty() && !pals.empty())
            write_ppm(preview + "/morph" + std::to_string(f + 1) + ".ppm", frames[f], pals[0]);
    }
    for (const Palette& p : pals) {
        std::vector<uint8_t> bytes(p.v.begin(), p.v.end());
        emit(os, "int8_t", p.name, bytes, false);
    }
    os << "\n}  // namespace pyre2\n";
    FILE* out = std::fopen(argv[3], "w");
    if (!out) die(std::string("cannot write ") + argv[3]);
    std::string s = os.str();
    std::fwrite(s.data(), 1, s.size(), out);
    std::fclose(out);
    return 0;
}
