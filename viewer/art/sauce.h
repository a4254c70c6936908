// The SAUCE record of a file in memory: the 128-byte record at its end, the comment block before
// it, and where the art itself ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ormview::art {

struct Sauce {
    bool present = false;
    std::string version, title, author, group, date;  // code page 437, trailing blanks removed
    uint32_t file_size = 0;
    uint8_t data_type = 0, file_type = 0;
    uint16_t tinfo[4] = {0, 0, 0, 0};
    uint8_t comment_lines = 0;  // as the record says
    uint8_t flags = 0;
    std::string font;                   // TInfoS: the font name of character and binary types
    std::vector<std::string> comments;  // the lines of a "COMNT" block that is really there
    size_t data_size = 0;  // bytes of art: before the end-of-file mark, comments and record

    // Character types (ASCII, ANSi, ANSiMation) and BinaryText carry the flags and font.
    bool has_flags() const;
    bool ice() const { return has_flags() && (flags & 1); }
    int letter_spacing() const;  // 0 unknown, 8 or 9
    int aspect() const;          // 0 unknown, 1 legacy (4:3 stretch), 2 square pixels
};

enum : uint8_t {
    kDataNone = 0,
    kDataCharacter = 1,
    kDataBitmap = 2,
    kDataVector = 3,
    kDataAudio = 4,
    kDataBinaryText = 5,
    kDataXBin = 6,
    kDataArchive = 7,
    kDataExecutable = 8,
};

Sauce read_sauce(const uint8_t* data, size_t size);

// Names for the record's numbers.
const char* data_type_name(uint8_t data_type);
// The file type within its data type ("ANSi", "S3M"...); BinaryText: "" (the type is a width).
std::string file_type_name(uint8_t data_type, uint8_t file_type);
// What TInfo1..4 mean for this type ("width", "lines", ...; "" where unused).
const char* tinfo_meaning(uint8_t data_type, uint8_t file_type, int n);

}  // namespace ormview::art
