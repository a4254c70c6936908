// RLE bitmaps: (run length, colour) pairs filling a 320x200 mode-13h screen in one sweep.
#include "../common/settings.h"
#include "bitmap.h"
#include "pc/pc.h"

namespace ormview {

static uint16_t count;  // the next byte offset in the frame buffer

// Fills n bytes of segment A000h with colour from offset.
static void HSub13(uint16_t offset, uint16_t n, uint8_t colour) {
    if (agse_screen_ready)
        vmemset(0xA000, offset, colour, n);
    else
        agse_count_unseen(n);
}

void reset_RLE() {
    count = 0;
}

void process_bitmap_RLE(const uint8_t* s) {
    uint8_t run = s[0], colour = s[1];
    if (run == 0) {
        bitmap_flag = false;
        count = 0;
        return;
    }
    HSub13(count, run, colour);
    count = static_cast<uint16_t>(count + run);
    if (count >= 64000) {
        bitmap_flag = false;
        count = 0;
    }
}

}  // namespace ormview
