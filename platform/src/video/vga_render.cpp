// Scan-out of the displayed frame: text cells through the character generator in plane 2, the
// 256-colour and 16-colour planar graphics of the standard VGA, and the SuperVGA frame buffer,
// all from the registers and the start address latched at the last vertical retrace.
#include <algorithm>
#include <cstring>
#include <vector>

#include "video/vga.h"

namespace pc {

namespace {

// Font block of the character map select value (0-7) in plane 2.
uint32_t font_block_base(int sel) {
    return (sel & 3) * 0x4000 + ((sel >> 2) & 1) * 0x2000;
}

uint32_t expand5(uint32_t v) {
    return (v << 3) | (v >> 2);
}

// kDotMask[bits][b]: all ones where dot b (from the left) of a glyph row is set. A row of eight
// dots is then bg ^ (mask & (fg ^ bg)) lane by lane, which the compiler does in vector registers.
struct DotMasks {
    uint32_t m[256][8];
};

constexpr DotMasks make_dot_masks() {
    DotMasks t{};
    for (int bits = 0; bits < 256; ++bits)
        for (int b = 0; b < 8; ++b) t.m[bits][b] = (bits & (0x80 >> b)) ? 0xFFFFFFFFu : 0u;
    return t;
}

constexpr DotMasks kDotMask = make_dot_masks();

// The overscan of one axis: of the counts from `shown` (the display end) to `total`, those
// not blanked right after the display end (the right or bottom border) and right before the
// total (the left or top border). The blanking runs from `start` to the next count whose bits
// under `mask` equal `end`, on into the next line or frame if it has to.
struct Overscan {
    int after = 0, before = 0;
};

Overscan overscan(int shown, int total, int start, int end, int mask) {
    shown = std::clamp(shown, 0, total);
    int stop = start + ((end - start) & mask);
    if (stop == start) stop += mask + 1;
    auto blanked = [&](int c) {
        return (c >= start && c < stop) || (c + total >= start && c + total < stop);
    };
    Overscan o;
    while (shown + o.after < total && !blanked(shown + o.after)) ++o.after;
    if (shown + o.after == total) return o;
    while (total - 1 - o.before > shown && !blanked(total - 1 - o.before)) ++o.before;
    return o;
}

inline void put_glyph_row(uint32_t* px, uint8_t bits, uint32_t fg, uint32_t bg) {
    const uint32_t* mask = kDotMask.m[bits];
    const uint32_t diff = fg ^ bg;
    for (int b = 0; b < 8; ++b) px[b] = bg ^ (mask[b] & diff);
}

}  // namespace

uint32_t Vga::palette_rgb(uint8_t index, uint8_t flip) const {
    uint8_t pal = attr_[((index & attr_[0x12]) ^ flip) & 0x0F];
    uint8_t sel = attr_[0x14];
    uint8_t dac = (attr_[0x10] & 0x80)
                      ? static_cast<uint8_t>((sel & 0x0C) << 4 | (sel & 0x03) << 4 | (pal & 0x0F))
                      : static_cast<uint8_t>((sel & 0x0C) << 4 | (pal & 0x3F));
    return dac_rgb_[dac & pel_mask_];
}

void Vga::render(Frame* out) const {
    if (vesa_mode_) {
        render_vesa(out);
    } else if (attr_[0x10] & 0x01) {
        render_vga_graphics(out);
    } else {
        render_text(out);
    }
    out->border = vesa_mode_ ? Border{} : border(out->width);
    // Blanked: the sequencer's screen-off bit shows black, border and all; a palette address
    // source bit of 0 (3C0h) leaves the attribute controller putting out the overscan colour.
    if (seq_[1] & 0x20) {
        std::fill(out->pixels.begin(), out->pixels.end(), 0u);
        out->border.rgb = 0;
    } else if (!(attr_index_ & 0x20) && !vesa_mode_) {
        std::fill(out->pixels.begin(), out->pixels.end(), out->border.rgb);
    }
}

Border Vga::border(int frame_width) const {
    Border b;
    b.rgb = dac_rgb_[attr_[0x11] & pel_mask_];
    // Across, in character clocks of the line: the blanking starts at CRTC 02h and ends where
    // the counter's low six bits next equal the end value (03h bits 0-4, 05h bit 7).
    const int hblank = crtc_[0x02];
    const int hend = (crtc_[0x03] & 0x1F) | (crtc_[0x05] & 0x80) >> 2;
    const Overscan h = overscan(text_cols(), crtc_[0x00] + 5, hblank, hend, 0x3F);
    const int per_clock = frame_width / std::max(1, text_cols());
    b.right = h.after * per_clock;
    b.left = h.before * per_clock;
    // Down, in scan lines: the blanking starts at CRTC 15h (07h bit 3, 09h bit 5) and ends where
    // the line counter's low eight bits next equal 16h.
    const int vtotal = (crtc_[0x06] | (crtc_[0x07] & 0x01) << 8 | (crtc_[0x07] & 0x20) << 4) + 2;
    const int vblank = crtc_[0x15] | (crtc_[0x07] & 0x08) << 5 | (crtc_[0x09] & 0x20) << 4;
    const Overscan v = overscan(displayed_lines(), vtotal, vblank, crtc_[0x16], 0xFF);
    b.bottom = v.after;
    b.top = v.before;
    b.lines = displayed_lines();
    return b;
}

void Vga::render_text(Frame* out) const {
    // With double scanning each scan line of the cells is shown twice: the rows are drawn on
    // half the lines, then spread out.
    const int dbl = scan_doubling();
    const int lines = displayed_lines() / dbl;
    const int dots = (seq_[1] & 0x01) ? 8 : 9;
    const int width = text_cols() * dots;
    const int height = char_height();
    const ScanOut so = scan_out();
    if (so.preset == 0 && so.pan == 0 && so.split_line >= lines * dbl) {
        render_text_at(out, so.start, text_cols(), lines);
    } else {
        // The picture from the start address, one more cell and one more row than shown, is
        // moved up by the preset row scan and left by the panning; below the line compare
        // the picture from address 0, unpanned where the attribute mode says so.
        Frame upper;
        render_text_at(&upper, so.start, text_cols() + 1, lines + height);
        out->width = width;
        out->height = lines;
        out->pixels.resize(static_cast<size_t>(width) * lines);
        const int split = std::min(lines, (so.split_line + dbl) / dbl);
        for (int y = 0; y < split; ++y)
            std::memcpy(&out->pixels[static_cast<size_t>(y) * width],
                        &upper.pixels[static_cast<size_t>(y + so.preset) * upper.width + so.pan],
                        sizeof(uint32_t) * width);
        if (split < lines) {
            Frame lower;
            render_text_at(&lower, 0, text_cols() + 1, lines - split);
            const int pan = so.split_pans ? so.pan : 0;
            for (int y = split; y < lines; ++y)
                std::memcpy(&out->pixels[static_cast<size_t>(y) * width],
                            &lower.pixels[static_cast<size_t>(y - split) * lower.width + pan],
                            sizeof(uint32_t) * width);
        }
    }
    if (dbl > 1) {
        out->height = lines * dbl;
        out->pixels.resize(static_cast<size_t>(width) * out->height);
        for (int y = lines - 1; y >= 0; --y) {
            const uint32_t* src = &out->pixels[static_cast<size_t>(y) * width];
            for (int k = dbl - 1; k >= 0; --k)
                std::memmove(&out->pixels[static_cast<size_t>(y * dbl + k) * width], src,
                             sizeof(uint32_t) * width);
        }
    }
}

Vga::ScanOut Vga::scan_out() const {
    ScanOut so;
    const int dots = (seq_[1] & 0x01) ? 8 : 9;
    so.start = static_cast<uint16_t>(latched_start_ + ((latched_preset_ >> 5) & 3));
    so.preset = latched_preset_ & 0x1F;
    const int pan = latched_pan_ & 0x0F;
    if (graphics()) {
        // 256 colours: the panning counts half pixels; 16 colours: pixels 0-7.
        so.pan = (attr_[0x10] & 0x40) ? (pan & 7) / 2 : pan & 7;
    } else if (dots == 9) {
        so.pan = pan >= 8 ? 0 : pan + 1;  // 8 is no shift, 0-7 one to eight dots
    } else {
        so.pan = pan & 7;
    }
    so.split_line = latched_line_compare_;
    so.split_pans = !(attr_[0x10] & 0x20);
    return so;
}

void Vga::render_text_at(Frame* out, uint16_t start, int cols, int lines) const {
    const int height = char_height();
    const int dots = (seq_[1] & 0x01) ? 8 : 9;
    const int width = cols * dots;
    const int pitch = text_pitch();
    out->width = width;
    out->height = lines;
    out->pixels.resize(static_cast<size_t>(width) * lines);

    uint32_t pal[16];
    for (int i = 0; i < 16; ++i) pal[i] = palette_rgb(static_cast<uint8_t>(i));
    const bool line_graphics = (attr_[0x10] & 0x04) != 0;
    const bool blink = (attr_[0x10] & 0x08) != 0;
    const bool blink_on = ((frames_ >> 4) & 1) == 0;  // 16 frames shown, 16 hidden
    const uint32_t map_b = font_block_base((seq_[3] & 3) | ((seq_[3] >> 2) & 4));
    const uint32_t map_a = font_block_base(((seq_[3] >> 2) & 3) | ((seq_[3] >> 3) & 4));
    const int cursor_pos = crtc_[0x0E] << 8 | crtc_[0x0F];
    const int cursor_start = crtc_[0x0A] & 0x1F, cursor_end = crtc_[0x0B] & 0x1F;
    const bool cursor_shown = !(crtc_[0x0A] & 0x20) && cursor_start <= cursor_end &&
                              ((frames_ >> 3) & 1) == 0;  // blinks with a 16-frame period
    const uint8_t* v = vram_.data();

    // A row of cells is decoded once (colours, glyph address, ninth-dot rule), then drawn scan
    // line by scan line, each line stored left to right.
    // A glyph starts on a multiple of 32 in plane 2, so where its line lies in video memory
    // (cell_index) is one of two bases plus what the line adds to it.
    struct Cell {
        uint32_t fg, bg, glyph[2];  // glyph start offset g at cell_index(g) and 3 g past 64K
        bool ninth, underline;
    };
    // Characters in foreground 1 on background 0 (the monochrome display's underlined
    // attributes, bits 3 and 7 aside) have the scan line of CRTC 14h in the foreground colour.
    // The colour modes set it below the cell: then no cell needs the test.
    const int underline_line = crtc_[0x14] & 0x1F;
    const bool underlines = underline_line < height;
    Cell cells[256];  // CRTC 01h is one byte: at most 256 columns
    const int ncols = std::min(cols, 256);
    const int rows = (lines + height - 1) / height;
    for (int r = 0; r < rows; ++r) {
        int cursor_col = -1;
        bool underlined = false;
        for (int c = 0; c < ncols; ++c) {
            const int cell = (start + r * pitch + c) & 0xFFFF;
            const uint32_t off = cell_index(static_cast<uint32_t>(cell) * 2);
            const uint8_t ch = v[off + 0];
            const uint8_t at = v[off + 1];
            uint8_t bgi = at >> 4;
            uint8_t fgi = at & 0x0F;
            if (blink) {
                bgi &= 7;
                if ((at & 0x80) && !blink_on) fgi = bgi;
            }
            const bool underline = underlines && (at & 0x77) == 0x01;
            underlined |= underline;
            const uint32_t glyph = ((at & 0x08) ? map_a : map_b) + ch * 32u;
            cells[c] = {pal[fgi],
                        pal[bgi],
                        {glyph, kPlaneSize + 3 * glyph},
                        line_graphics && ch >= 0xC0 && ch <= 0xDF,
                        underline};
            if (cursor_shown && cell == cursor_pos) cursor_col = c;
        }
        for (int line = 0; line < height; ++line) {
            const int y = r * height + line;
            if (y >= lines) break;
            uint32_t* px = &out->pixels[static_cast<size_t>(y) * width];
            const int sel = (line & 3) ? 1 : 0;
            const uint32_t add = sel ? (line >> 2) * 12 + ((line & 3) - 1) * 4 + 2 : line + 2;
            if (dots == 9) {
                for (int c = 0; c < ncols; ++c, px += 9) {
                    const Cell& k = cells[c];
                    const uint8_t bits = v[k.glyph[sel] + add];
                    put_glyph_row(px, bits, k.fg, k.bg);
                    px[8] = (k.ninth && (bits & 1)) ? k.fg : k.bg;
                }
            } else {
                for (int c = 0; c < ncols; ++c, px += 8) {
                    const Cell& k = cells[c];
                    put_glyph_row(px, v[k.glyph[sel] + add], k.fg, k.bg);
                }
            }
            if (underlined && line == underline_line) {
                uint32_t* row = &out->pixels[static_cast<size_t>(y) * width];
                for (int c = 0; c < ncols; ++c)
                    if (cells[c].underline) std::fill_n(row + c * dots, dots, cells[c].fg);
            }
            // The cursor: its scan lines of the cell all foreground, the ninth dot included.
            if (cursor_col >= 0 && line >= cursor_start && line <= cursor_end) {
                uint32_t* at = &out->pixels[static_cast<size_t>(y) * width + cursor_col * dots];
                for (int b = 0; b < dots; ++b) at[b] = cells[cursor_col].fg;
            }
        }
    }
}

void Vga::render_vga_graphics(Frame* out) const {
    const int lines = displayed_lines();
    // Scan lines per row of the frame: the double scan, and the character rows' scan lines
    // unless the row scan counter picks the address bits 13/14 (the CGA's interleaved banks).
    const int scan = scan_doubling();
    const int row_lines = (crtc_[0x09] & 0x1F) + 1;
    const bool map13 = !(crtc_[0x17] & 0x01), map14 = !(crtc_[0x17] & 0x02);
    const int repeat = scan * (map13 || map14 ? 1 : row_lines);
    const int height = std::max(1, lines / repeat);
    const bool colour256 = (attr_[0x10] & 0x40) != 0;
    const bool interleave = (gc_[5] & 0x20) != 0;  // two bits a pixel from planes 0/1 and 2/3
    const int char_clocks = crtc_[0x01] + 1;
    const int width = colour256 ? char_clocks * 4 : char_clocks * 8;
    // The CRT controller's address counter steps once per character clock and 2 x offset per
    // row; memory is addressed by the counter shifted for doubleword, word or byte mode (the
    // doubleword mode reads back what chain-4 wrote: every fourth offset of the planes).
    const int shift = (crtc_[0x14] & 0x40) ? 2 : (crtc_[0x17] & 0x40) ? 0 : 1;
    const int pitch = crtc_[0x13] * 2;
    out->width = width;
    out->height = height;
    out->pixels.resize(static_cast<size_t>(width) * height);
    const uint8_t* v = vram_.data();
    // With blinking on (attribute mode bit 3), bit 3 of the palette index turns over in the
    // hidden half of the blink period: mode 0Fh's blinking video (palette 4 against 12).
    const bool hidden = (attr_[0x10] & 0x08) && ((frames_ >> 4) & 1);
    uint32_t pal[16];
    for (int i = 0; i < 16; ++i) pal[i] = palette_rgb(static_cast<uint8_t>(i), hidden ? 8 : 0);

    // Panning: each row is drawn one character clock wider and shown from the panned pixel.
    const ScanOut so = scan_out();
    std::vector<uint32_t> panned;
    const int per_clock = colour256 ? 4 : 8;
    for (int y = 0; y < height; ++y) {
        const int line = y * repeat;  // the scan line this row of the frame begins on
        const bool below = line > so.split_line;
        const int pan = below && !so.split_pans ? 0 : so.pan;
        uint32_t* px = &out->pixels[static_cast<size_t>(y) * width];
        if (pan) {
            panned.resize(static_cast<size_t>(width) + per_clock);
            px = panned.data();
        }
        // the line counter after the double scan, from the start or from the split
        const int counted = below ? (line - so.split_line - 1) / scan : line / scan + so.preset;
        const int row_scan = counted % row_lines;
        const uint32_t row =
            (below ? 0u : so.start) + static_cast<uint32_t>(counted / row_lines) * pitch;
        for (int cc = 0; cc < char_clocks + (pan ? 1 : 0); ++cc) {
            uint32_t addr = ((row + cc) << shift) & 0xFFFF;
            if (map13) addr = (addr & ~0x2000u) | (row_scan & 1) << 13;
            if (map14) addr = (addr & ~0x4000u) | (row_scan & 2) << 13;
            const uint8_t* cell = v + cell_index(addr);
            if (colour256) {
                for (int p = 0; p < 4; ++p) px[cc * 4 + p] = dac_rgb_[cell[p] & pel_mask_];
            } else if (interleave) {
                for (int b = 0; b < 8; ++b) {
                    const int plane = b >> 2, bit = 6 - 2 * (b & 3);
                    const uint8_t ci = static_cast<uint8_t>(((cell[plane] >> bit) & 3) |
                                                            ((cell[plane + 2] >> bit) & 3) << 2);
                    px[cc * 8 + b] = pal[ci];
                }
            } else {
                for (int b = 0; b < 8; ++b) {
                    int bit = 7 - b;
                    uint8_t ci = static_cast<uint8_t>(
                        ((cell[0] >> bit) & 1) | ((cell[1] >> bit) & 1) << 1 |
                        ((cell[2] >> bit) & 1) << 2 | ((cell[3] >> bit) & 1) << 3);
                    px[cc * 8 + b] = pal[ci];
                }
            }
        }
        if (pan)
            std::memcpy(&out->pixels[static_cast<size_t>(y) * width], panned.data() + pan,
                        sizeof(uint32_t) * width);
    }
}

void Vga::render_vesa(Frame* out) const {
    const VesaModeInfo* info = vesa_mode_info(vesa_mode_);
    const int w = info->width, h = info->height, bpl = static_cast<int>(pitch_);
    const int bytes = info->bpp == 8 ? 1 : 2;
    out->width = w;
    out->height = h;
    out->pixels.resize(static_cast<size_t>(w) * h);
    const uint64_t mem = std::min<uint64_t>(profile_.memory_bytes, vram_.size());
    const uint64_t base = static_cast<uint64_t>(latched_disp_y_) * bpl +
                          static_cast<uint64_t>(latched_disp_x_) * bytes;
    const uint8_t* v = vram_.data();
    // The DAC seen through the pel mask, so that a pixel is one lookup.
    uint32_t lut[256];
    for (int i = 0; i < 256; ++i) lut[i] = dac_rgb_[i & pel_mask_];
    for (int y = 0; y < h; ++y) {
        uint32_t* px = &out->pixels[static_cast<size_t>(y) * w];
        const uint64_t row = base + static_cast<uint64_t>(y) * bpl;
        const bool inside = row + static_cast<uint64_t>(w) * bytes <= mem;
        if (bytes == 1) {
            if (inside) {
                const uint8_t* s = v + row;
                int x = 0;
                for (; x + 4 <= w; x += 4) {
                    const uint32_t q0 = lut[s[x]], q1 = lut[s[x + 1]];
                    const uint32_t q2 = lut[s[x + 2]], q3 = lut[s[x + 3]];
                    px[x] = q0, px[x + 1] = q1, px[x + 2] = q2, px[x + 3] = q3;
                }
                for (; x < w; ++x) px[x] = lut[s[x]];
            } else {
                for (int x = 0; x < w; ++x) px[x] = lut[v[(row + x) % mem]];
            }
        } else {
            for (int x = 0; x < w; ++x) {
                uint64_t i = row + static_cast<uint64_t>(x) * 2;
                uint32_t word =
                    inside ? (v[i] | v[i + 1] << 8) : (v[i % mem] | v[(i + 1) % mem] << 8);
                px[x] = expand5((word >> 10) & 31) << 16 | expand5((word >> 5) & 31) << 8 |
                        expand5(word & 31);
            }
        }
    }
}

uint16_t Vga::text_row_start(int r, const ScanOut& so) const {
    const int split_row = so.split_line / (char_height() * scan_doubling()) + 1;
    if (r < split_row) return static_cast<uint16_t>(so.start + r * text_pitch());
    return static_cast<uint16_t>((r - split_row) * text_pitch());
}

bool Vga::text_cursor(const ScanOut& so, int* row, int* col) const {
    const int pos = crtc_[0x0E] << 8 | crtc_[0x0F];
    for (int r = 0, rows = text_rows(), cols = text_cols(); r < rows; ++r) {
        const int d = (pos - text_row_start(r, so)) & 0xFFFF;
        if (d < cols) {
            *row = r;
            *col = d;
            return true;
        }
    }
    // off the screen: where it is counted from the start address
    const int d = (pos - so.start) & 0xFFFF, pitch = text_pitch();
    *row = pitch ? d / pitch : 0;
    *col = pitch ? d % pitch : d;
    return false;
}

bool Vga::cursor_enabled() const {
    return !(crtc_[0x0A] & 0x20) && (crtc_[0x0A] & 0x1F) <= (crtc_[0x0B] & 0x1F);
}

TextScreen Vga::text_screen() const {
    TextScreen ts;
    ts.bios_mode = bios_mode();
    if (graphics()) {
        ts.text = false;
        ts.rows = ts.cols = 0;
        ts.cursor_visible = false;
        return ts;
    }
    ts.rows = text_rows();
    ts.cols = text_cols();
    const ScanOut so = scan_out();
    ts.chars.resize(static_cast<size_t>(ts.rows) * ts.cols);
    ts.attrs.resize(ts.chars.size());
    for (int r = 0; r < ts.rows; ++r) {
        const uint16_t row = text_row_start(r, so);
        for (int c = 0; c < ts.cols; ++c) {
            uint32_t off = cell_index(((row + c) & 0xFFFF) * 2u);
            ts.chars[r * ts.cols + c] = vram_[off + 0];
            ts.attrs[r * ts.cols + c] = vram_[off + 1];
        }
    }
    const bool on_screen = text_cursor(so, &ts.cursor_row, &ts.cursor_col);
    ts.cursor_visible = cursor_enabled() && on_screen;
    return ts;
}

bool Vga::blink_shows() const {
    if (vesa_mode_ || (graphics() && ((attr_[0x10] & 0x40) || !blink()))) return false;
    if (graphics()) {
        for (int i = 0; i < 16; ++i)
            if (palette_rgb(static_cast<uint8_t>(i)) != palette_rgb(static_cast<uint8_t>(i), 8))
                return true;
        return false;
    }
    const ScanOut so = scan_out();
    int row, col;
    if (cursor_enabled() && text_cursor(so, &row, &col)) return true;
    if (!blink()) return false;
    for (int r = 0, rows = text_rows(), cols = text_cols(); r < rows; ++r) {
        const uint16_t start = text_row_start(r, so);
        for (int c = 0; c < cols; ++c)
            if (vram_[cell_index(((start + c) & 0xFFFF) * 2u) + 1] & 0x80) return true;
    }
    return false;
}

}  // namespace pc
