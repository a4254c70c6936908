// conio-style console output and DOS standard output/error, both on the text screen through the
// video BIOS (cursor in the BIOS data area, teletype rules for DOS output).
#include <cstdio>
#include <string>

#include "machine/bios.h"
#include "machine/machine.h"
#include "pc/pc.h"

using pc::M;
using pc::Machine;

namespace {

// The reference points into the current machine's video state, so the colour functions below
// change the attribute by assigning through it.
uint8_t& text_attr() {
    return M().vga.conio_attr;
}

// Registers without a parameter go in as zero, and callers that pass a colour leave BH, the page
// number of the write call, at 0.
void bios(uint8_t ah, uint8_t al, uint16_t bx, uint16_t cx, uint16_t dx) {
    REGS r{};
    r.h.ah = ah;
    r.h.al = al;
    r.x.bx = bx;
    r.x.cx = cx;
    r.x.dx = dx;
    int86(0x10, &r, &r);
}

int cols() {
    // A zero column count falls back to 80, so the cols() - 1 used for window corners cannot wrap
    // below zero.
    return M().bda16(0x4A) ? M().bda16(0x4A) : 80;
}
int rows() {
    // The BIOS data area holds the number of the last row, not a count: 24 stands for 25 rows.
    return M().bda8(0x84) + 1;
}
int cur_col() {
    return M().bda8(0x50);
}
int cur_row() {
    return M().bda8(0x51);
}
void set_cursor(int row, int col) {
    // DH takes the row and DL the column, both from 0: row 2, column 5 is sent as 0x0205.
    bios(0x02, 0, 0, 0, static_cast<uint16_t>(row << 8 | col));
}

void scroll_up_one(uint8_t attr) {
    // AL = 1 scrolls by one line, BH colours the blank line that appears, and CX = 0 with DX at
    // the bottom right corner makes the window the whole screen.
    bios(0x06, 1, static_cast<uint16_t>(attr << 8), 0,
         static_cast<uint16_t>((rows() - 1) << 8 | (cols() - 1)));
}

// conio's output: control characters act on the cursor, the rest is written with the attribute.
void conio_put(char ch) {
    uint8_t c = static_cast<uint8_t>(ch);
    int row = cur_row(), col = cur_col();
    switch (c) {
        case '\r':
            col = 0;
            break;
        case '\n':
            row++;
            break;
        case '\b':
            if (col > 0) col--;
            break;
        case 7:
            return;
        default:
            // Function 09h writes the cell but leaves the cursor alone, so the column is advanced
            // here and the cursor is set once at the end.
            bios(0x09, c, text_attr(), 1, 0);
            col++;
            if (col >= cols()) {
                col = 0;
                row++;
            }
            break;
    }
    // A line feed or a wrap can leave row one past the bottom. On 25 rows, row 25 scrolls the
    // screen and becomes row 24 before the cursor is placed.
    if (row >= rows()) {
        scroll_up_one(text_attr());
        row = rows() - 1;
    }
    set_cursor(row, col);
}

// DOS output: the BIOS teletype, with the C runtime's LF -> CR LF.
void tty_put(char ch) {
    if (ch == '\n') bios(0x0E, '\r', 0, 0, 0);
    bios(0x0E, static_cast<uint8_t>(ch), 0, 0, 0);
}

std::string format(const char* fmt, va_list ap) {
    va_list copy;
    // vsnprintf uses up the list it is given, so the first try works on a copy and ap stays fresh
    // for the second pass.
    va_copy(copy, ap);
    char small[512];
    int n = std::vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    if (n < 0) return "";
    // n leaves out the terminator: 511 characters still fit the buffer, 512 go to the second pass.
    if (static_cast<size_t>(n) < sizeof small) return std::string(small, n);
    std::string s(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(s.data(), s.size(), fmt, ap);
    s.resize(static_cast<size_t>(n));
    return s;
}

}  // namespace

int putch(int c) {
    conio_put(static_cast<char>(c));
    return c & 0xFF;
}

int cputs(const char* s) {
    for (; *s; s++) conio_put(*s);
    return 0;
}

int cprintf(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string s = format(fmt, ap);
    va_end(ap);
    for (char c : s) conio_put(c);
    return static_cast<int>(s.size());
}

void gotoxy(int x, int y) {
    // Coordinates count from 1, and a position outside the screen leaves the cursor where it is.
    if (x < 1 || y < 1 || x > cols() || y > rows()) return;
    set_cursor(y - 1, x - 1);
}

int wherex() {
    return cur_col() + 1;
}
int wherey() {
    return cur_row() + 1;
}

void clrscr() {
    // AL = 0 blanks the whole window instead of scrolling it.
    bios(0x06, 0, static_cast<uint16_t>(text_attr() << 8), 0,
         static_cast<uint16_t>((rows() - 1) << 8 | (cols() - 1)));
    set_cursor(0, 0);
}

void clreol() {
    int n = cols() - cur_col();
    if (n > 0) bios(0x09, ' ', text_attr(), static_cast<uint16_t>(n), 0);
}

void textattr(int attr) {
    text_attr() = static_cast<uint8_t>(attr);
}
void textcolor(int color) {
    // Background bits 4-6 stay, while the foreground and blink bit 7 come from color: 0x1F with
    // colour 4 becomes 0x14.
    text_attr() = static_cast<uint8_t>((text_attr() & 0x70) | (color & 0x8F));
}
void textbackground(int color) {
    text_attr() = static_cast<uint8_t>((text_attr() & 0x8F) | ((color & 7) << 4));
}

void _setcursortype(int type) {
    int h = M().bda8(0x85) ? M().bda8(0x85) : 16;
    uint16_t shape;
    switch (type) {
        case _NOCURSOR:
            shape = 0x2000;
            break;
        case _SOLIDCURSOR:
            shape = static_cast<uint16_t>(h - 1);
            break;
        default:
            shape = static_cast<uint16_t>((h - 3) << 8 | (h - 2));
            break;
    }
    bios(0x01, 0, 0, shape, 0);
}

int dos_vprintf(const char* fmt, va_list ap) {
    std::string s = format(fmt, ap);
    for (char c : s) tty_put(c);
    return static_cast<int>(s.size());
}

int dos_printf(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = dos_vprintf(fmt, ap);
    va_end(ap);
    return n;
}

int dos_puts(const char* s) {
    for (; *s; s++) tty_put(*s);
    tty_put('\n');
    return 0;
}

int dos_eprintf(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string s = format(fmt, ap);
    va_end(ap);
    for (char c : s) tty_put(c);
    // The text also goes to the host's standard error, with its line feeds unchanged, and is
    // flushed at once.
    std::fwrite(s.data(), 1, s.size(), stderr);
    std::fflush(stderr);
    return static_cast<int>(s.size());
}
