// Video BIOS: INT 10h (the standard modes, cursor, scrolling and character output, palette and
// DAC, character generator, display information) with the VESA BIOS Extension 1.2 functions
// 4F00h-4F07h, the video part of the BIOS data area and the ROM tables at C000h.
#include <algorithm>
#include <cstring>

#include "machine/bios.h"
#include "machine/machine.h"

namespace pc {

namespace {

constexpr uint16_t kOemStringOff = 0x0100;
constexpr uint16_t kModeListOff = 0x0200;
constexpr uint16_t kStaticTableOff = 0x0300;  // 16 bytes: the static functionality table
constexpr char kOemString[] = "PC SuperVGA";

uint32_t linear(uint16_t seg, uint16_t off) {
    return static_cast<uint32_t>(seg) * 16 + off;
}

// A caller's buffer of n bytes at seg:off, or null when it does not fit in memory.
uint8_t* user_buffer(Machine& m, uint16_t seg, uint16_t off, uint32_t n) {
    uint32_t a = linear(seg, off);
    if (a + n > Machine::kMemSize) return nullptr;
    return m.mem() + a;
}

void put16(uint8_t* p, uint16_t v) {
    p[0] = v & 0xFF;
    p[1] = v >> 8;
}

bool text_mode(Machine& m) {
    return !m.vga.graphics();
}
int columns(Machine& m) {
    return std::max<int>(1, m.bda16(0x4A));
}
int rows(Machine& m) {
    return m.bda8(0x84) + 1;
}
int page(Machine& m) {
    return m.bda8(0x62) & 7;
}

// ---- BIOS data area -----------------------------------------------------------------------

void set_cursor_bda(Machine& m, int pg, int row, int col) {
    m.set_bda16(0x50 + (pg & 7) * 2, static_cast<uint16_t>((row & 0xFF) << 8 | (col & 0xFF)));
    if (pg == page(m) && text_mode(m)) {
        uint32_t cell = m.bda16(0x4E) / 2 + row * columns(m) + col;
        m.vga.set_crtc(0x0E, static_cast<uint8_t>(cell >> 8));
        m.vga.set_crtc(0x0F, static_cast<uint8_t>(cell));
    }
}

void get_cursor_bda(Machine& m, int pg, int* row, int* col) {
    uint16_t v = m.bda16(0x50 + (pg & 7) * 2);
    *row = v >> 8;
    *col = v & 0xFF;
}

// The cursor shape as a program asks for it, by IBM's cursor emulation: start and end lines
// given for the CGA's 8-line cells are moved onto the current character height. Start bits
// 5-6 = 01 hide the cursor; 0040:0087h bit 0 (INT 10h 12h BL=34h) turns the emulation off.
void apply_cursor_shape(Machine& m, uint8_t start, uint8_t end) {
    if ((start & 0x60) == 0x20) {
        m.vga.set_cursor_shape(0x1E, 0x00);  // hidden: a start below the end
        return;
    }
    const int last_line = m.bda16(0x85) - 1;
    int s = start, e = end;
    const bool emulate = !(m.bda8(0x87) & 0x01) && !(start & 0xE0) && !(end & 0xE0);
    if (emulate && e < s) {
        // a wrapping cursor: from its end line down to the bottom of the cell
        if (e != 0) s = e, e = last_line;
    } else if (emulate && ((s | e) >= last_line || e != last_line - 1 || s != last_line) && e > 3) {
        if (s + 2 < e) {
            // a tall cursor: the lower half of the cell from a start below line 2, else down to
            // the bottom
            if (s > 2) s = (last_line + 1) / 2;
            e = last_line;
        } else {
            // an underline: as many lines above the bottom as it had above line 7
            s = s - e + last_line;
            e = last_line;
            if (last_line > 12) --s, --e;  // the VGA keeps the cell's last line free
        }
    }
    m.vga.set_cursor_shape(static_cast<uint8_t>(s), static_cast<uint8_t>(e));
}

// What a mode set leaves in the data area, as IBM's BIOS sets it.
struct ModeInfo {
    uint8_t mode;
    uint8_t columns;
    uint16_t page_size;         // 0040:004Ch
    uint8_t mode_ctl, cga_pal;  // 0040:0065h, 0040:0066h (the CGA's 3D8h and 3D9h)
    uint8_t char_height;        // graphics modes: the cells of their characters
    uint8_t rows;
};
constexpr ModeInfo kModes[] = {
    {0x00, 40, 0x0800, 0x2C, 0x30, 16, 25}, {0x01, 40, 0x0800, 0x28, 0x30, 16, 25},
    {0x02, 80, 0x1000, 0x2D, 0x30, 16, 25}, {0x03, 80, 0x1000, 0x29, 0x30, 16, 25},
    {0x04, 40, 0x4000, 0x2A, 0x30, 8, 25},  {0x05, 40, 0x4000, 0x2E, 0x30, 8, 25},
    {0x06, 80, 0x4000, 0x1E, 0x3F, 8, 25},  {0x07, 80, 0x1000, 0x29, 0x30, 16, 25},
    {0x0D, 40, 0x2000, 0x29, 0x30, 8, 25},  {0x0E, 80, 0x4000, 0x29, 0x30, 8, 25},
    {0x0F, 80, 0x8000, 0x29, 0x30, 14, 25}, {0x10, 80, 0x8000, 0x29, 0x30, 14, 25},
    {0x11, 80, 0xA000, 0x29, 0x3F, 16, 30}, {0x12, 80, 0xA000, 0x29, 0x30, 16, 30},
    {0x13, 40, 0xFA00, 0x09, 0x3F, 8, 25},
};

const ModeInfo* mode_info(int mode) {
    for (const ModeInfo& i : kModes)
        if (i.mode == mode) return &i;
    return nullptr;
}

// The scan lines of the next text mode set (INT 10h 12h BL=30h), kept in 0040:0089h bits 7/4.
int text_scan_lines(Machine& m) {
    uint8_t v = m.bda8(0x89);
    return (v & 0x80) ? 200 : (v & 0x10) ? 400 : 350;
}

void set_ivt(Machine& m, int n, uint16_t seg, uint16_t off) {
    put16(m.mem() + n * 4, off);
    put16(m.mem() + n * 4 + 2, seg);
}

void set_mode(Machine& m, int mode, bool clear) {
    const ModeInfo* info = mode_info(mode);
    const int lines = text_scan_lines(m);
    if (!info || !m.vga.set_standard_mode(mode, clear, lines)) return;
    const bool text = text_mode(m);
    int height = info->char_height;
    if (text) height = lines == 350 ? 14 : lines == 200 ? 8 : 16;
    m.set_bda8(0x49, static_cast<uint8_t>(mode));
    m.set_bda16(0x4A, info->columns);
    m.set_bda16(0x4C, info->page_size);
    m.set_bda16(0x4E, 0);
    for (int p = 0; p < 8; ++p) m.set_bda16(0x50 + p * 2, 0);
    m.set_bda16(0x60, 0x0607);
    m.set_bda8(0x62, 0);
    const bool mono = mode == 0x07 || mode == 0x0F;
    m.set_bda16(0x63, mono ? 0x3B4 : 0x3D4);
    m.set_bda8(0x65, info->mode_ctl);
    m.set_bda8(0x66, info->cga_pal);
    m.set_bda8(0x84, static_cast<uint8_t>(info->rows - 1));
    m.set_bda16(0x85, static_cast<uint16_t>(height));
    m.set_bda8(0x87, static_cast<uint8_t>(0x60 | (clear ? 0 : 0x80)));
    m.set_bda8(0x88, 0x09);
    m.set_bda8(0x89, static_cast<uint8_t>((m.bda8(0x89) & 0x90) | 0x01));
    m.set_bda8(0x8A, 0x0B);
    // The equipment word's initial video mode: 80x25 monochrome, 80x25 or 40x25 colour.
    const uint8_t video = mono ? 0x30 : info->columns == 40 && text ? 0x10 : 0x20;
    m.set_bda8(0x10, static_cast<uint8_t>((m.bda8(0x10) & ~0x30) | video));
    if (!text) {
        // INT 43h: the characters the BIOS draws in this graphics mode.
        set_ivt(m, 0x43, kRomSeg,
                height == 16   ? kRomFont8x16Off
                : height == 14 ? kRomFont8x14Off
                               : kRomFont8x8Off);
    }
    if (text) apply_cursor_shape(m, 0x06, 0x07);
    m.vga.set_cursor(0, 0);
    m.timing_changed();
}

// After a character generator load with recalculation.
void font_recalc_bda(Machine& m) {
    int r = m.vga.text_rows();
    m.set_bda8(0x84, static_cast<uint8_t>(r - 1));
    m.set_bda16(0x85, static_cast<uint16_t>(m.vga.char_height()));
    // The BIOS's page size after a font load has 256 bytes more than the rows need.
    m.set_bda16(0x4C, static_cast<uint16_t>(r * columns(m) * 2 + 256));
    int h = m.vga.char_height();
    m.set_bda16(0x60, static_cast<uint16_t>((h - (h > 8 ? 3 : 2)) << 8 | (h - (h > 8 ? 2 : 1))));
    m.timing_changed();
}

// ---- text and graphics character output ---------------------------------------------------

uint32_t cell_addr(Machine& m, int pg, int row, int col) {
    uint32_t page_off = pg == page(m) ? m.bda16(0x4E) : static_cast<uint32_t>(pg) * m.bda16(0x4C);
    const uint32_t base = m.vga.bios_mode() == 7 ? 0xB0000 : 0xB8000;
    return base + ((page_off + (row * columns(m) + col) * 2) & 0x7FFF);
}

// ---- pixels of the graphics modes (INT 10h 0Ch/0Dh), straight in video memory -------------

// Where pixel (x, y) lies: the byte offset in the planes and the bits it takes.
struct PixelAt {
    uint32_t offset;  // in the planes
    int plane;        // -1: all four planes (16 colours)
    int shift, bits;  // position and width of the pixel in the byte
};

bool pixel_at(Machine& m, int x, int y, PixelAt* p) {
    switch (m.vga.bios_mode()) {
        case 0x04:
        case 0x05: {
            if (x < 0 || x >= 320 || y < 0 || y >= 200) return false;
            const uint32_t o = (y & 1) * 0x2000 + (y >> 1) * 80 + x / 4;
            *p = {o & ~1u, static_cast<int>(o & 1), 6 - 2 * (x & 3), 2};
            return true;
        }
        case 0x06: {
            if (x < 0 || x >= 640 || y < 0 || y >= 200) return false;
            *p = {(y & 1) * 0x2000u + (y >> 1) * 80u + x / 8u, 0, 7 - (x & 7), 1};
            return true;
        }
        case 0x0D:
        case 0x0E:
        case 0x0F:
        case 0x10:
        case 0x11:
        case 0x12: {
            const int w = columns(m) * 8, h = rows(m) * m.bda16(0x85);
            if (x < 0 || x >= w || y < 0 || y >= h) return false;
            *p = {static_cast<uint32_t>(y * (w / 8) + x / 8), -1, 7 - (x & 7), 1};
            return true;
        }
        case 0x13:
            if (x < 0 || x >= 320 || y < 0 || y >= 200) return false;
            *p = {static_cast<uint32_t>((y * 320 + x) & ~3), (y * 320 + x) & 3, 0, 8};
            return true;
        default:
            return false;
    }
}

uint8_t get_pixel(Machine& m, int x, int y) {
    PixelAt p;
    if (!pixel_at(m, x, y, &p)) return 0;
    const uint8_t* cell = m.vga.vram() + Vga::cell_index(p.offset);
    const uint8_t mask = static_cast<uint8_t>((1 << p.bits) - 1);
    if (p.plane >= 0) return static_cast<uint8_t>((cell[p.plane] >> p.shift) & mask);
    uint8_t c = 0;
    for (int q = 0; q < 4; ++q) c = static_cast<uint8_t>(c | ((cell[q] >> p.shift) & 1) << q);
    return c;
}

// Colour bit 7 XORs the pixel with the colour, except in the 256-colour mode (where the colour
// has all eight bits).
void put_pixel(Machine& m, int x, int y, uint8_t colour) {
    PixelAt p;
    if (!pixel_at(m, x, y, &p)) return;
    uint8_t* cell = m.vga.vram() + Vga::cell_index(p.offset);
    const bool xor_it = (colour & 0x80) && p.bits < 8;
    const uint8_t mask = static_cast<uint8_t>((1 << p.bits) - 1);
    auto store = [&](uint8_t* byte, uint8_t value) {
        const uint8_t field = static_cast<uint8_t>(mask << p.shift);
        const uint8_t v = static_cast<uint8_t>((value & mask) << p.shift);
        *byte =
            xor_it ? static_cast<uint8_t>(*byte ^ v) : static_cast<uint8_t>((*byte & ~field) | v);
    };
    if (p.plane >= 0) {
        store(&cell[p.plane], colour);
    } else {
        for (int q = 0; q < 4; ++q) store(&cell[q], (colour >> q) & 1);
    }
    m.video_touched();
}

// Draws a character of the graphics font (INT 43h; 8x8, 8x14 or 8x16 by the mode's cells);
// colour bit 7 XORs it onto the screen.
void graphics_char(Machine& m, int row, int col, uint8_t ch, uint8_t colour) {
    const int height = std::clamp<int>(m.bda16(0x85), 1, 32);
    const uint32_t v = 0x43 * 4;
    const uint32_t font = linear(static_cast<uint16_t>(m.mem()[v + 2] | m.mem()[v + 3] << 8),
                                 static_cast<uint16_t>(m.mem()[v] | m.mem()[v + 1] << 8));
    if (font + 256u * height > Machine::kMemSize) return;
    const uint8_t* glyph = m.mem() + font + ch * height;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < 8; ++x) {
            const bool set = glyph[y] & (0x80 >> x);
            const int px = col * 8 + x, py = row * height + y;
            if (colour & 0x80) {
                // XOR, in the 256-colour mode with the low seven bits
                if (set && m.vga.bios_mode() == 0x13) {
                    put_pixel(m, px, py, get_pixel(m, px, py) ^ (colour & 0x7F));
                } else if (set) {
                    put_pixel(m, px, py, colour);
                }
            } else {
                put_pixel(m, px, py, set ? colour : 0);
            }
        }
    }
}

