// The bitmap state the command decoder shares with the two decompressors.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ormview {

#pragma pack(push, 1)
struct bitmaprec {
    uint8_t Header;           // FFh
    uint8_t Command;          // 'T'
    uint16_t xres;            // largest column index
    uint16_t yres;            // largest row index
    uint8_t CompressionType;  // 1 RLE, 2 LZSS
    uint8_t Reserved07, Reserved08, Reserved09, Reserved0A, Reserved0B, Reserved0C, Reserved0D,
        Reserved0E, Reserved0F;
};
#pragma pack(pop)
static_assert(sizeof(bitmaprec) == 16);

extern bool bitmap_flag;   // bitmap data follows
extern bool bitmap_begin;  // the LZSS state has been set up for the current bitmap
extern bitmaprec bitmap_header;
// Set once a "Q" command has put the screen into a graphics mode; before that a bitmap has
// nowhere to go and is decoded without being drawn.
extern bool agse_screen_ready;
// The last "Q" set a SuperVGA mode (pixels go through the SuperVGA layer), not mode 13h.
extern bool agse_svga;
// The size of the screen the last "Q" set (0 when none is set).
extern uint16_t agse_width, agse_height;
// Counts `n` bitmap pixels that cannot be seen; true once there were so many that the decoder
// has stopped (the bitmap ends).
bool agse_count_unseen(uint32_t n);

// One (run length, colour) pair of an RLE bitmap.
void process_bitmap_RLE(const uint8_t* s);
// The fill position of the RLE bitmaps back to the start of the screen.
void reset_RLE();
// One byte of an LZSS bitmap.
void process_bitmap_LZSS(uint8_t ch);
// The next bytes of an LZSS bitmap, up to n; returns how many were used (fewer when the bitmap
// ended within them).
size_t process_bitmap_LZSS_block(const uint8_t* s, size_t n);

}  // namespace ormview
