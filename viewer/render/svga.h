// The SuperVGA layer: VESA BIOS Extension 1.2 services through INT 10h.
#pragma once

#include <cstdint>

namespace ormview {

// Mode numbers the VBE reported, ended by -1.
extern int modeList[];

// The VBE version (BCD, 0x0102 for 1.2), 0 when no VBE answers. Fills modeList.
int initSuperVGA();
// 1 when the mode exists and is supported, else 0.
int getSuperVGAModeInfo(int mode, int* xres, int* yres, int* bytesperline, int* bitsperpixel,
                        int* memmodel, int* maxpage, long* pagesize);
// Nonzero on success; the pixel writer then matches the mode and page 0 is active.
int setSuperVGAMode(int mode);
void setActivePage(int page);
// Sets the whole active page to 0.
void clear();
// The pixel writer of the current mode (replaceable).
extern void (*putPixel)(int x, int y, long color);
// n pixels of one colour byte each from (x, y) on, as n calls of putPixel would write them.
void putPixelRun(int x, int y, const uint8_t* px, int n);
// The ROM 8x16 font.
const uint8_t* getFontVec();

}  // namespace ormview