void write_chars(Machine& m, int pg, uint8_t ch, uint8_t attr, int count, bool with_attr) {
    int row, col;
    get_cursor_bda(m, pg, &row, &col);
    int cols = columns(m);
    for (int i = 0; i < count; ++i) {
        int c = col + i;
        int r = row + c / cols;
        c %= cols;
        if (r >= rows(m)) break;
        if (text_mode(m)) {
            uint32_t a = cell_addr(m, pg, r, c);
            m.vga.write(a, ch);
            if (with_attr) m.vga.write(a + 1, attr);
        } else {
            graphics_char(m, r, c, ch, attr);
        }
    }
}

// Scrolls the window (top, left)-(bottom, right) by n rows (0: clear it), up or down.
void scroll(Machine& m, int n, uint8_t fill, int top, int left, int bottom, int right, bool up) {
    int cols = columns(m), nrows = rows(m);
    bottom = std::min(bottom, nrows - 1);
    right = std::min(right, cols - 1);
    if (top > bottom || left > right) return;
    int height = bottom - top + 1;
    if (n <= 0 || n > height) n = height;
    if (text_mode(m)) {
        int pg = page(m);
        for (int i = 0; i < height; ++i) {
            int dst = up ? top + i : bottom - i;
            int src = up ? dst + n : dst - n;
            bool blank = up ? src > bottom : src < top;
            for (int c = left; c <= right; ++c) {
                uint32_t d = cell_addr(m, pg, dst, c);
                if (blank) {
                    m.vga.write(d, ' ');
                    m.vga.write(d + 1, fill);
                } else {
                    uint32_t s = cell_addr(m, pg, src, c);
                    m.vga.write(d, m.vga.read(s));
                    m.vga.write(d + 1, m.vga.read(s + 1));
                }
            }
        }
    } else if (m.vga.bios_mode() == 0x13) {
        for (int i = 0; i < height * 8; ++i) {
            int dst = up ? top * 8 + i : bottom * 8 + 7 - i;
            int src = up ? dst + n * 8 : dst - n * 8;
            bool blank = up ? src > bottom * 8 + 7 : src < top * 8;
            uint32_t d = 0xA0000 + dst * 320 + left * 8;
            uint32_t w = (right - left + 1) * 8;
            if (blank) {
                m.vga.fill(d, fill, w);
            } else {
                uint8_t line[320];
                m.vga.read_block(0xA0000 + src * 320 + left * 8, line, w);
                m.vga.write_block(d, line, w);
            }
        }
    } else {
        // The other graphics modes: pixel rows moved one by one.
        const int ch = std::max<int>(1, m.bda16(0x85));
        for (int i = 0; i < height * ch; ++i) {
            const int dst = up ? top * ch + i : bottom * ch + ch - 1 - i;
            const int src = up ? dst + n * ch : dst - n * ch;
            const bool blank = up ? src > bottom * ch + ch - 1 : src < top * ch;
            for (int x = left * 8; x < (right + 1) * 8; ++x)
                put_pixel(m, x, dst,
                          blank ? static_cast<uint8_t>(fill & 0x7F) : get_pixel(m, x, src));
        }
    }
}

