// The AGSE command stream: FFh escapes with a command letter and fixed parameters ("0", "Q" for
// the mode, "R" for text mode, "S" for palette entries, "T" for a bitmap). The decoder keeps all
// its state between calls, so the file may arrive in blocks split anywhere.
#include "agse.h"

#include <cstdio>
#include <cstring>

#include "../common/settings.h"
#include "../common/textscreen.h"
#include "../render/svga.h"
#include "bitmap.h"
#include "pc/pc.h"

namespace ormview {

bool bitmap_flag;
bool bitmap_begin;
bitmaprec bitmap_header;
bool agse_screen_ready;
bool agse_svga;

static bool agseflag;         // an FFh was just read outside any command
static int16_t agse_cmd;      // the command whose parameters are being collected
static int16_t agse_cmd_cnt;  // its number of parameter bytes
static int16_t agse_ptr;      // parameter bytes collected so far
static uint8_t parameters[81];
static bool pal_flag;         // palette triplets follow
static int16_t pal_start;     // the next palette entry to write
static int16_t pal_count;     // entries minus one
static int16_t pal_triplets;  // triplets written so far
static uint8_t triplet[3];
static int16_t alt1;  // bytes collected in triplet
static uint8_t pair[2];
static int16_t alt2;  // bytes collected in pair
static bool escaped;  // Esc stopped the picture
static bool finished;
// Bytes read since the last one that did something (set a mode, wrote a palette entry, or fed
// a bitmap). Past kIdleLimit the rest of the file is taken to be garbage.
static uint32_t idle_bytes;
constexpr uint32_t kIdleLimit = 1u << 20;
// Bitmap pixels that fell outside the screen (or came before any mode was set). Drawing them
// shows nothing, so past kUnseenLimit the rest of the file is left undecoded.
static uint32_t unseen_pixels;
constexpr uint32_t kUnseenLimit = 1u << 24;
uint16_t agse_width, agse_height;

static void WrColorReg(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
    outp(0x3C8, index);
    outp(0x3C9, red);
    outp(0x3C9, green);
    outp(0x3C9, blue);
}

void initAGSE() {
    agseflag = false;
    agse_cmd = agse_cmd_cnt = agse_ptr = 0;
    pal_flag = false;
    bitmap_flag = false;
    bitmap_begin = false;
    alt1 = alt2 = 0;
    pal_triplets = 0;
    reset_RLE();
    bad_agse = 0;
    agse_screen_ready = false;
    agse_svga = false;
    escaped = finished = false;
    idle_bytes = unseen_pixels = 0;
    agse_width = agse_height = 0;
}

bool agse_count_unseen(uint32_t n) {
    unseen_pixels += n;
    if (unseen_pixels > kUnseenLimit) finished = true;
    return finished;
}

static void process_pal(const uint8_t* s) {
    WrColorReg(static_cast<uint8_t>(pal_start), s[0] / 4, s[1] / 4, s[2] / 4);
    pal_start = static_cast<int16_t>((pal_start + 1) & 0xFF);
    if (++pal_triplets > pal_count) {
        pal_flag = false;
        pal_triplets = 0;
    }
}

static void no_mode_for(int x, int y) {
    bad_agse = 1;
    // The message belongs on the text screen; a graphics mode an earlier "Q" set would hide it.
    if (agse_screen_ready) set_vmode(3);
    agse_screen_ready = false;
    char text[80];
    std::snprintf(text, sizeof text, "This requires a VESA resolution of %dx%d to be displayed!",
                  x + 1, y + 1);
    doMessage(text);
    wait_key();
}

static void process_agse() {
    switch (agse_cmd) {
        case 'Q': {
            int X = parameters[0] | parameters[1] << 8;
            int Y = parameters[2] | parameters[3] << 8;
            idle_bytes = 0;
            if (X <= 319 && Y <= 199) {
                set_vmode(0x13);
                agse_screen_ready = true;
                agse_svga = false;
                agse_width = 320;
                agse_height = 200;
                return;
            }
            int mode = -1, w = 0, h = 0;
            if (X < 1024 && Y < 768) mode = modes[6], w = 1024, h = 768;
            if (X < 800 && Y < 600) mode = modes[5], w = 800, h = 600;
            if (X < 640 && Y < 480) mode = modes[4], w = 640, h = 480;
            if (mode > 0 && setSuperVGAMode(mode)) {
                agse_screen_ready = true;
                agse_svga = true;
                agse_width = static_cast<uint16_t>(w);
                agse_height = static_cast<uint16_t>(h);
                return;
            }
            no_mode_for(X, Y);
            return;
        }
        case 'S':
            idle_bytes = 0;
            pal_start = parameters[0];
            pal_count = parameters[1];
            pal_triplets = 0;
            pal_flag = true;
            return;
        case 'T':
            idle_bytes = 0;
            bitmap_header.Header = 0xFF;
            bitmap_header.Command = 'T';
            bitmap_header.xres = static_cast<uint16_t>(parameters[0] | parameters[1] << 8);
            bitmap_header.yres = static_cast<uint16_t>(parameters[2] | parameters[3] << 8);
            bitmap_header.CompressionType = parameters[4];
            bitmap_flag = true;
            bitmap_begin = false;
            alt2 = 0;
            return;
        default:  // "0": parameters read and ignored
            return;
    }
}

static void outchr(uint8_t ch) {
    if (pal_flag) {
        triplet[alt1++] = ch;
        if (alt1 == 3) {
            alt1 = 0;
            process_pal(triplet);
        }
    } else if (bitmap_flag) {
        if (bitmap_header.CompressionType == 1) {
            pair[alt2++] = ch;
            if (alt2 == 2) {
                alt2 = 0;
                process_bitmap_RLE(pair);
            }
        } else if (bitmap_header.CompressionType == 2) {
            process_bitmap_LZSS(ch);
        } else {
            finished = true;  // any other compression: the rest of the file is swallowed
        }
    } else if (agseflag) {
        agseflag = false;
        agse_cmd = ch;
        agse_ptr = 0;
        switch (ch) {
            case '0':
                agse_cmd_cnt = 4;
                break;
            case 'Q':
                agse_cmd_cnt = 5;
                break;
            case 'S':
                agse_cmd_cnt = 2;
                break;
            case 'T':
                agse_cmd_cnt = 14;
                break;
            case 'R':
                set_vmode(3);
                agse_screen_ready = false;
                agse_width = agse_height = 0;
                idle_bytes = 0;
                agse_cmd = agse_cmd_cnt = 0;
                break;
            default:
                agse_cmd = agse_cmd_cnt = 0;
                break;
        }
    } else if (agse_cmd != 0) {
        parameters[agse_ptr++] = ch;
        if (agse_ptr >= agse_cmd_cnt) {
            process_agse();
            agse_cmd = agse_ptr = agse_cmd_cnt = 0;
        }
    } else if (ch == 0xFF) {
        agseflag = true;
    }
}

// An Esc waiting on the keyboard is taken; any other key stays for the wait at the end.
static bool esc_waiting() {
    int key = bioskey(1);
    if ((key & 0xFF) != 27) return false;
    bioskey(0);
    return true;
}

bool agse_finished() {
    return finished || bad_agse;
}

void decodeAGSE(const uint8_t* block, uint16_t length) {
    if (agse_finished()) return;
    if (esc_waiting()) {
        escaped = finished = true;
        return;
    }
    size_t k = 0;
    while (k < length && !agse_finished()) {
        if (bitmap_flag && !pal_flag && bitmap_header.CompressionType == 2) {
            k += process_bitmap_LZSS_block(block + k, length - k);
            idle_bytes = 0;
            continue;
        }
        bool busy = pal_flag || bitmap_flag;
        if (!busy && !agseflag && agse_cmd == 0) {
            // Between commands only an FFh matters: skip to it.
            const void* ff = std::memchr(block + k, 0xFF, length - k);
            size_t next =
                ff ? static_cast<size_t>(static_cast<const uint8_t*>(ff) - block) : length;
            idle_bytes += static_cast<uint32_t>(next - k);
            k = next;
            if (idle_bytes > kIdleLimit) finished = true;
            if (k == length || finished) break;
        }
        outchr(block[k++]);
        idle_bytes = busy ? 0 : idle_bytes + 1;
    }
}

void cleanupAGSE() {
    if (!bad_agse && !escaped) wait_key();
    set_vmode(3);
}

}  // namespace ormview
