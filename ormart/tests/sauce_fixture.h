// Small art files with SAUCE records, made in the tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Builds an art file in memory for tests: the spec's values go into a fixed-layout record appended
// after the art data, its end mark and any comment lines.
struct SauceSpec {
    std::string title, author, group, date = "19960702", font;
    uint8_t data_type = 1, file_type = 1;  // Character, ANSi
    uint16_t tinfo1 = 0, tinfo2 = 0;
    uint8_t flags = 0;
    std::vector<std::string> comments;
};

// data, the end-of-file mark, the comment block and the record.
inline std::string with_sauce(const std::string& data, const SauceSpec& s) {
    // Pads with spaces or cuts to exactly n characters, so the fields after it keep their offsets.
    auto field = [](std::string v, size_t n) {
        v.resize(n, ' ');
        return v;
    };
    std::string out = data + "\x1a";
    if (!s.comments.empty()) {
        out += "COMNT";
        for (const std::string& c : s.comments) out += field(c, 64);
    }
    const size_t art_size = data.size();
    std::string r = "SAUCE00" + field(s.title, 35) + field(s.author, 20) + field(s.group, 20) +
                    field(s.date, 8);
    // Low byte first, counting the art data alone: 300 bytes give 2C 01 00 00.
    for (int i = 0; i < 4; ++i) r += static_cast<char>(art_size >> (8 * i));
    r += static_cast<char>(s.data_type);
    r += static_cast<char>(s.file_type);
    r += static_cast<char>(s.tinfo1 & 0xFF);
    r += static_cast<char>(s.tinfo1 >> 8);
    r += static_cast<char>(s.tinfo2 & 0xFF);
    r += static_cast<char>(s.tinfo2 >> 8);
    r += std::string(4, '\0');
    r += static_cast<char>(s.comments.size());
    r += static_cast<char>(s.flags);
    std::string font = s.font;
    // Zero-padded, unlike the text fields; these 22 bytes bring the record to 90 + 16 + 22 = 128.
    font.resize(22, '\0');
    r += font;
    return out + r;
}