void teletype(Machine& m, uint8_t ch, uint8_t colour) {
    int pg = page(m);
    int row, col;
    get_cursor_bda(m, pg, &row, &col);
    switch (ch) {
        case 0x07:
            return;
        case 0x08:
            if (col > 0) --col;
            break;
        case 0x0A:
            ++row;
            break;
        case 0x0D:
            col = 0;
            break;
        default:
            set_cursor_bda(m, pg, row, col);
            write_chars(m, pg, ch, colour, 1, !text_mode(m));
            if (++col >= columns(m)) {
                col = 0;
                ++row;
            }
            break;
    }
    if (row >= rows(m)) {
        row = rows(m) - 1;
        uint8_t fill = 0;
        if (text_mode(m)) fill = m.vga.read(cell_addr(m, pg, row, col) + 1);
        scroll(m, 1, fill, 0, 0, row, columns(m) - 1, true);
    }
    set_cursor_bda(m, pg, row, col);
}

// 13h: CX characters from ES:BP at row DH, column DL of page BH; AL bit 1: the string holds
// (character, attribute) pairs, else all in attribute BL; AL bit 0: the cursor stays after it.
// Bell, backspace, line feed and carriage return act as in teletype output.
void write_string(Machine& m, REGS* r, SREGS* s) {
    const bool with_attrs = r->h.al & 0x02, move = r->h.al & 0x01;
    const int pg = r->h.bh & 7;
    const uint32_t n = r->x.cx * (with_attrs ? 2u : 1u);
    const uint8_t* p = user_buffer(m, s->es, r->x.bp, n);
    if (!p) return;
    int save_row, save_col;
    get_cursor_bda(m, pg, &save_row, &save_col);
    const int saved_page = page(m);
    m.set_bda8(0x62, static_cast<uint8_t>(pg));
    set_cursor_bda(m, pg, r->h.dh, r->h.dl);
    for (uint32_t i = 0; i < r->x.cx; ++i) {
        const uint8_t ch = p[with_attrs ? i * 2 : i];
        const uint8_t attr = with_attrs ? p[i * 2 + 1] : r->h.bl;
        if (ch == 0x07 || ch == 0x08 || ch == 0x0A || ch == 0x0D) {
            teletype(m, ch, attr);
            continue;
        }
        int row, col;
        get_cursor_bda(m, pg, &row, &col);
        write_chars(m, pg, ch, attr, 1, true);
        if (++col >= columns(m)) {
            col = 0;
            if (++row >= rows(m)) {
                row = rows(m) - 1;
                scroll(m, 1, text_mode(m) ? attr : 0, 0, 0, row, columns(m) - 1, true);
            }
        }
        set_cursor_bda(m, pg, row, col);
    }
    m.set_bda8(0x62, static_cast<uint8_t>(saved_page));
    if (!move) set_cursor_bda(m, pg, save_row, save_col);
}

