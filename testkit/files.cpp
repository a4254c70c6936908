/*
 * Reads files for the tests and builds a tiny XM module in memory. ReadBytes goes through
 * ReadFile, so both give an empty result for a file that does not open; TextRows and XmModule
 * touch no files.
 */
#include <fstream>
#include <sstream>

#include "testkit/core.h"

namespace fs = std::filesystem;

namespace testkit {

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<uint8_t> ReadBytes(const fs::path& path) {
    const std::string bytes = ReadFile(path);
    return {bytes.begin(), bytes.end()};
}

std::vector<std::u32string> TextRows(std::string_view utf8) {
    // Starts with one open row, so a final newline leaves an empty one that is dropped at the end:
    // "a\n" gives one row, "" gives none.
    std::vector<std::u32string> rows(1);
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        const int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        // The mask keeps the lead byte's 5, 4 or 3 payload bits: 0xE2 has extra 2, and 0x0F leaves
        // 2.
        char32_t cp = extra == 0 ? c : (c & (0x3F >> extra));
        for (int k = 1; k <= extra && i + k < utf8.size(); ++k) cp = cp << 6 | (utf8[i + k] & 0x3F);
        i += extra + 1;
        if (cp == '\n')
            rows.emplace_back();
        else
            rows.back().push_back(cp);
    }
    if (rows.back().empty()) rows.pop_back();
    return rows;
}

std::vector<uint8_t> XmModule() {
    std::string h = std::string("Extended Module: xm test") + std::string(13, '\0') + "\x1a" +
                    "tracker" + std::string(13, '\0') + std::string("\x04\x01", 2);
    const uint16_t words[] = {1, 0, 2, 1, 0, 1, 6, 125};  // after the header size
    std::vector<uint8_t> m(h.begin(), h.end());
    // 276 counts these 4 bytes, the 8 words (16) and the 256-byte order table; resizing either
    // means changing it.
    for (uint8_t b : {276 & 0xFF, 276 >> 8, 0, 0}) m.push_back(b);
    for (uint16_t w : words) {
        m.push_back(static_cast<uint8_t>(w & 0xFF));
        m.push_back(static_cast<uint8_t>(w >> 8));
    }
    m.resize(m.size() + 256, 0);                                               // order table
    for (uint8_t b : {9, 0, 0, 0, 0, 1, 0, 2, 0, 0x80, 0x80}) m.push_back(b);  // one pattern
    return m;
}

}  // namespace testkit
