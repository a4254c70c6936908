// Scan-out of the displayed frame: text cells through the character generator in plane 2, the
// 256-colour and 16-colour planar graphics of the standard VGA, and the SuperVGA frame buffer,
// all from the registers and the start address latched at the last vertical retrace.
#include <algorithm>
#include <atomic>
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

// kDotMask[bits]: byte b (the lowest address first) all ones where dot b (from the left) of a
// glyph row is set. A row of eight dots is then bg ^ (mask & (fg ^ bg)) with the colours in
// every byte: one 64-bit operation (for a little-endian machine: x86, WebAssembly).
struct DotMasks {
    uint64_t m[256];
};

constexpr DotMasks make_dot_masks() {
    DotMasks t{};
    for (int bits = 0; bits < 256; ++bits)
        for (int b = 0; b < 8; ++b)
            if (bits & (0x80 >> b)) t.m[bits] |= uint64_t{0xFF} << (8 * b);
    return t;
}

constexpr DotMasks kDotMask = make_dot_masks();

constexpr uint64_t kEveryByte = 0x0101010101010101ull;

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

inline void put_glyph_row(uint8_t* px, uint8_t bits, uint64_t fg, uint64_t bg) {
    const uint64_t row = bg ^ (kDotMask.m[bits] & (fg ^ bg));
    std::memcpy(px, &row, 8);
}

// Makes `out` an 8-bit frame of w x h pixels: a new size starts from nothing (every row
// changed), else no row has changed yet.
void begin_8bit(Frame* out, int w, int h) {
    const size_t n = static_cast<size_t>(w) * h;
    if (out->width != w || out->height != h || out->indices.size() != n) {
        out->width = w;
        out->height = h;
        out->indices.assign(n, 0);
        out->source.clear();
        out->changed.assign(h, 1);
    } else {
        out->changed.assign(h, 0);
    }
    out->pixels.clear();
}

// Row y of an 8-bit frame becomes `row`, marked changed where it differs.
inline void commit_row(Frame* out, int y, const uint8_t* row) {
    uint8_t* dst = &out->indices[static_cast<size_t>(y) * out->width];
    if (std::memcmp(dst, row, out->width) == 0) return;
    std::memcpy(dst, row, out->width);
    out->changed[y] = 1;
}

std::atomic<uint64_t> scan_serials{0};

}  // namespace

uint8_t Vga::palette_dac(uint8_t index, uint8_t flip) const {
    uint8_t pal = attr_[((index & attr_[0x12]) ^ flip) & 0x0F];
    uint8_t sel = attr_[0x14];
    return (attr_[0x10] & 0x80)
               ? static_cast<uint8_t>((sel & 0x0C) << 4 | (sel & 0x03) << 4 | (pal & 0x0F))
               : static_cast<uint8_t>((sel & 0x0C) << 4 | (pal & 0x3F));
}

void Vga::render(Frame* out) const {
    scan(out);
    expand_colours(out);
}