// 1Bh: the 64-byte state table at ES:DI (from the data area and the registers), with a pointer
// to the static functionality table in the ROM.
void state_information(Machine& m, REGS* r, SREGS* s) {
    uint8_t* p = user_buffer(m, s->es, r->x.di, 64);
    if (!p) return;
    std::memset(p, 0, 64);
    put16(p + 0x00, kStaticTableOff);
    put16(p + 0x02, kRomSeg);
    p[0x04] = m.bda8(0x49);
    put16(p + 0x05, m.bda16(0x4A));
    put16(p + 0x07, m.bda16(0x4C));
    put16(p + 0x09, m.bda16(0x4E));
    for (int i = 0; i < 8; ++i) put16(p + 0x0B + i * 2, m.bda16(0x50 + i * 2));
    p[0x1B] = static_cast<uint8_t>(m.bda16(0x60) & 0xFF);  // cursor end line
    p[0x1C] = static_cast<uint8_t>(m.bda16(0x60) >> 8);    // cursor start line
    p[0x1D] = m.bda8(0x62);
    put16(p + 0x1E, m.bda16(0x63));
    p[0x20] = m.bda8(0x65);
    p[0x21] = m.bda8(0x66);
    p[0x22] = static_cast<uint8_t>(m.bda8(0x84) + 1);
    put16(p + 0x23, m.bda16(0x85));
    p[0x25] = 0x08;  // display combination: VGA with a colour display
    p[0x26] = 0x00;
    const int mode = m.bda8(0x49);
    const bool mono = mode == 0x07 || mode == 0x0F;
    put16(p + 0x27, static_cast<uint16_t>(mode == 0x13                   ? 256
                                          : mode == 0x06 || mode == 0x11 ? 2
                                          : mode == 0x04 || mode == 0x05 ? 4
                                          : mono                         ? 0
                                                                         : 16));
    p[0x29] = static_cast<uint8_t>(mode <= 3 || mode == 7         ? 8
                                   : mode == 0x0D                 ? 8
                                   : mode == 0x0E                 ? 4
                                   : mode == 0x0F || mode == 0x10 ? 2
                                                                  : 1);
    const int lines = m.vga.displayed_lines();
    p[0x2A] = static_cast<uint8_t>(lines <= 200 ? 0 : lines <= 350 ? 1 : lines <= 400 ? 2 : 3);
    const uint8_t sel = m.vga.seq(3);
    p[0x2B] = static_cast<uint8_t>((sel & 3) | ((sel >> 2) & 4));  // font block, attr bit 3 = 0
    p[0x2C] = static_cast<uint8_t>(((sel >> 2) & 3) | ((sel >> 3) & 4));  // and = 1
    p[0x2D] = m.vga.blink() ? 0x20 : 0x00;  // blinking, not bright backgrounds
    p[0x31] = 0x03;                         // 256 KiB of video memory
    r->h.al = 0x1B;
}

