// LZSS bitmaps: a 4096-byte ring, 12-bit positions, matches of 3 to 18 bytes, eight tokens per
// flag byte (lowest bit first, 1 = literal), and a marker byte FFh before the first flag byte and
// before every ninth one. The bitmap ends with its last pixel.
//
// The decoder runs over whole blocks with its state in locals and collects each row's pixels in
// a line buffer, which goes to video memory in one copy per row (and once at the end of a block),
// so a pixel costs a few stores instead of a call into the SuperVGA layer.
#include <algorithm>
#include <cstring>

#include "../common/settings.h"
#include "../render/svga.h"
#include "bitmap.h"
#include "pc/pc.h"

namespace ormview {

// The ring, with room after it for whole-word copies that read past a match's end.
static uint8_t text_buf[4096 + 32];
static int16_t r;
static uint16_t flags;
static int16_t stage;
static bool get_j;
static int16_t i;
static int16_t agse_byte_count;
static bool abcount_stall;
static uint16_t X, Y;
static uint32_t count, target_len;

// Pixels of row Y from column span_start up to X, not yet in video memory.
static uint8_t line[65536 + 32];
static uint16_t span_start;

// Copies n bytes to the mode-13h screen at offset, wrapping at the end of the segment as the
// 16-bit offset of single pixel writes does.
static void put13(uint16_t offset, const uint8_t* px, uint32_t n) {
    while (n > 0) {
        uint32_t room = 65536u - offset;
        uint32_t run = n < room ? n : room;
        vmemcpy(0xA000, offset, px, static_cast<unsigned>(run));
        offset = static_cast<uint16_t>(offset + run);
        px += run;
        n -= run;
    }
}

// Sends row Y's pending pixels [span_start, end) to the screen; what falls outside it (or comes
// before any mode) is counted as unseen.
static void flush_span(uint32_t end) {
    if (end > span_start) {
        uint32_t n = end - span_start;
        // Mode 13h runs on through the segment (a wide row wraps onto the next); a SuperVGA
        // screen ends at its right and bottom edges.
        uint32_t shown = 0;
        uint32_t at13 = static_cast<uint32_t>(Y) * 320 + span_start;
        if (!agse_screen_ready)
            shown = 0;
        else if (!agse_svga)
            shown = at13 < 64000 ? std::min<uint32_t>(n, 64000 - at13) : 0;
        else if (Y < agse_height && span_start < agse_width)
            shown = std::min<uint32_t>(end, agse_width) - span_start;
        const uint8_t* px = line + span_start;
        if (shown > 0 && !agse_svga)
            put13(static_cast<uint16_t>(Y * 320 + span_start), px, shown);
        else if (shown > 0 && putPixel)
            putPixelRun(span_start, Y, px, static_cast<int>(shown));
        if (shown < n) agse_count_unseen(n - shown);
    }
    span_start = static_cast<uint16_t>(end);
}

// Stores the first n (3 to 18) bytes of w at dst in a few whole-word stores, none past dst + n.
static inline void copy_exact(uint8_t* dst, const uint8_t* w, uint32_t n) {
    if (n >= 8) {
        std::memcpy(dst, w, 8);
        if (n > 16) std::memcpy(dst + 8, w + 8, 8);
        std::memcpy(dst + n - 8, w + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(dst, w, 4);
        std::memcpy(dst + n - 4, w + n - 4, 4);
    } else {
        std::memcpy(dst, w, 2);
        dst[2] = w[2];
    }
}

// A match of 3 to 18 bytes from ring position `from` to `ring`, also into line[x...]. Neither
// range may wrap around the ring's end. Where the destination lies inside the source ahead of
// it the bytes repeat a pattern and go one by one; otherwise as whole words.
static inline void copy_match(uint32_t from, uint32_t ring, uint32_t length, uint32_t x) {
    if (ring < from || ring >= from + length) {
        uint8_t w[24];
        std::memcpy(w, text_buf + from, 24);  // may read into the slack
        std::memcpy(line + x, w, 24);         // the line has slack too
        copy_exact(text_buf + ring, w, length);
    } else {
        for (uint32_t m = 0; m < length; m++) line[x + m] = text_buf[ring + m] = text_buf[from + m];
    }
}

static void begin_bitmap() {
    std::memset(text_buf, 0, 4078);
    r = 4078;
    flags = 0;
    count = 0;
    stage = 0;
    get_j = false;
    abcount_stall = false;
    X = Y = 0;
    span_start = 0;
    agse_byte_count = 8;
    target_len = static_cast<uint32_t>(bitmap_header.xres + 1) * (bitmap_header.yres + 1);
    bitmap_begin = true;
}

size_t process_bitmap_LZSS_block(const uint8_t* s, size_t n) {
    if (!bitmap_begin) begin_bitmap();
    // The state in locals for the loop; written back at every way out.
    uint32_t x = X, cnt = count, ring = static_cast<uint32_t>(r);
    const uint32_t xres = bitmap_header.xres, target = target_len;
    uint16_t fl = flags;
    int st = stage, low = i, groups = agse_byte_count;
    bool high_next = get_j, stall = abcount_stall;
    bool ended = false;
    size_t k = 0;

    // One pixel: into the ring (when asked), the line and the count. False once the bitmap ends.
    auto emit = [&](uint8_t c) -> bool {
        line[x] = c;
        if (x == xres) {
            flush_span(x + 1);
            x = 0;
            span_start = 0;
            Y++;
        } else {
            x++;
        }
        if (++cnt >= target) {
            ended = true;
            return false;
        }
        return true;
    };

    // Whole groups (marker, flag byte, eight tokens) while the input holds a whole group and no
    // token can reach the end of the row or of the bitmap; the byte-wise loop below takes the
    // rest and hands back at the next group boundary.
    for (;;) {
        while (st == 0 && !high_next && !stall && ((fl >> 1) & 0x100) == 0 && k + 18 <= n) {
            if (++groups > 7) {
                groups = 0;
                if (s[k++] != 0xFF) {  // a wrong marker ends the bitmap
                    stall = true;
                    fl = static_cast<uint16_t>(fl >> 1);
                    ended = true;
                    break;
                }
            }
            const uint32_t group = s[k++];
            int t = 0;
            for (; t < 8; ++t) {
                if (x + 18 > xres || cnt + 18 >= target) break;
                if (group >> t & 1) {
                    uint8_t c = s[k++];
                    line[x++] = c;
                    text_buf[ring] = c;
                    ring = (ring + 1) & 4095;
                    cnt++;
                } else {
                    uint32_t from = s[k] | (s[k + 1] & 0xF0u) << 4;
                    uint32_t length = (s[k + 1] & 0x0Fu) + 3;
                    k += 2;
                    if (from + length <= 4096 && ring + length <= 4096) {
                        copy_match(from, ring, length, x);
                    } else {
                        for (uint32_t m = 0; m < length; m++) {
                            uint8_t c = text_buf[(from + m) & 4095];
                            line[x + m] = c;
                            text_buf[(ring + m) & 4095] = c;
                        }
                    }
                    x += length;
                    cnt += length;
                    ring = (ring + length) & 4095;
                }
            }
            // The byte-wise loop's view of the group: t tokens done.
            fl = static_cast<uint16_t>((group | 0xFF00) >> (t > 0 ? t - 1 : 0));
            if (t == 0) {
                st = 1;  // the first token is still to come, with no shift before it
                break;
            }
            if (t < 8) break;
        }
        if (ended || k >= n) break;
        // Byte by byte up to the next group boundary.
        do {
            uint8_t ch = s[k++];
            if (st == 0) {
                fl >>= 1;
                if (fl & 0x100) {
                    st = 1;
                } else {
                    if (stall) {
                        stall = false;
                    } else if (++groups > 7) {
                        groups = 0;
                        stall = true;
                        if (ch != 0xFF) ended = true;  // a wrong marker ends the bitmap
                        continue;
                    }
                    fl = static_cast<uint16_t>(ch | 0xFF00);
                    st = 1;
                    continue;
                }
            }
            if ((fl & 1) && !high_next) {
                if (x < xres && cnt + 1 < target) {  // inside the row, not the last pixel
                    line[x++] = ch;
                    cnt++;
                } else if (!emit(ch)) {
                    break;
                }
                text_buf[ring] = ch;
                ring = (ring + 1) & 4095;
                st = 0;
            } else if (!high_next) {
                low = ch;
                high_next = true;
            } else {
                uint32_t position = static_cast<uint32_t>(low + (ch & 0xF0) * 16);
                uint32_t length = (ch & 0x0F) + 3u;
                if (x + length <= xres && cnt + length < target && position + length <= 4096 &&
                    ring + length <= 4096) {
                    // The whole match inside the row and the ring: copied as a block where source
                    // and destination do not overlap ahead, byte by byte (a repeating pattern)
                    // where they do.
                    copy_match(position, ring, length, x);
                    x += length;
                    cnt += length;
                    ring = (ring + length) & 4095;
                    high_next = false;
                    st = 0;
                    continue;
                }
                bool more = true;
                for (uint32_t m = 0; m < length; m++) {
                    uint8_t c = text_buf[(position + m) & 4095];
                    if (!emit(c)) {
                        more = false;
                        break;
                    }
                    text_buf[ring] = c;
                    ring = (ring + 1) & 4095;
                }
                if (!more) break;
                high_next = false;
                st = 0;
            }
        } while (k < n && !ended && !(st == 0 && !high_next && !stall && ((fl >> 1) & 0x100) == 0));
    }

    X = static_cast<uint16_t>(x);
    flush_span(x);
    count = cnt;
    r = static_cast<int16_t>(ring);
    flags = fl;
    stage = static_cast<int16_t>(st);
    i = static_cast<int16_t>(low);
    agse_byte_count = static_cast<int16_t>(groups);
    get_j = high_next;
    abcount_stall = stall;
    if (ended) {
        bitmap_begin = false;
        bitmap_flag = false;
    }
    return k;
}

void process_bitmap_LZSS(uint8_t ch) {
    process_bitmap_LZSS_block(&ch, 1);
}

}  // namespace ormview
