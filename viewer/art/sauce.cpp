/*
 * Parses the descriptive record in the last 128 bytes of a file held in memory, works out how many
 * leading bytes are art, and turns the record's type numbers into text for display. read_sauce()
 * copies what it finds into a Sauce, so the result stays valid after the input buffer is gone. The
 * flag accessors decode that result on demand and answer 0 for types that carry no flags. The
 * naming functions take bare numbers and need no record at all.
 */
#include "sauce.h"

#include <cstring>

namespace ormview::art {

namespace {

constexpr size_t kRecord = 128;
constexpr size_t kCommentLine = 64;

// Ends at the first zero byte or after n bytes, then drops trailing blanks, so a full-width field
// needs no terminator: "AB" padded with blanks gives "AB", and an all-blank field gives an empty
// string.
std::string field(const uint8_t* p, size_t n) {
    size_t len = 0;
    while (len < n && p[len] != 0) ++len;
    while (len > 0 && p[len - 1] == ' ') --len;
    return std::string(reinterpret_cast<const char*>(p), len);
}

// Low byte first, assembled bytewise so that p needs no alignment: 0x50, 0x01 gives 0x0150 = 336.
uint16_t u16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

}  // namespace

bool Sauce::has_flags() const {
    return (data_type == kDataCharacter && file_type <= 2) || data_type == kDataBinaryText;
}

// Uses bits 1 and 2 of the flags: 0x04 gives 2, hence 9 dots. The values 0 and 3 both count as
// unknown.
int Sauce::letter_spacing() const {
    if (!has_flags()) return 0;
    const int ls = (flags >> 1) & 3;
    return ls == 1 ? 8 : ls == 2 ? 9 : 0;
}

// Uses bits 3 and 4: 0x10 gives 2, square pixels, while 0x18 gives 3 and is reported as unknown.
int Sauce::aspect() const {
    if (!has_flags()) return 0;
    const int ar = (flags >> 3) & 3;
    return ar == 1 ? 1 : ar == 2 ? 2 : 0;
}

// data_size starts as the whole file and only shrinks: first by the record, then by the comment
// block, last by the end-of-file mark. The order matters, because each step looks at the end left
// by the one before.
Sauce read_sauce(const uint8_t* data, size_t size) {
    Sauce s;
    s.data_size = size;
    // The size test must come first; for a shorter file the unsigned subtraction would wrap and
    // point outside the data.
    if (size >= kRecord && std::memcmp(data + size - kRecord, "SAUCE", 5) == 0) {
        const uint8_t* r = data + size - kRecord;
        s.present = true;
        s.version = std::string(reinterpret_cast<const char*>(r + 5), 2);
        s.title = field(r + 7, 35);
        s.author = field(r + 42, 20);
        s.group = field(r + 62, 20);
        s.date = field(r + 82, 8);
        // The top byte is widened to unsigned before its shift, since as an int a value of 128 or
        // more would reach the sign bit.
        s.file_size = static_cast<uint32_t>(r[90] | r[91] << 8 | r[92] << 16) |
                      static_cast<uint32_t>(r[93]) << 24;
        s.data_type = r[94];
        s.file_type = r[95];
        for (int i = 0; i < 4; ++i) s.tinfo[i] = u16(r + 96 + 2 * i);
        s.comment_lines = r[104];
        s.flags = r[105];
        s.font = field(r + 106, 22);
        s.data_size = size - kRecord;
        // The block is a 5-byte tag plus 64 bytes a line, so three lines make 197 bytes.
        const size_t block = 5 + kCommentLine * s.comment_lines;
        // The count alone is not enough: the block must fit in front of the record and begin with
        // its tag. Otherwise comments stays empty while comment_lines keeps the recorded number.
        if (s.comment_lines > 0 && s.data_size >= block &&
            std::memcmp(data + s.data_size - block, "COMNT", 5) == 0) {
            const uint8_t* c = data + s.data_size - block + 5;
            for (int i = 0; i < s.comment_lines; ++i) {
                s.comments.push_back(field(c + kCommentLine * i, kCommentLine));
            }
            s.data_size -= block;
        }
    }
    // The art ends at the first end-of-file mark of the data (writers put one before the
    // record); XBin and BIN may hold 1Ah as data, so only a mark right before the record counts.
    const bool binary = s.data_type == kDataBinaryText || s.data_type == kDataXBin ||
                        (s.data_size >= 4 && std::memcmp(data, "XBIN", 4) == 0);
    // Data opening with "XBIN" is treated as binary even with no record or one naming another
    // type.
    if (binary) {
        if (s.present && s.data_size > 0 && data[s.data_size - 1] == 0x1A) --s.data_size;
    } else {
        // This search runs with or without a record: a mark at offset 990 of 1000 bytes leaves
        // 990, and no mark leaves the size alone.
        const void* eof = std::memchr(data, 0x1A, s.data_size);
        if (eof) s.data_size = static_cast<size_t>(static_cast<const uint8_t*>(eof) - data);
    }
    return s;
}

const char* data_type_name(uint8_t t) {
    static const char* const kNames[] = {"None",       "Character", "Bitmap",  "Vector",    "Audio",
                                         "BinaryText", "XBin",      "Archive", "Executable"};
    return t < 9 ? kNames[t] : "unknown";
}

// The position in each table is the file type number, so entries must not be reordered or removed.
std::string file_type_name(uint8_t d, uint8_t f) {
    static const char* const kCharacter[] = {"ASCII",      "ANSi",    "ANSiMation",
                                             "RIP script", "PCBoard", "Avatar",
                                             "HTML",       "Source",  "TundraDraw"};
    static const char* const kBitmap[] = {"GIF", "PCX", "LBM/IFF", "TGA", "FLI", "FLC", "BMP",
                                          "GL",  "DL",  "WPG",     "PNG", "JPG", "MPG", "AVI"};
    static const char* const kVector[] = {"DXF", "DWG", "WPG", "3DS"};
    static const char* const kAudio[] = {
        "MOD",   "669",    "STM",    "S3M",     "MTM",  "FAR", "ULT", "AMF",  "DMF",
        "OKT",   "ROL",    "CMF",    "MID",     "SADT", "VOC", "WAV", "SMP8", "SMP8S",
        "SMP16", "SMP16S", "PATCH8", "PATCH16", "XM",   "HSC", "IT"};
    static const char* const kArchive[] = {"ZIP", "ARJ", "LZH", "ARC", "TAR",
                                           "ZOO", "RAR", "UC2", "PAK", "SQZ"};
    // Numbers past the end of a table still give a readable result, such as "type 30".
    auto pick = [f](const char* const* names, size_t n) {
        return f < n ? std::string(names[f]) : "type " + std::to_string(f);
    };
    switch (d) {
        case kDataNone:
            return f == 0 ? "" : "type " + std::to_string(f);
        case kDataCharacter:
            return pick(kCharacter, std::size(kCharacter));
        case kDataBitmap:
            return pick(kBitmap, std::size(kBitmap));
        case kDataVector:
            return pick(kVector, std::size(kVector));
        case kDataAudio:
            return pick(kAudio, std::size(kAudio));
        case kDataArchive:
            return pick(kArchive, std::size(kArchive));
        case kDataBinaryText:
            return "";
        // Takes in XBin, executables and unknown data types, which have no table; type 0 gives an
        // empty string.
        default:
            return f == 0 ? "" : "type " + std::to_string(f);
    }
}

// n counts from 0, so TInfo1 is 0: data type 1, file type 3, n 2 gives "colours". Any n outside
// 0..3 gives an empty string.
const char* tinfo_meaning(uint8_t d, uint8_t f, int n) {
    static const char* const kNone[4] = {"", "", "", ""};
    static const char* const kText[4] = {"width", "lines", "", ""};
    static const char* const kRip[4] = {"pixel width", "pixel height", "colours", ""};
    static const char* const kBitmap[4] = {"pixel width", "pixel height", "pixel depth", ""};
    static const char* const kSample[4] = {"sample rate", "", "", ""};
    static const char* const kXbin[4] = {"width", "height", "", ""};
    const char* const* m = kNone;
    if (d == kDataCharacter) {
        // Types 6 and 7, HTML and Source, are the named character types left without meanings.
        m = f == 3 ? kRip : (f <= 2 || f == 4 || f == 5 || f == 8) ? kText : kNone;
    } else if (d == kDataBitmap) {
        m = kBitmap;
    } else if (d == kDataAudio) {
        // 16 to 19 are the SMP8 to SMP16S entries of kAudio in file_type_name(), so the two must
        // stay in step.
        m = (f >= 16 && f <= 19) ? kSample : kNone;
    } else if (d == kDataXBin) {
        m = kXbin;
    }
    return n >= 0 && n < 4 ? m[n] : "";
}

}  // namespace ormview::art