// ---- palette, DAC and character generator -------------------------------------------------

void palette_functions(Machine& m, REGS* r, SREGS* s) {
    // The registers go through the attribute controller and DAC ports, one access each.
    static const uint8_t kAccesses[0x18] = {2, 2, 34, 2, 0, 0, 0, 2, 0, 0, 0, 0,
                                            0, 0, 0,  0, 4, 0, 0, 0, 0, 4, 0, 0};
    if (r->h.al < 0x18) m.io_cycles(kAccesses[r->h.al]);
    if (r->h.al == 0x12 || r->h.al == 0x17) m.io_cycles(1 + 3 * std::min<unsigned>(r->x.cx, 256));
    switch (r->h.al) {
        case 0x00:
            m.vga.set_attr(r->h.bl & 0x0F, r->h.bh);
            break;
        case 0x01:
            m.vga.set_attr(0x11, r->h.bh);
            break;
        case 0x02:
            if (uint8_t* p = user_buffer(m, s->es, r->x.dx, 17)) {
                for (int i = 0; i < 16; ++i) m.vga.set_attr(i, p[i]);
                m.vga.set_attr(0x11, p[16]);
            }
            break;
        case 0x03:
            m.vga.set_blink(r->h.bl != 0);
            m.set_bda8(0x65, static_cast<uint8_t>((m.bda8(0x65) & ~0x20) | (r->h.bl ? 0x20 : 0)));
            break;
        case 0x07:
            r->h.bh = m.vga.attr(r->h.bl & 0x1F);
            break;
        case 0x08:  // the overscan (border) register
            r->h.bh = m.vga.attr(0x11);
            break;
        case 0x09:  // the 16 palette registers and the overscan register
            if (uint8_t* p = user_buffer(m, s->es, r->x.dx, 17)) {
                for (int i = 0; i < 16; ++i) p[i] = m.vga.attr(i);
                p[16] = m.vga.attr(0x11);
            }
            break;
        case 0x10:
            m.vga.set_dac(r->h.bl, r->h.dh, r->h.ch, r->h.cl);
            break;
        case 0x12: {
            uint32_t n = std::min<uint32_t>(r->x.cx, 256 - (r->x.bx & 0xFF));
            if (uint8_t* p = user_buffer(m, s->es, r->x.dx, n * 3)) {
                for (uint32_t i = 0; i < n; ++i)
                    m.vga.set_dac(static_cast<uint8_t>(r->x.bx + i), p[i * 3], p[i * 3 + 1],
                                  p[i * 3 + 2]);
            }
            break;
        }
        case 0x15:
            m.vga.get_dac(r->h.bl, &r->h.dh, &r->h.ch, &r->h.cl);
            break;
        case 0x17: {
            uint32_t n = std::min<uint32_t>(r->x.cx, 256 - (r->x.bx & 0xFF));
            if (uint8_t* p = user_buffer(m, s->es, r->x.dx, n * 3)) {
                for (uint32_t i = 0; i < n; ++i)
                    m.vga.get_dac(static_cast<uint8_t>(r->x.bx + i), &p[i * 3], &p[i * 3 + 1],
                                  &p[i * 3 + 2]);
            }
            break;
        }
        default:
            break;
    }
}

// 1130h: BH 00h/01h the INT 1Fh and INT 43h vectors (the graphics characters' tables), 02h the
// 8x14 table, 03h the 8x8, 04h its upper half, 05h the 9x14 alternates, 06h the 8x16, 07h the
// 9x16 alternates.
void font_pointer(Machine& m, REGS* r, SREGS* s) {
    uint16_t seg = kRomSeg, off;
    switch (r->h.bh) {
        case 0x00:
        case 0x01: {
            const uint32_t v = (r->h.bh == 0 ? 0x1F : 0x43) * 4;
            off = static_cast<uint16_t>(m.mem()[v] | m.mem()[v + 1] << 8);
            seg = static_cast<uint16_t>(m.mem()[v + 2] | m.mem()[v + 3] << 8);
            break;
        }
        case 0x02:
            off = kRomFont8x14Off;
            break;
        case 0x03:
            off = kRomFont8x8Off;
            break;
        case 0x04:
            off = kRomFont8x8Off + 128 * 8;
            break;
        case 0x05:
            off = kRomFont9x14AltOff;
            break;
        case 0x07:
            off = kRomFont9x16AltOff;
            break;
        default:
            off = kRomFont8x16Off;
            break;
    }
    s->es = seg;
    r->x.bp = off;
    r->x.cx = m.bda16(0x85);
    r->h.dl = m.bda8(0x84);
}

void font_functions(Machine& m, REGS* r, SREGS* s) {
    uint8_t al = r->h.al;
    if (al == 0x30) return font_pointer(m, r, s);
    if (al == 0x03) {
        m.vga.out(0x3C4, 0x03);
        m.vga.out(0x3C5, r->h.bl);
        return;
    }
    bool recalc = (al & 0x10) != 0;
    switch (al & ~0x10) {
        case 0x00: {  // user font: ES:BP, CX glyphs from DX, BH bytes each, block BL
            int height = r->h.bh ? r->h.bh : 16;
            uint32_t count = std::min<uint32_t>(r->x.cx, 256);
            const uint8_t* p = user_buffer(m, s->es, r->x.bp, count * height);
            if (!p) return;
            m.vga.load_font(p, height, r->x.dx & 0xFF, static_cast<int>(count), r->h.bl & 7,
                            recalc);
            break;
        }
        case 0x01:
            m.vga.load_font(kRomFont8x14, 14, 0, 256, r->h.bl & 7, recalc);
            break;
        case 0x02:
            m.vga.load_font(kRomFont8x8, 8, 0, 256, r->h.bl & 7, recalc);
            break;
        case 0x04:
            m.vga.load_font(kRomFont8x16, 16, 0, 256, r->h.bl & 7, recalc);
            break;
        default:
            return;
    }
    if (recalc && text_mode(m)) {
        font_recalc_bda(m);
        apply_cursor_shape(m, 0x06, 0x07);
    }
}

