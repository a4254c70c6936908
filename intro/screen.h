// SCREEN: the low-level mode-13h routines. A picture is 320 x 200 bytes, row after row, one
// palette index a pixel: the screen memory at A000h:0000h or an off-screen block of the same
// shape. None of the routines clips; callers keep coordinates inside the picture.
#pragma once

#include <cstdint>

namespace pyre2 {

constexpr int SCREEN_WIDTH = 320;
constexpr int SCREEN_HEIGHT = 200;
constexpr unsigned SCREEN_BYTES = SCREEN_WIDTH * SCREEN_HEIGHT;

// The screen picture: video memory as mode 13h addresses it.
uint8_t* screenmem();

// Clears all 64000 bytes of a picture to colour 0.
void cls(uint8_t* screen);
// Sets the BIOS video mode (INT 10h function 00h) with the low byte of mode.
void setgmode(int mode);
// Loads all 256 DAC registers from a 768-byte table of 6-bit values (INT 10h 1012h).
void setpalette(const int8_t* regs);

// Copies the xsize x ysize window at (xpos, ypos) of the picture at buf_seg:buf_off to the same
// place on the screen, xsize / 2 words a row (an odd width loses its last column).
void putwindow(int xpos, int ypos, int xsize, int ysize, uint16_t buf_off, uint16_t buf_seg);
// Sets the w x h window at (x1, y1) of the picture at scr_seg:scr_off to 0, w / 2 words a row.
void clrwin(int x1, int y1, int w, int h, uint16_t scr_off, uint16_t scr_seg);
// Copies a whole picture to the screen.
void blitscreen(const uint8_t* buffer);
// Copies an xdim x ydim block stored without gaps to (x1, y1) of dbuf.
void putimage(int x1, int y1, int xdim, int ydim, const uint8_t* sbuf, uint8_t* dbuf);
// Copies the block (x1, y1)-(x2, y2) (corners inclusive, stored without gaps) to (x1, y1) of
// dbuffer, leaving out colour 0.
void transput(int x1, int y1, int x2, int y2, const uint8_t* sbuffer, uint8_t* dbuffer);
// Decodes a skip-and-copy stream over a whole picture from its offset 0. Returns the number
// of stream bytes read.
unsigned ctransput(const uint8_t* sbuffer, uint8_t* dbuffer);

}  // namespace pyre2
