#include "svga.h"

#include <pc/pc.h>

#include <cstring>

namespace ormview {

// One entry more than kMaxModes, so a full list still has room for the closing -1. It starts out
// as an empty list.
int modeList[129] = {-1};

namespace {

constexpr int kMaxModes = 128;
constexpr uint16_t kVbeOk = 0x004F;

// The current mode as the pixel writers need it.
long bytes_per_line = 0;
int bytes_per_pixel = 1;
long page_size = 0;
long granularity = 65536;  // bytes per bank step
long page_base = 0;
// The bank last selected through set_bank; -1 matches no real bank and so forces the next
// selection.
long current_bank = -1;

// The block in conventional memory the VBE fills: a static buffer of the program's image, so
// that it never competes with the picture buffers for the far heap.
struct VbeBlock {
    uint8_t* p = static_cast<uint8_t*>(dos_static_alloc(&kMaxModes, 512));
};

// The granularity of the last mode asked about, in KiB.
long last_granularity_kib = 64;

// Passes the block to the BIOS in ES:DI. The call counts as successful only when AX comes back as
// 0x004F: AL 4F says the function exists, AH 0 that it worked.
int vbe_call(uint16_t function, uint16_t cx, uint8_t* block) {
    REGS r{};
    SREGS s{};
    r.x.ax = function;
    r.x.cx = cx;
    s.es = FP_SEG(block);
    r.x.di = FP_OFF(block);
    int86x(0x10, &r, &r, &s);
    return r.x.ax == kVbeOk;
}

// VBE blocks are little-endian: the bytes 02 01 give 0x0102.
uint16_t word_at(const uint8_t* p, int off) {
    return static_cast<uint16_t>(p[off] | (p[off + 1] << 8));
}

// Skips the BIOS call when the bank is already selected, which matters because the pixel writers
// come here for each pixel.
void set_bank(long bank) {
    if (bank == current_bank) return;
    REGS r{};
    r.x.ax = 0x4F05;
    r.x.bx = 0;
    r.x.dx = static_cast<uint16_t>(bank);
    int86(0x10, &r, &r);
    current_bank = bank;
}

// With 640 bytes per line, 64 KiB steps and page 0, pixel (256, 102) of an 8-bit mode lies at 102
// * 640 + 256 = 65536, which is bank 1, offset 0. With 4 KiB steps the same address is bank 16,
// offset 0.
void pixel_address(int x, int y, long* bank, uint16_t* off) {
    long addr = page_base + y * bytes_per_line + static_cast<long>(x) * bytes_per_pixel;
    if (granularity == 65536) {  // the usual window: no division in the pixel writer
        *bank = addr >> 16;
        *off = static_cast<uint16_t>(addr & 0xFFFF);
        return;
    }
    *bank = addr / granularity;
    *off = static_cast<uint16_t>(addr % granularity);
}

void put_pixel8(int x, int y, long color) {
    long bank;
    uint16_t off;
    pixel_address(x, y, &bank, &off);
    set_bank(bank);
    pokeb(0xA000, off, static_cast<uint8_t>(color));
}

void put_pixel16(int x, int y, long color) {
    long bank;
    uint16_t off;
    pixel_address(x, y, &bank, &off);
    set_bank(bank);
    poke(0xA000, off, static_cast<uint16_t>(color));
}

}  // namespace

int initSuperVGA() {
    modeList[0] = -1;
    VbeBlock holder;
    uint8_t* info = holder.p;
    if (info == nullptr) return 0;
    // Cleared first so that a signature left in the memory cannot pass for an answer.
    std::memset(info, 0, 512);
    if (!vbe_call(0x4F00, 0, info) || std::memcmp(info, "VESA", 4) != 0) return 0;
    const uint16_t version = word_at(info, 4);
    // The mode list is a far pointer, stored offset first, and may lie outside the block; hence
    // peek instead of word_at.
    const uint16_t list_off = word_at(info, 0x0E);
    const uint16_t list_seg = word_at(info, 0x10);
    int n = 0;
    for (uint16_t i = 0; n < kMaxModes; ++i) {
        const uint16_t m = peek(list_seg, static_cast<uint16_t>(list_off + 2 * i));
        if (m == 0xFFFF) break;
        modeList[n++] = m;
    }
    modeList[n] = -1;
    return version;
}

// The outputs are written only after all checks have passed; on a return of 0 they keep their old
// values.
int getSuperVGAModeInfo(int mode, int* xres, int* yres, int* bytesperline, int* bitsperpixel,
                        int* memmodel, int* maxpage, long* pagesize) {
    VbeBlock holder;
    uint8_t* block = holder.p;
    if (block == nullptr) return 0;
    std::memset(block, 0, 256);
    if (!vbe_call(0x4F01, static_cast<uint16_t>(mode), block)) return 0;
    if (!(word_at(block, 0) & 0x01)) return 0;  // not supported by the hardware

    *xres = word_at(block, 0x12);
    *yres = word_at(block, 0x14);
    *bytesperline = word_at(block, 0x10);
    *bitsperpixel = block[0x19];
    *memmodel = block[0x1B];
    *pagesize = static_cast<long>(*bytesperline) * *yres;
    // Not among the outputs: setSuperVGAMode picks it up from here right after its own query.
    last_granularity_kib = word_at(block, 0x04);

    // Whole pages that fit in the video memory the controller reports (64 KiB units).
    uint8_t info[512];
    std::memcpy(info, block, 256);  // keep the mode block while asking for the memory size
    std::memset(block, 0, 512);
    long memory = 0;
    if (vbe_call(0x4F00, 0, block)) memory = static_cast<long>(word_at(block, 0x12)) * 65536;
    // maxpage is the last page number, not a count: 1 MiB holds three whole pages of 307200 bytes,
    // so it becomes 2.
    long pages = *pagesize > 0 ? memory / *pagesize : 0;
    *maxpage = pages > 0 ? static_cast<int>(pages - 1) : 0;
    std::memcpy(block, info, 256);
    return 1;
}

int setSuperVGAMode(int mode) {
    int xres, yres, bpl, bpp, model, maxpage;
    long psize;
    if (!getSuperVGAModeInfo(mode, &xres, &yres, &bpl, &bpp, &model, &maxpage, &psize)) return 0;
    const long gran_kib = last_granularity_kib;
    REGS r{};
    r.x.ax = 0x4F02;
    r.x.bx = static_cast<uint16_t>(mode);
    int86(0x10, &r, &r);
    if (r.x.ax != kVbeOk) return 0;
    // The writers' state changes only once the BIOS has accepted the mode, so a refused mode
    // leaves them as they were.
    bytes_per_line = bpl;
    // Rounds up to whole bytes: 15 bits give (15 + 7) / 8 = 2.
    bytes_per_pixel = (bpp + 7) / 8;
    page_size = psize;
    granularity = gran_kib > 0 ? gran_kib * 1024 : 65536;
    // The mode set may have moved the window, so the remembered bank no longer counts.
    current_bank = -1;
    putPixel = bytes_per_pixel == 1 ? put_pixel8 : put_pixel16;
    setActivePage(0);
    return 1;
}

void putPixelRun(int x, int y, const uint8_t* px, int n) {
    // Any other writer, such as the one a StripCapture installs, must get the pixels one by one; a
    // direct copy would bypass it.
    if (putPixel != put_pixel8) {
        for (int k = 0; k < n; ++k) putPixel(x + k, y, px[k]);
        return;
    }
    // The run's bytes are consecutive in video memory: one copy per bank it touches.
    long addr = page_base + y * bytes_per_line + static_cast<long>(x);
    // With 64 KiB steps, 600 pixels from address 65000 go out as 536 bytes at the end of bank 0
    // and 64 at the start of bank 1.
    while (n > 0) {
        long bank = addr / granularity;
        long off = addr % granularity;
        long room = granularity - off;
        int run = n < room ? n : static_cast<int>(room);
        set_bank(bank);
        vmemcpy(0xA000, static_cast<uint16_t>(off), px, static_cast<unsigned>(run));
        addr += run, px += run, n -= run;
    }
}

void setActivePage(int page) {
    page_base = static_cast<long>(page) * page_size;
}

void clear() {
    long addr = page_base;
    const long end_addr = page_base + page_size;
    // A 307200-byte page at address 0 with 64 KiB steps takes four full banks and a last piece of
    // 45056 bytes.
    while (addr < end_addr) {
        const long bank = addr / granularity;
        const long in_bank = addr % granularity;
        long n = granularity - in_bank;
        if (n > 65536 - in_bank) n = 65536 - in_bank;
        if (n > end_addr - addr) n = end_addr - addr;
        set_bank(bank);
        vmemset(0xA000, static_cast<uint16_t>(in_bank), 0, static_cast<unsigned>(n));
        addr += n;
    }
}

const uint8_t* getFontVec() {
    REGS r{};
    SREGS s{};
    r.x.ax = 0x1130;
    r.h.bh = 0x06;
    int86x(0x10, &r, &r, &s);
    return static_cast<const uint8_t*>(MK_FP(s.es, r.x.bp));  // the font pointer in ES:BP
}

}  // namespace ormview