// ---- VESA BIOS Extension ------------------------------------------------------------------

void vbe_result(REGS* r, bool ok) {
    r->x.ax = ok ? 0x004F : 0x014F;
}

void vbe_info(Machine& m, REGS* r, SREGS* s) {
    uint8_t* p = user_buffer(m, s->es, r->x.di, 256);
    if (!p) return vbe_result(r, false);
    const VesaProfile& prof = m.vga.profile();
    std::memset(p, 0, 256);
    std::memcpy(p, "VESA", 4);
    put16(p + 4, prof.version);
    put16(p + 6, kOemStringOff);
    put16(p + 8, kRomSeg);
    put16(p + 14, kModeListOff);
    put16(p + 16, kRomSeg);
    put16(p + 18, static_cast<uint16_t>(std::min<uint32_t>(prof.memory_bytes >> 16, 0xFFFF)));
    vbe_result(r, true);
}

void vbe_mode_info(Machine& m, REGS* r, SREGS* s) {
    uint16_t mode = r->x.cx & 0x1FF;
    const Vga::VesaModeInfo* info = Vga::vesa_mode_info(mode);
    uint8_t* p = user_buffer(m, s->es, r->x.di, 256);
    if (!info || !m.vga.vesa_has_mode(mode) || !p) return vbe_result(r, false);
    uint32_t pages = m.vga.vesa_pages(mode);
    std::memset(p, 0, 256);
    // supported (if it fits), extended information, colour, graphics
    put16(p + 0x00, static_cast<uint16_t>((pages ? 0x01 : 0x00) | 0x02 | 0x08 | 0x10));
    p[0x02] = 0x07;  // window A: exists, readable, writable
    p[0x03] = 0x00;  // no window B
    put16(p + 0x04, 64);
    put16(p + 0x06, 64);
    put16(p + 0x08, 0xA000);
    put16(p + 0x10, static_cast<uint16_t>(info->bytes_per_line));
    put16(p + 0x12, static_cast<uint16_t>(info->width));
    put16(p + 0x14, static_cast<uint16_t>(info->height));
    p[0x16] = 8;
    p[0x17] = 16;
    p[0x18] = 1;
    p[0x19] = static_cast<uint8_t>(info->bpp);
    p[0x1A] = 1;
    p[0x1B] = static_cast<uint8_t>(info->memory_model);
    p[0x1C] = 0;
    p[0x1D] = static_cast<uint8_t>(pages ? std::min<uint32_t>(pages - 1, 255) : 0);
    p[0x1E] = 1;
    if (info->bpp == 15) {
        p[0x1F] = 5, p[0x20] = 10;  // red
        p[0x21] = 5, p[0x22] = 5;   // green
        p[0x23] = 5, p[0x24] = 0;   // blue
        p[0x25] = 1, p[0x26] = 15;  // reserved
    }
    vbe_result(r, true);
}

// 4F04h's buffer: a header (two tag bytes, the parts saved) and the parts in the order of
// their CX bits; part 1 the BIOS data: 40:49h-66h, 40:84h-8Ah and the INT 1Fh/43h vectors.
constexpr uint32_t kStateHeader = 4;
constexpr uint32_t kBiosDataSize = 1 + 0x1E + 7 + 8;

uint32_t state_part_size(int part) {
    return part == 1 ? kBiosDataSize : Vga::vbe_part_size(part);
}

uint32_t state_size(unsigned parts) {
    uint32_t n = kStateHeader;
    for (int part = 0; part < 4; ++part)
        if (parts & (1u << part)) n += state_part_size(part);
    return n;
}

void vbe_state(Machine& m, REGS* r, SREGS* s) {
    const unsigned parts = r->x.cx & 0x0F;
    if (r->h.dl == 0x00) {
        r->x.bx = static_cast<uint16_t>((state_size(parts) + 63) / 64);
        return vbe_result(r, true);
    }
    if (r->h.dl == 0x01) {
        uint8_t* p = user_buffer(m, s->es, r->x.bx, state_size(parts));
        if (!p) return vbe_result(r, false);
        p[0] = 'V';
        p[1] = 'S';
        p[2] = static_cast<uint8_t>(parts);
        p[3] = 0;
        p += kStateHeader;
        for (int part = 0; part < 4; ++part) {
            if (!(parts & (1u << part))) continue;
            if (part == 1) {
                p[0] = 0xA1;
                std::memcpy(p + 1, m.mem() + 0x449, 0x1E);
                std::memcpy(p + 1 + 0x1E, m.mem() + 0x484, 7);
                std::memcpy(p + 1 + 0x1E + 7, m.mem() + 0x1F * 4, 4);
                std::memcpy(p + 1 + 0x1E + 7 + 4, m.mem() + 0x43 * 4, 4);
            } else {
                m.vga.vbe_save_part(part, p);
            }
            p += state_part_size(part);
        }
        return vbe_result(r, true);
    }
    if (r->h.dl != 0x02) return vbe_result(r, false);
    // Restore: the parts asked for, from where the save put them; nothing unless all of them
    // are in the buffer.
    const uint8_t* head = user_buffer(m, s->es, r->x.bx, kStateHeader);
    if (!head || head[0] != 'V' || head[1] != 'S' || (parts & ~head[2] & 0x0F)) {
        return vbe_result(r, false);
    }
    const unsigned saved = head[2] & 0x0F;
    const uint8_t* p = user_buffer(m, s->es, r->x.bx, state_size(saved));
    if (!p) return vbe_result(r, false);
    const uint8_t* at[4] = {};
    p += kStateHeader;
    for (int part = 0; part < 4; ++part) {
        if (!(saved & (1u << part))) continue;
        at[part] = p;
        p += state_part_size(part);
    }
    for (int part = 0; part < 4; ++part) {
        if (!(parts & (1u << part))) continue;
        if (part == 1 ? at[1][0] != 0xA1 : !m.vga.vbe_part_ok(part, at[part]))
            return vbe_result(r, false);
    }
    for (int part = 0; part < 4; ++part) {
        if (!(parts & (1u << part))) continue;
        if (part == 1) {
            std::memcpy(m.mem() + 0x449, at[1] + 1, 0x1E);
            std::memcpy(m.mem() + 0x484, at[1] + 1 + 0x1E, 7);
            std::memcpy(m.mem() + 0x1F * 4, at[1] + 1 + 0x1E + 7, 4);
            std::memcpy(m.mem() + 0x43 * 4, at[1] + 1 + 0x1E + 7 + 4, 4);
        } else {
            m.vga.vbe_restore_part(part, at[part]);
        }
    }
    m.timing_changed();
    vbe_result(r, true);
}

