/*
 * Gives the intro its access to the VGA screen: the video mode and palette go through BIOS
 * interrupt 10h, while pictures are plain memory copied row by row. The window routines keep a
 * 16-bit offset that starts at y * 320 + x and grows by 320 a row, so it wraps at 64K as an offset
 * within a segment does.
 */
#include "screen.h"

#include <algorithm>
#include <cstring>

#include "pc/pc.h"

namespace pyre2 {

uint8_t* screenmem() {
    return static_cast<uint8_t*>(MK_FP(0xA000, 0));
}

void cls(uint8_t* screen) {
    std::memset(screen, 0, SCREEN_BYTES);
}

void setgmode(int mode) {
    REGS r{};
    r.h.ah = 0x00;
    r.h.al = static_cast<uint8_t>(mode & 0xFF);
    int86(0x10, &r, &r);
}

void setpalette(const int8_t* regs) {
    // The BIOS reads the table from machine memory (ES:DX); a palette that lies elsewhere is
    // passed through a block of the far heap.
    uint8_t* bounce = nullptr;
    const void* table = regs;
    if (FP_SEG(regs) == 0) {
        bounce = static_cast<uint8_t*>(farmalloc(768));
        if (!bounce) {
            // No room left beside the off-screen picture: load the DAC through its ports.
            outp(0x3C8, 0);
            // The DAC moves to the next register after three writes, so one index serves the whole
            // table. The mask keeps the 6 bits a component has.
            for (int i = 0; i < 768; i++) outp(0x3C9, static_cast<uint8_t>(regs[i]) & 0x3F);
            return;
        }
        std::memcpy(bounce, regs, 768);
        table = bounce;
    }
    REGS r{};
    SREGS s{};
    r.x.ax = 0x1012;
    r.x.bx = 0;
    r.x.cx = 256;
    r.x.dx = FP_OFF(table);
    s.es = FP_SEG(table);
    int86x(0x10, &r, &r, &s);
    // The block has to live until the interrupt returns, because the BIOS reads the table during
    // the call.
    if (bounce) farfree(bounce);
}

void putwindow(int xpos, int ypos, int xsize, int ysize, uint16_t buf_off, uint16_t buf_seg) {
    const uint8_t* src = static_cast<const uint8_t*>(MK_FP(buf_seg, buf_off));
    uint8_t* dst = screenmem();
    if (!src || !dst) return;
    unsigned bytes = unsigned(xsize / 2) * 2;
    uint16_t ofs = uint16_t(ypos * SCREEN_WIDTH + xpos);
    for (int r = 0; r < ysize; r++, ofs = uint16_t(ofs + SCREEN_WIDTH))
        std::memmove(dst + ofs, src + ofs, bytes);
}

void clrwin(int x1, int y1, int w, int h, uint16_t scr_off, uint16_t scr_seg) {
    uint8_t* dst = static_cast<uint8_t*>(MK_FP(scr_seg, scr_off));
    if (!dst) return;
    unsigned bytes = unsigned(w / 2) * 2;
    uint16_t ofs = uint16_t(y1 * SCREEN_WIDTH + x1);
    for (int r = 0; r < h; r++, ofs = uint16_t(ofs + SCREEN_WIDTH))
        std::memset(dst + ofs, 0, bytes);
}

void blitscreen(const uint8_t* buffer) {
    std::memcpy(screenmem(), buffer, SCREEN_BYTES);
}

void putimage(int x1, int y1, int xdim, int ydim, const uint8_t* sbuf, uint8_t* dbuf) {
    if (xdim == 0 || ydim == 0) return;
    uint16_t ofs = uint16_t(y1 * SCREEN_WIDTH + x1);
    for (int r = 0; r < ydim; r++, ofs = uint16_t(ofs + SCREEN_WIDTH), sbuf += xdim)
        std::memcpy(dbuf + ofs, sbuf, unsigned(xdim));
}

void transput(int x1, int y1, int x2, int y2, const uint8_t* sbuffer, uint8_t* dbuffer) {
    int w = x2 - x1 + 1, h = y2 - y1 + 1;
    uint16_t ofs = uint16_t(y1 * SCREEN_WIDTH + x1);
    for (int r = 0; r < h; r++, ofs = uint16_t(ofs + SCREEN_WIDTH)) {
        for (int c = 0; c < w; c++) {
            // The source advances on transparent pixels too, which keeps it in step with the
            // destination column.
            uint8_t v = *sbuffer++;
            if (v) dbuffer[uint16_t(ofs + c)] = v;
        }
    }
}

unsigned ctransput(const uint8_t* sbuffer, uint8_t* dbuffer) {
    unsigned covered = 0, pos = 0, read = 0;
    while (covered < SCREEN_BYTES) {
        uint8_t b = sbuffer[read];
        // A byte of 128 or more skips that many pixels less 128 and takes up two bytes, the second
        // unused here; a smaller one is followed by that many pixels to copy. The bytes 130, 0, 3,
        // 7, 7, 7 skip two pixels, set the next three to 7 and add 6 to read.
        if (b >= 128) {
            covered += b - 128u;
            pos += b - 128u;
            read += 2;
        } else {
            // A copy record may pass the end of the picture; what lies beyond is not stored.
            unsigned n = b;
            // At pos 63990 a record of 20 stores 10 pixels, yet read still moves on by 21, so the
            // returned length counts the whole record.
            unsigned fit = pos < SCREEN_BYTES ? std::min(n, SCREEN_BYTES - pos) : 0;
            std::memcpy(dbuffer + pos, sbuffer + read + 1, fit);
            pos += n;
            covered += n;
            read += 1 + n;
        }
    }
    return read;
}

}  // namespace pyre2
