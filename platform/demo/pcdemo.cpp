// PCDEMO: a small program of the virtual PC for what a test cannot judge -- how the modes look
// when scaled into the window and how the keyboard feels.
//
// Text mode 3 shows a title box, the code page 437 table in colours and a line that echoes
// every key as it arrives (scan code and character of INT 16h). Keys: 0 80x25 text, 1 80x50
// text, 2 mode 13h with a colour gradient and a blue border, 3 VESA 640x480 in 256 colours, Esc
// quits. In a graphics mode any other key goes back to the text screen.
#include <pc/pc.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int kCols = 80;

int g_rows = 25;
char g_keys[kCols + 1] = "";  // the echo line after "keys:"
unsigned g_key_count = 0;

void set_mode(uint8_t mode) {
    REGS r{};
    r.h.ah = 0x00;
    r.h.al = mode;
    int86(0x10, &r, &r);
}

void set_text(bool fifty) {
    set_mode(3);
    if (fifty) {
        REGS r{};
        r.x.ax = 0x1112;  // load the 8x8 ROM font: 50 rows
        r.h.bl = 0;
        int86(0x10, &r, &r);
    }
    g_rows = peekb(0x40, 0x84) + 1;
    if (g_rows < 25 || g_rows > 60) g_rows = 25;
    _setcursortype(_NOCURSOR);
}

// The text screen is composed in a cell buffer and copied to B800h in one block.
struct TextScreen {
    std::vector<uint8_t> cells;
    explicit TextScreen(int rows) : cells(static_cast<size_t>(rows) * kCols * 2) {
        for (size_t i = 0; i < cells.size(); i += 2) {
            cells[i] = ' ';
            cells[i + 1] = 0x07;
        }
    }
    void put(int x, int y, uint8_t ch, uint8_t attr) {
        if (x < 0 || x >= kCols || y < 0 || y >= g_rows) return;
        size_t o = (static_cast<size_t>(y) * kCols + x) * 2;
        cells[o] = ch;
        cells[o + 1] = attr;
    }
    void text(int x, int y, const char* s, uint8_t attr) {
        for (; *s; ++s, ++x) put(x, y, static_cast<uint8_t>(*s), attr);
    }
};

void draw_text_screen() {
    TextScreen s(g_rows);
    // Title box, double lines.
    const uint8_t box = 0x1F;
    const int bx = 2, bw = 76;
    s.put(bx, 0, 0xC9, box);
    s.put(bx + bw - 1, 0, 0xBB, box);
    s.put(bx, 2, 0xC8, box);
    s.put(bx + bw - 1, 2, 0xBC, box);
    for (int x = bx + 1; x < bx + bw - 1; ++x) {
        s.put(x, 0, 0xCD, box);
        s.put(x, 2, 0xCD, box);
        s.put(x, 1, ' ', box);
    }
    s.put(bx, 1, 0xBA, box);
    s.put(bx + bw - 1, 1, 0xBA, box);
    char title[80];
    std::snprintf(title, sizeof title, "PCDEMO - the virtual PC, %d x %d text", kCols, g_rows);
    s.text(bx + (bw - static_cast<int>(std::strlen(title))) / 2, 1, title, 0x1E);

    // Code page 437: row r holds characters r*16 .. r*16+15; the foreground runs through the
    // sixteen colours, the background through the eight.
    s.text(4, 4, "   0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F", 0x0B);
    for (int r = 0; r < 16; ++r) {
        const char hex[] = "0123456789ABCDEF";
        s.put(4, 5 + r, static_cast<uint8_t>(hex[r]), 0x0B);
        for (int c = 0; c < 16; ++c) {
            uint8_t fg = static_cast<uint8_t>(c);
            uint8_t bg = static_cast<uint8_t>(r & 7);
            if (fg == bg) fg ^= 0x08;
            uint8_t attr = static_cast<uint8_t>(bg << 4 | fg);
            s.put(6 + c * 3, 5 + r, ' ', attr);
            s.put(7 + c * 3, 5 + r, static_cast<uint8_t>(r * 16 + c), attr);
            s.put(8 + c * 3, 5 + r, ' ', attr);
        }
    }

    const char* help[] = {"0   80 x 25 text",   "1   80 x 50 text", "2   mode 13h gradient",
                          "3   VESA 640x480x8", "Esc quit",         nullptr};
    s.text(58, 5, "Keys", 0x0F);
    for (int i = 0; help[i]; ++i) s.text(58, 7 + i, help[i], 0x07);
    s.text(58, 14, "Echo: scan:char", 0x08);
    s.text(58, 15, "of INT 16h", 0x08);

    int ky = g_rows - 3;
    s.text(2, ky, "keys:", 0x0E);
    s.text(8, ky, g_keys, 0x0F);
    char count[40];
    std::snprintf(count, sizeof count, "%u keys", g_key_count);
    s.text(2, g_rows - 1, count, 0x08);
    vmemcpy(0xB800, 0, s.cells.data(), static_cast<unsigned>(s.cells.size()));
}