// 4F06h: the logical scan line length. Setting it in pixels and reading it came with VBE 1.1,
// setting it in bytes and the maximum with 2.0.
void vbe_scan_line(Machine& m, REGS* r) {
    const uint16_t version = m.vga.profile().version;
    const Vga::VesaModeInfo* info = Vga::vesa_mode_info(m.vga.vesa_mode());
    const uint8_t fn = r->h.bl;
    if (!m.vga.vesa_active() || !info || version < 0x0101 || fn > 3 ||
        (fn >= 2 && version < 0x0200))
        return vbe_result(r, false);
    const uint32_t bytes_per_pixel = info->bpp == 8 ? 1 : 2;
    bool ok = true;
    if (fn == 0x00) ok = m.vga.vesa_set_pitch(r->x.cx * bytes_per_pixel);
    if (fn == 0x02) ok = m.vga.vesa_set_pitch(r->x.cx);
    if (!ok) return vbe_result(r, false);
    const uint32_t pitch = fn == 0x03 ? m.vga.vesa_max_pitch() : m.vga.vesa_pitch();
    const uint32_t mem = std::min<uint32_t>(m.vga.profile().memory_bytes, m.vga.vram_size());
    r->x.bx = static_cast<uint16_t>(pitch);
    r->x.cx = static_cast<uint16_t>(pitch / bytes_per_pixel);
    if (fn != 0x03) r->x.dx = static_cast<uint16_t>(std::min<uint32_t>(mem / pitch, 0xFFFF));
    vbe_result(r, true);
}

void vbe(Machine& m, REGS* r, SREGS* s) {
    switch (r->h.al) {
        case 0x00:
            return vbe_info(m, r, s);
        case 0x01:
            return vbe_mode_info(m, r, s);
        case 0x02: {
            uint16_t mode = r->x.bx & 0x1FF;
            bool clear = !(r->x.bx & 0x8000);
            if (mode < 0x100) {
                if (!mode_info(mode)) return vbe_result(r, false);
                set_mode(m, mode, clear);
                return vbe_result(r, true);
            }
            bool ok = m.vga.vesa_set_mode(mode, clear);
            if (ok) m.timing_changed();
            return vbe_result(r, ok);
        }
        case 0x03:
            r->x.bx = static_cast<uint16_t>(m.vga.vesa_active() ? m.vga.vesa_mode() : m.bda8(0x49));
            return vbe_result(r, true);
        case 0x05:
            if (r->h.bl != 0) return vbe_result(r, false);  // only window A exists
            if (r->h.bh == 0) {
                m.vga.vesa_set_bank(r->x.dx);
            } else if (r->h.bh == 1) {
                r->x.dx = static_cast<uint16_t>(m.vga.vesa_bank());
            } else {
                return vbe_result(r, false);
            }
            return vbe_result(r, true);
        case 0x04:
            return vbe_state(m, r, s);
        case 0x06:
            return vbe_scan_line(m, r);
        case 0x07:
            if (!m.vga.vesa_active()) return vbe_result(r, false);
            if (r->h.bl == 0x00 || r->h.bl == 0x80) {
                m.vga.vesa_set_display_start(r->x.cx, r->x.dx);
            } else if (r->h.bl == 0x01) {
                uint32_t x, y;
                m.vga.vesa_get_display_start(&x, &y);
                r->h.bh = 0;
                r->x.cx = static_cast<uint16_t>(x);
                r->x.dx = static_cast<uint16_t>(y);
            } else {
                return vbe_result(r, false);
            }
            return vbe_result(r, true);
        default:
            return vbe_result(r, false);
    }
}

}  // namespace