void Vga::scan(Frame* out) const {
    out->previous = out->serial;
    out->serial = ++scan_serials;
    if (vesa_mode_ && vesa_mode_info(vesa_mode_)->bpp != 8) {
        out->indices.clear();
        out->source.clear();
        render_vesa(out);
        out->border = Border{};
        out->changed.assign(out->height, 1);
        if (seq_[1] & 0x20) std::fill(out->pixels.begin(), out->pixels.end(), 0u);
        return;
    }
    if (vesa_mode_) {
        scan_vesa8(out);
    } else if (attr_[0x10] & 0x01) {
        scan_vga_graphics(out);
    } else {
        scan_text(out);
    }
    out->border = vesa_mode_ ? Border{} : border(out->width);
    // The colours of the indices: the DAC through the pel mask. Blanked: the sequencer's
    // screen-off bit shows black, border and all; a palette address source bit of 0 (3C0h)
    // leaves the attribute controller putting out the overscan colour.
    std::array<uint32_t, 256> colours;
    if (seq_[1] & 0x20) {
        colours.fill(0);
        out->border.rgb = 0;
    } else if (!(attr_index_ & 0x20) && !vesa_mode_) {
        colours.fill(out->border.rgb);
    } else {
        for (int i = 0; i < 256; ++i) colours[i] = dac_rgb_[i & pel_mask_];
    }
    if (colours != out->colours) {
        out->colours = colours;
        std::fill(out->changed.begin(), out->changed.end(), 1);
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

void Vga::scan_text(Frame* out) const {
    // With double scanning each scan line of the cells is shown twice: the rows are drawn on
    // half the lines, then spread out.
    const int dbl = scan_doubling();
    const int lines = displayed_lines() / dbl;
    const int dots = (seq_[1] & 0x01) ? 8 : 9;
    const int width = text_cols() * dots;
    const int height = char_height();
    const ScanOut so = scan_out();
    begin_8bit(out, width, lines * dbl);
    if (so.preset == 0 && so.pan == 0 && so.split_line >= lines * dbl && dbl == 1) {
        draw_text(out->indices.data(), width, so.start, text_cols(), lines, out);
        return;
    }
    out->source.clear();
    // The picture from the start address, one more cell and one more row than shown, is moved
    // up by the preset row scan and left by the panning; below the line compare the picture
    // from address 0, unpanned where the attribute mode says so.
    const size_t stride = static_cast<size_t>(text_cols() + 1) * dots;
    std::vector<uint8_t> upper(stride * (lines + height));
    draw_text(upper.data(), stride, so.start, text_cols() + 1, lines + height, nullptr);
    const int split = std::min(lines, (so.split_line + dbl) / dbl);
    std::vector<uint8_t> lower;
    if (split < lines) {
        lower.resize(stride * (lines - split));
        draw_text(lower.data(), stride, 0, text_cols() + 1, lines - split, nullptr);
    }
    const int pan_below = so.split_pans ? so.pan : 0;
    for (int y = 0; y < lines; ++y) {
        const uint8_t* row = y < split ? &upper[(y + so.preset) * stride + so.pan]
                                       : &lower[(y - split) * stride + pan_below];
        for (int k = 0; k < dbl; ++k) commit_row(out, y * dbl + k, row);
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

void Vga::draw_text(uint8_t* dst, size_t stride, uint16_t start, int cols, int lines,
                    Frame* keyed) const {
    const int height = char_height();
    const int dots = (seq_[1] & 0x01) ? 8 : 9;
    const int pitch = text_pitch();

    uint8_t pal[16];
    for (int i = 0; i < 16; ++i) pal[i] = palette_dac(static_cast<uint8_t>(i));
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
    // Where line `line` of the glyph starting at g (a multiple of 32) of plane 2 lies in video
    // memory (cell_index): one of two bases plus what the line adds to it.
    auto line_select = [](int line) { return (line & 3) ? 1 : 0; };
    auto line_add = [](int line) -> uint32_t {
        return (line & 3) ? (line >> 2) * 12 + ((line & 3) - 1) * 4 + 2 : line + 2;
    };

    const int ncols = std::min(cols, 256);  // CRTC 01h is one byte: at most 256 columns
    const int rows = (lines + height - 1) / height;
    // What decides the picture, for a keyed record: the registers and the glyphs of the font
    // blocks in use (the colours come beside the frame), then per row its cells, the cursor's
    // column on it and the blink phase where it has blinking cells.
    const size_t row_key = 2 * static_cast<size_t>(ncols) + 3;
    bool all = true;
    size_t head = 0;
    if (keyed) {
        std::vector<uint8_t> key;
        for (int value : {1, ncols, lines, dots, height, pitch & 0xFF, pitch >> 8})
            key.push_back(static_cast<uint8_t>(value));
        for (int i = 0; i < 0x40; ++i)
            if (i < 0x0C || i > 0x0F) key.push_back(crtc_[i]);  // start and cursor: per row
        key.insert(key.end(), seq_.begin(), seq_.end());
        key.insert(key.end(), attr_.begin(), attr_.end());
        key.push_back(static_cast<uint8_t>(cursor_shown));
        const uint32_t blocks[2] = {map_a, map_b};
        const int nblocks = map_a == map_b ? 1 : 2;
        size_t at = key.size();
        key.resize(at + static_cast<size_t>(nblocks) * height * 256);
        for (int b = 0; b < nblocks; ++b) {
            for (int line = 0; line < height; ++line) {
                const int sel = line_select(line);
                const uint8_t* glyphs =
                    v + line_add(line) + (sel ? kPlaneSize + 3 * blocks[b] : blocks[b]);
                const uint32_t step = sel ? 3 * 32 : 32;
                for (uint32_t ch = 0; ch < 256; ++ch) key[at++] = glyphs[ch * step];
            }
        }
        std::vector<uint8_t>& source = keyed->source;
        head = key.size();
        const size_t total = head + rows * row_key;
        all = source.size() != total || std::memcmp(source.data(), key.data(), head) != 0;
        if (all) {
            source.resize(total);
            std::memcpy(source.data(), key.data(), head);
        }
    }

    // A row of cells is decoded once (colours, glyph address, ninth-dot rule), then drawn scan
    // line by scan line, each line stored left to right.
    struct Cell {
        uint64_t fg, bg;    // the colour in every byte
        uint32_t glyph[2];  // glyph start offset g at cell_index(g) and 3 g past 64K
        bool ninth, underline;
    };
    // Characters in foreground 1 on background 0 (the monochrome display's underlined
    // attributes, bits 3 and 7 aside) have the scan line of CRTC 14h in the foreground colour.
    // The colour modes set it below the cell: then no cell needs the test.
    const int underline_line = crtc_[0x14] & 0x1F;
    const bool underlines = underline_line < height;
    Cell cells[256];
    uint8_t key[2 * 256 + 3];
    for (int r = 0; r < rows; ++r) {
        int cursor_col = -1;
        bool blinking = false;
        for (int c = 0; c < ncols; ++c) {
            const int cell = (start + r * pitch + c) & 0xFFFF;
            const uint32_t off = cell_index(static_cast<uint32_t>(cell) * 2);
            key[2 * c] = v[off + 0];
            key[2 * c + 1] = v[off + 1];
            blinking |= (v[off + 1] & 0x80) != 0;
            if (cursor_shown && cell == cursor_pos) cursor_col = c;
        }
        if (keyed) {
            key[2 * ncols] = static_cast<uint8_t>(cursor_col);
            key[2 * ncols + 1] = static_cast<uint8_t>(cursor_col >> 8);
            key[2 * ncols + 2] = blink && blinking && blink_on;
            uint8_t* stored = &keyed->source[head + r * row_key];
            if (!all && std::memcmp(stored, key, row_key) == 0) continue;
            std::memcpy(stored, key, row_key);
        }
        bool underlined = false;
        for (int c = 0; c < ncols; ++c) {
            const uint8_t ch = key[2 * c];
            const uint8_t at = key[2 * c + 1];
            uint8_t bgi = at >> 4;
            uint8_t fgi = at & 0x0F;
            if (blink) {
                bgi &= 7;
                if ((at & 0x80) && !blink_on) fgi = bgi;
            }
            const bool underline = underlines && (at & 0x77) == 0x01;
            underlined |= underline;
            const uint32_t glyph = ((at & 0x08) ? map_a : map_b) + ch * 32u;
            cells[c] = {pal[fgi] * kEveryByte,
                        pal[bgi] * kEveryByte,
                        {glyph, kPlaneSize + 3 * glyph},
                        line_graphics && ch >= 0xC0 && ch <= 0xDF,
                        underline};
        }
        for (int line = 0; line < height; ++line) {
            const int y = r * height + line;
            if (y >= lines) break;
            if (keyed) keyed->changed[y] = 1;
            uint8_t* px = dst + static_cast<size_t>(y) * stride;
            const int sel = line_select(line);
            const uint32_t add = line_add(line);
            if (dots == 9) {
                for (int c = 0; c < ncols; ++c, px += 9) {
                    const Cell& k = cells[c];
                    const uint8_t bits = v[k.glyph[sel] + add];
                    put_glyph_row(px, bits, k.fg, k.bg);
                    px[8] = static_cast<uint8_t>((k.ninth && (bits & 1)) ? k.fg : k.bg);
                }
            } else {
                for (int c = 0; c < ncols; ++c, px += 8) {
                    const Cell& k = cells[c];
                    put_glyph_row(px, v[k.glyph[sel] + add], k.fg, k.bg);
                }
            }
            uint8_t* row = dst + static_cast<size_t>(y) * stride;
            if (underlined && line == underline_line) {
                for (int c = 0; c < ncols; ++c)
                    if (cells[c].underline)
                        std::fill_n(row + c * dots, dots, static_cast<uint8_t>(cells[c].fg));
            }
            // The cursor: its scan lines of the cell all foreground, the ninth dot included.
            if (cursor_col >= 0 && line >= cursor_start && line <= cursor_end)
                std::fill_n(row + cursor_col * dots, dots,
                            static_cast<uint8_t>(cells[cursor_col].fg));
        }
    }
}

void Vga::scan_vga_graphics(Frame* out) const {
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
    begin_8bit(out, width, height);
    out->source.clear();
    const uint8_t* v = vram_.data();
    // With blinking on (attribute mode bit 3), bit 3 of the palette index turns over in the
    // hidden half of the blink period: mode 0Fh's blinking video (palette 4 against 12).
    const bool hidden = (attr_[0x10] & 0x08) && ((frames_ >> 4) & 1);
    uint8_t pal[16];
    for (int i = 0; i < 16; ++i) pal[i] = palette_dac(static_cast<uint8_t>(i), hidden ? 8 : 0);

    // Each row is drawn one character clock wider and shown from the panned pixel.
    const ScanOut so = scan_out();
    const int per_clock = colour256 ? 4 : 8;
    std::vector<uint8_t> drawn(static_cast<size_t>(width) + per_clock);
    uint8_t* px = drawn.data();
    for (int y = 0; y < height; ++y) {
        const int line = y * repeat;  // the scan line this row of the frame begins on
        const bool below = line > so.split_line;
        const int pan = below && !so.split_pans ? 0 : so.pan;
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
                std::memcpy(px + cc * 4, cell, 4);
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
        commit_row(out, y, px + pan);
    }
}

void Vga::scan_vesa8(Frame* out) const {
    const VesaModeInfo* info = vesa_mode_info(vesa_mode_);
    const int w = info->width, h = info->height, bpl = static_cast<int>(pitch_);
    begin_8bit(out, w, h);
    out->source.clear();
    const uint64_t mem = std::min<uint64_t>(profile_.memory_bytes, vram_.size());
    const uint64_t base = static_cast<uint64_t>(latched_disp_y_) * bpl + latched_disp_x_;
    const uint8_t* v = vram_.data();
    std::vector<uint8_t> wrapped;
    for (int y = 0; y < h; ++y) {
        const uint64_t row = base + static_cast<uint64_t>(y) * bpl;
        if (row + static_cast<uint64_t>(w) <= mem) {
            commit_row(out, y, v + row);
        } else {
            // past the end of video memory the lines wrap to its start
            wrapped.resize(w);
            for (int x = 0; x < w; ++x) wrapped[x] = v[(row + x) % mem];
            commit_row(out, y, wrapped.data());
        }
    }
}

void Vga::render_vesa(Frame* out) const {
    const VesaModeInfo* info = vesa_mode_info(vesa_mode_);
    const int w = info->width, h = info->height, bpl = static_cast<int>(pitch_);
    out->width = w;
    out->height = h;
    out->pixels.resize(static_cast<size_t>(w) * h);
    const uint64_t mem = std::min<uint64_t>(profile_.memory_bytes, vram_.size());
    const uint64_t base =
        static_cast<uint64_t>(latched_disp_y_) * bpl + static_cast<uint64_t>(latched_disp_x_) * 2;
    const uint8_t* v = vram_.data();
    for (int y = 0; y < h; ++y) {
        uint32_t* px = &out->pixels[static_cast<size_t>(y) * w];
        const uint64_t row = base + static_cast<uint64_t>(y) * bpl;
        const bool inside = row + static_cast<uint64_t>(w) * 2 <= mem;
        for (int x = 0; x < w; ++x) {
            uint64_t i = row + static_cast<uint64_t>(x) * 2;
            uint32_t word = inside ? (v[i] | v[i + 1] << 8) : (v[i % mem] | v[(i + 1) % mem] << 8);
            px[x] = expand5((word >> 10) & 31) << 16 | expand5((word >> 5) & 31) << 8 |
                    expand5(word & 31);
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