void echo_key(int key) {
    char item[8];
    std::snprintf(item, sizeof item, " %02X:%02X", (key >> 8) & 0xFF, key & 0xFF);
    size_t len = std::strlen(g_keys), add = std::strlen(item);
    const size_t room = kCols - 10;
    if (len + add > room) {
        size_t drop = len + add - room;
        std::memmove(g_keys, g_keys + drop, len - drop + 1);
        len -= drop;
    }
    std::memcpy(g_keys + len, item, add + 1);
    ++g_key_count;
}

// DAC entries as 6-bit values.
void set_dac(int first, const uint8_t* rgb, int count) {
    outp(0x3C8, static_cast<uint8_t>(first));
    for (int i = 0; i < count * 3; ++i) outp(0x3C9, rgb[i]);
}

void show_mode13() {
    set_mode(0x13);
    // Four ramps of 64: red, green, blue, grey.
    uint8_t pal[256 * 3];
    for (int i = 0; i < 256; ++i) {
        int band = i / 64, v = i % 64;
        pal[i * 3 + 0] = static_cast<uint8_t>(band == 0 || band == 3 ? v : 0);
        pal[i * 3 + 1] = static_cast<uint8_t>(band == 1 || band == 3 ? v : 0);
        pal[i * 3 + 2] = static_cast<uint8_t>(band == 2 || band == 3 ? v : 0);
    }
    set_dac(0, pal, 256);
    // The border in a mid blue of the ramps: where the window has room around the picture.
    REGS r{};
    r.x.ax = 0x1001;
    r.h.bh = 128 + 40;
    int86(0x10, &r, &r);
    std::vector<uint8_t> pic(320 * 200);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            uint8_t c = static_cast<uint8_t>((y / 50) * 64 + x * 64 / 320);
            // A one-pixel checker square and a white frame show the scaling's sharpness.
            if (x >= 272 && x < 304 && y >= 8 && y < 40) c = ((x + y) & 1) ? 255 : 192;
            if (x == 0 || y == 0 || x == 319 || y == 199) c = 255;
            pic[static_cast<size_t>(y) * 320 + x] = c;
        }
    }
    vmemcpy(0xA000, 0, pic.data(), static_cast<unsigned>(pic.size()));
}

