// SAUCE: the 128-byte metadata record at the very end of an art file.
#pragma once

#include <cstdint>

namespace ormview {

#pragma pack(push, 1)
struct SAUCEREC {
    char ID[5];  // "SAUCE"
    char Version[2];
    char Title[35];
    char Author[20];
    char Group[20];
    char Date[8];
    int32_t FileSize;
    uint8_t DataType;
    uint8_t FileType;
    uint16_t TInfo1, TInfo2, TInfo3, TInfo4;
    uint8_t Comments;
    char Filler[23];
};
#pragma pack(pop)
static_assert(sizeof(SAUCEREC) == 128);

constexpr int kSauceTitleShown = 23;

// Reads the last 128 bytes of the file into rec; false (rec cleared) when the file cannot be
// opened or is shorter than a record.
bool read_sauce(const char* name, SAUCEREC* rec);
// True when the record's ID is "SAUCE".
bool sauce_valid(const SAUCEREC& rec);
// The part of the title the browser shows: at most 23 characters, ended early by a zero byte.
// Writes them and a terminator to out (24 bytes) and returns their number.
int sauce_title(const SAUCEREC& rec, char* out);

// Where the art of a file of `total` bytes ends: at the end-of-file byte (1Ah) just before its
// SAUCE record and comment block, when it carries one; else at its end. `read` gives n bytes
// at an offset (false when it cannot).
long sauce_art_end(long total, bool (*read)(void* ctx, long offset, void* buf, unsigned n),
                   void* ctx);

}  // namespace ormview
