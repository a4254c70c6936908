// LZSS bitmaps: a 4096-byte ring, 12-bit positions, matches of 3 to 18 bytes, eight tokens per
// flag byte (lowest bit first, 1 = literal), and a marker byte FFh before the first flag byte and
// before every ninth one. The bitmap ends with its last pixel.
#include "../render/svga.h"
#include "../shell/settings.h"
#include "bitmap.h"
#include "pc/pc.h"

static uint8_t text_buf[4096 + 17];
static int16_t r;
static uint16_t flags;
static int16_t stage;
static bool get_j;
static int16_t i;
static int16_t agse_byte_count;
static bool abcount_stall;
static uint16_t X, Y;
static uint32_t count, target_len;
static uint16_t PixelOffset;

static void OutPixel(uint8_t colour) {
    pokeb(0xA000, PixelOffset, colour);
}

// Draws the next pixel of the bitmap; false once the bitmap has ended with it.
static bool draw_next(uint8_t colour) {
    if (agse_screen_ready) {
        if (!agse_svga) {
            PixelOffset = static_cast<uint16_t>(Y * 320 + X);
            OutPixel(colour);
        } else if (putPixel) {
            putPixel(X, Y, colour);
        }
    }
    X++;
    if (X > bitmap_header.xres) {
        X = 0;
        Y++;
    }
    count++;
    if (count >= target_len) {
        bitmap_begin = false;
        bitmap_flag = false;
        return false;
    }
    return true;
}

static void begin_bitmap() {
    for (int k = 0; k < 4078; k++) text_buf[k] = 0;
    r = 4078;
    flags = 0;
    count = 0;
    stage = 0;
    get_j = false;
    abcount_stall = false;
    X = Y = 0;
    agse_byte_count = 8;
    PixelOffset = 0;
    target_len = static_cast<uint32_t>(bitmap_header.xres + 1) * (bitmap_header.yres + 1);
    bitmap_begin = true;
}

void process_bitmap_LZSS(uint8_t ch) {
    if (!bitmap_begin) begin_bitmap();
    if (stage == 0) {
        flags >>= 1;
        if (flags & 0x100) {
            stage = 1;
        } else {
            if (abcount_stall) {
                abcount_stall = false;
            } else if (++agse_byte_count > 7) {
                agse_byte_count = 0;
                abcount_stall = true;
                if (ch != 0xFF) {  // a wrong marker ends the bitmap
                    bitmap_begin = false;
                    bitmap_flag = false;
                }
                return;
            }
            flags = ch | 0xFF00;
            stage = 1;
            return;
        }
    }
    if ((flags & 1) && !get_j) {
        if (!draw_next(ch)) return;
        text_buf[r] = ch;
        r = (r + 1) & 4095;
        stage = 0;
    } else if (!get_j) {
        i = ch;
        get_j = true;
    } else {
        int position = i + (ch & 0xF0) * 16;
        int length = (ch & 0x0F) + 3;
        for (int k = 0; k < length; k++) {
            uint8_t c = text_buf[(position + k) & 4095];
            if (!draw_next(c)) return;
            text_buf[r] = c;
            r = (r + 1) & 4095;
        }
        get_j = false;
        stage = 0;
    }
}