// Returns false (with text mode set again) when the card has no such mode.
bool show_vesa() {
    void* buf = farmalloc(256);
    if (!buf) return false;
    REGS r{};
    SREGS sr{};
    r.x.ax = 0x4F01;
    r.x.cx = 0x101;
    sr.es = FP_SEG(buf);
    r.x.di = FP_OFF(buf);
    int86x(0x10, &r, &r, &sr);
    const uint8_t* info = static_cast<const uint8_t*>(buf);
    auto word = [&](int o) { return static_cast<unsigned>(info[o] | info[o + 1] << 8); };
    bool ok = r.x.ax == 0x004F && (word(0) & 1);
    unsigned gran_kib = word(4), win_kib = word(6), win_seg = word(8), pitch = word(0x10);
    farfree(buf);
    if (!ok || gran_kib == 0 || win_kib == 0 || pitch < 640) return false;

    r = REGS{};
    r.x.ax = 0x4F02;
    r.x.bx = 0x101;
    int86(0x10, &r, &r);
    if (r.x.ax != 0x004F) return false;

    // Palette: a 6x6x6 colour cube, then a grey ramp.
    uint8_t pal[256 * 3] = {};
    for (int i = 0; i < 216; ++i) {
        pal[i * 3 + 0] = static_cast<uint8_t>(i / 36 * 63 / 5);
        pal[i * 3 + 1] = static_cast<uint8_t>(i / 6 % 6 * 63 / 5);
        pal[i * 3 + 2] = static_cast<uint8_t>(i % 6 * 63 / 5);
    }
    for (int i = 216; i < 256; ++i)
        pal[i * 3 + 0] = pal[i * 3 + 1] = pal[i * 3 + 2] =
            static_cast<uint8_t>((i - 216) * 63 / 39);
    set_dac(0, pal, 256);

    const int w = 640, h = 480;
    std::vector<uint8_t> pic(static_cast<size_t>(pitch) * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t c;
            if (y < 160) {
                c = static_cast<uint8_t>((x / 80) * 31 % 216);  // colour bars
            } else if (y < 320) {
                c = static_cast<uint8_t>(216 + x * 40 / w);  // grey ramp
            } else {
                c = static_cast<uint8_t>(((x / 40 + y / 40) & 1) ? 215 : 0);  // checkerboard
            }
            if (x % 64 == 0 || y % 64 == 0) c = 215;  // grid
            if (x >= 560 && x < 624 && y >= 16 && y < 80) c = ((x + y) & 1) ? 215 : 0;
            if (x == 0 || y == 0 || x == w - 1 || y == h - 1) c = 180;  // red frame
            pic[static_cast<size_t>(y) * pitch + x] = c;
        }
    }
    // Through the bank window, in pieces that never cross a window's end.
    const uint32_t gran = gran_kib * 1024u, win = win_kib * 1024u;
    uint32_t pos = 0, total = static_cast<uint32_t>(pic.size());
    while (pos < total) {
        uint32_t bank = pos / gran, in_win = pos % gran;
        r = REGS{};
        r.x.ax = 0x4F05;
        r.x.bx = 0;
        r.x.dx = static_cast<uint16_t>(bank);
        int86(0x10, &r, &r);
        uint32_t n = std::min<uint32_t>({win - in_win, total - pos, 0x8000u});
        vmemcpy(static_cast<uint16_t>(win_seg), static_cast<uint16_t>(in_win), &pic[pos], n);
        pos += n;
    }
    return true;
}

int prog_main(int, char**) {
    bool fifty = false;
    set_text(fifty);
    draw_text_screen();
    bool graphics = false;
    for (;;) {
        int key = bioskey(0);
        int ch = key & 0xFF;
        echo_key(key);
        if (ch == 27) break;
        if (ch == '2') {
            show_mode13();
            graphics = true;
            continue;
        }
        if (ch == '3') {
            if (show_vesa()) {
                graphics = true;
                continue;
            }
            set_text(fifty);
            graphics = false;
            std::strcpy(g_keys, " no VESA 640x480x8 mode");
            draw_text_screen();
            continue;
        }
        bool mode_key = ch == '0' || ch == '1';
        if (mode_key) fifty = ch == '1';
        if (mode_key || graphics) {
            set_text(fifty);
            graphics = false;
        }
        draw_text_screen();
    }
    set_mode(3);
    dos_printf("PCDEMO: %u keys\n", g_key_count);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return pc_run(argc, argv, prog_main, {"PCDEMO", 64});
}