void bios_video_init(Machine& m) {
    uint8_t* rom = m.mem() + linear(kRomSeg, 0);
    std::memcpy(rom + kRomFont8x8Off, kRomFont8x8, sizeof kRomFont8x8);
    std::memcpy(rom + kRomFont8x16Off, kRomFont8x16, sizeof kRomFont8x16);
    std::memcpy(rom + kRomFont8x14Off, kRomFont8x14, sizeof kRomFont8x14);
    std::memcpy(rom + kRomFont9x14AltOff, kRomFont9x14Alt, kRomFont9x14AltSize);
    std::memcpy(rom + kRomFont9x16AltOff, kRomFont9x16Alt, kRomFont9x16AltSize);
    // INT 1Fh: the graphics characters 80h-FFh; INT 43h: the 8x8 characters 00h-7Fh (and on).
    auto set_ivt = [&](int n, uint16_t off) {
        put16(m.mem() + n * 4, off);
        put16(m.mem() + n * 4 + 2, kRomSeg);
    };
    set_ivt(0x1F, kRomFont8x8Off + 128 * 8);
    set_ivt(0x43, kRomFont8x8Off);
    std::memcpy(rom + kOemStringOff, kOemString, sizeof kOemString);
    // The static functionality table of 1Bh: modes 00h-07h, 0Dh-13h; 200, 350 and 400 scan
    // lines; 8 font blocks, 2 at once; and what the BIOS offers besides.
    static const uint8_t kStatic[16] = {0xFF, 0xE0, 0x0F, 0,    0,    0,    0,    0x07,
                                        0x02, 0x08, 0xFF, 0x0E, 0x00, 0x00, 0x00, 0x00};
    std::memcpy(rom + kStaticTableOff, kStatic, sizeof kStatic);
    uint8_t* list = rom + kModeListOff;
    for (const Vga::VesaModeInfo& mi : Vga::vesa_modes()) {
        if (!m.vga.vesa_has_mode(mi.number)) continue;
        put16(list, mi.number);
        list += 2;
    }
    put16(list, 0xFFFF);
    m.set_bda8(0x89, 0x11);  // VGA active, 400 scan lines for the text modes
    set_mode(m, 3, true);
}

void bios_int10(Machine& m, REGS* r, SREGS* s) {
    switch (r->h.ah) {
        case 0x00:
            set_mode(m, r->h.al & 0x7F, !(r->h.al & 0x80));
            break;
        case 0x01:
            m.set_bda16(0x60, r->x.cx);
            if (text_mode(m)) apply_cursor_shape(m, r->h.ch, r->h.cl);
            break;
        case 0x02:
            set_cursor_bda(m, r->h.bh, r->h.dh, r->h.dl);
            break;
        case 0x03: {
            int row, col;
            get_cursor_bda(m, r->h.bh, &row, &col);
            r->h.dh = static_cast<uint8_t>(row);
            r->h.dl = static_cast<uint8_t>(col);
            r->x.cx = m.bda16(0x60);
            break;
        }
        case 0x05:
            if (text_mode(m) && r->h.al < 8) {
                m.set_bda8(0x62, r->h.al);
                m.set_bda16(0x4E, static_cast<uint16_t>(r->h.al * m.bda16(0x4C)));
                m.vga.set_start_address(static_cast<uint16_t>(m.bda16(0x4E) / 2));
                int row, col;
                get_cursor_bda(m, r->h.al, &row, &col);
                set_cursor_bda(m, r->h.al, row, col);
            }
            break;
        case 0x06:
        case 0x07:
            scroll(m, r->h.al, r->h.bh, r->h.ch, r->h.cl, r->h.dh, r->h.dl, r->h.ah == 0x06);
            break;
        case 0x08: {
            if (!text_mode(m)) {
                r->x.ax = 0;
                break;
            }
            int row, col;
            get_cursor_bda(m, r->h.bh, &row, &col);
            uint32_t a = cell_addr(m, r->h.bh & 7, row, col);
            r->h.al = m.vga.read(a);
            r->h.ah = m.vga.read(a + 1);
            break;
        }
        case 0x09:
        case 0x0A:
            write_chars(m, r->h.bh & 7, r->h.al, r->h.bl, r->x.cx,
                        r->h.ah == 0x09 || !text_mode(m));
            break;
        case 0x0C:
            if (!text_mode(m)) put_pixel(m, r->x.cx, r->x.dx, r->h.al);
            break;
        case 0x0D:
            r->h.al = text_mode(m) ? 0 : get_pixel(m, r->x.cx, r->x.dx);
            break;
        case 0x0E:
            teletype(m, r->h.al, r->h.bl);
            break;
        case 0x13:
            write_string(m, r, s);
            break;
        case 0x1B:
            if (r->x.bx == 0) state_information(m, r, s);
            break;
        case 0x0F:
            r->h.al = static_cast<uint8_t>(m.bda8(0x49) | (m.bda8(0x87) & 0x80));
            r->h.ah = static_cast<uint8_t>(columns(m));
            r->h.bh = static_cast<uint8_t>(page(m));
            break;
        case 0x10:
            palette_functions(m, r, s);
            break;
        case 0x11:
            font_functions(m, r, s);
            break;
        case 0x12:
            if (r->h.bl == 0x10) {  // EGA/VGA information: colour, 256 KiB
                r->h.bh = 0;
                r->h.bl = 3;
                r->x.cx = 0x0009;
            } else if (r->h.bl == 0x34 && r->h.al <= 1) {
                // Cursor emulation on (AL 0) or off (AL 1).
                m.set_bda8(0x87, static_cast<uint8_t>((m.bda8(0x87) & ~0x01) | r->h.al));
                r->h.al = 0x12;
            } else if (r->h.bl == 0x30 && r->h.al <= 2) {
                // The scan lines of the next text mode set: 200, 350 or 400.
                static const uint8_t kBits[3] = {0x80, 0x00, 0x10};
                m.set_bda8(0x89, static_cast<uint8_t>((m.bda8(0x89) & ~0x90) | kBits[r->h.al]));
                r->h.al = 0x12;
            }
            break;
        case 0x1A:
            if (r->h.al == 0x00) {  // display combination: VGA with colour display
                r->h.al = 0x1A;
                r->h.bl = 0x08;
                r->h.bh = 0x00;
            }
            break;
        case 0x4F:
            if (m.vga.profile().present) vbe(m, r, s);
            break;
        default:
            break;
    }
}

}  // namespace pc
