#include "screenc.h"

#include <cstdio>
#include <map>
#include <sstream>

#include "../common/cp437.h"

namespace appscreens {
namespace {

// Unicode code points of code page 437, by byte. 00h and FFh are shown as blanks.

// Decodes UTF-8; false on a malformed sequence.
bool decode_utf8(const std::string& s, std::vector<char32_t>& out) {
    for (size_t i = 0; i < s.size();) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
        if (extra < 0) return false;
        char32_t c = extra == 0 ? b : (b & (0x3F >> extra));
        for (int k = 1; k <= extra; ++k) {
            if (i + k >= s.size()) return false;
            unsigned char n = static_cast<unsigned char>(s[i + k]);
            if ((n & 0xC0) != 0x80) return false;
            c = (c << 6) | (n & 0x3F);
        }
        out.push_back(c);
        i += static_cast<size_t>(extra) + 1;
    }
    return true;
}

struct Label {
    enum Place { kLeft, kAbove, kBelow, kNone } place = kNone;
    std::string text;
    int line = 0;
};

bool is_word_char(uint8_t c) {
    return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
}

class Compiler {
  public:
    Compiler(const std::string& file, std::vector<std::string>& errors)
        : file_(file), errors_(errors) {}

    void error(int line, const std::string& msg) {
        errors_.push_back(file_ + ":" + std::to_string(line) + ": " + msg);
    }

    bool run(const std::string& source, std::span<const ormapp::ScreenShape> shapes, Screen& out);

  private:
    bool parse(const std::string& source);
    void check_fields(const ormapp::ScreenShape& shape);
    void check_blank(int col, int row, int width, const std::string& what);
    // The character byte at (col,row) in absolute screen coordinates, or -1 outside the image.
    int at(int col, int row) const {
        int r = row - first_row_;
        if (col < 1 || col > 80 || r < 0 || r >= static_cast<int>(chars_.size())) return -1;
        return chars_[r][col - 1];
    }

    std::string file_;
    std::vector<std::string>& errors_;
    std::string name_;
    int name_line_ = 0;
    std::map<char, uint8_t> legend_;
    std::map<int, Label> labels_;
    std::vector<std::vector<uint8_t>> chars_;
    std::vector<std::vector<uint8_t>> attrs_;
    int first_row_ = 1;
};

bool Compiler::parse(const std::string& source) {
    std::istringstream in(source);
    std::string line;
    int lineno = 0;
    enum { kHeader, kText, kAttrs } mode = kHeader;
    bool saw_text = false, saw_attrs = false;
    while (std::getline(in, line)) {
        ++lineno;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == "text" || line == "attrs") {
            mode = line == "text" ? kText : kAttrs;
            (mode == kText ? saw_text : saw_attrs) = true;
            continue;
        }
        if (mode == kText) {
            std::vector<char32_t> cps;
            if (!decode_utf8(line, cps)) {
                error(lineno, "text row is not valid UTF-8");
                cps.clear();
            }
            if (cps.size() != 80)
                error(lineno, "text row has " + std::to_string(cps.size()) + " cells, not 80");
            std::vector<uint8_t> row;
            for (char32_t c : cps) {
                int b = cp437_from_unicode(c);
                if (b < 0) {
                    char buf[64];
                    std::snprintf(buf, sizeof buf, "U+%04X has no code page 437 glyph",
                                  static_cast<unsigned>(c));
                    error(lineno, buf);
                    b = '?';
                }
                row.push_back(static_cast<uint8_t>(b));
            }
            row.resize(80, ' ');
            chars_.push_back(row);
            continue;
        }
        if (mode == kAttrs) {
            if (line.size() != 80)
                error(lineno,
                      "attribute row has " + std::to_string(line.size()) + " cells, not 80");
            std::vector<uint8_t> row;
            for (char c : line) {
                auto it = legend_.find(c);
                if (it == legend_.end()) {
                    error(lineno, std::string("letter '") + c + "' is not in the legend");
                    row.push_back(0x07);
                } else {
                    row.push_back(it->second);
                }
            }
            row.resize(80, 0x07);
            attrs_.push_back(row);
            continue;
        }
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "screen") {
            words >> name_;
            name_line_ = lineno;
        } else if (word == "attr") {
            std::string letter, hex;
            words >> letter >> hex;
            unsigned value = 0;
            if (letter.size() != 1 || hex.size() != 2 ||
                std::sscanf(hex.c_str(), "%2x", &value) != 1)
                error(lineno, "expected: attr LETTER HEXBYTE");
            else
                legend_[letter[0]] = static_cast<uint8_t>(value);
        } else if (word == "field") {
            int n = 0;
            std::string place;
            words >> n >> place;
            Label label;
            label.line = lineno;
            if (place == "left")
                label.place = Label::kLeft;
            else if (place == "above")
                label.place = Label::kAbove;
            else if (place == "below")
                label.place = Label::kBelow;
            else if (place == "none")
                label.place = Label::kNone;
            else
                error(lineno, "field placement must be left, above, below or none");
            size_t q1 = line.find('"'), q2 = line.rfind('"');
            if (label.place != Label::kNone) {
                if (q1 == std::string::npos || q2 == q1)
                    error(lineno, "field label must be quoted");
                else
                    label.text = line.substr(q1 + 1, q2 - q1 - 1);
            }
            if (n < 1)
                error(lineno, "field number must be 1 or more");
            else if (labels_.count(n))
                error(lineno, "field " + std::to_string(n) + " given twice");
            else
                labels_[n] = label;
        } else {
            error(lineno, "unknown directive '" + word + "'");
        }
    }
    if (name_.empty()) error(lineno, "no 'screen NAME' line");
    if (!saw_text) error(lineno, "no text layer");
    if (!saw_attrs) error(lineno, "no attribute layer");
    return true;
}

void Compiler::check_blank(int col, int row, int width, const std::string& what) {
    for (int c = col; c < col + width; ++c) {
        if (at(c, row) != ' ') {
            error(name_line_, what + ": cell (" + std::to_string(c) + "," + std::to_string(row) +
                                  ") is not blank");
            return;
        }
    }
}

void Compiler::check_fields(const ormapp::ScreenShape& shape) {
    for (auto& [n, label] : labels_)
        if (n > shape.nfields)
            error(label.line,
                  "screen '" + name_ + "' has only " + std::to_string(shape.nfields) + " fields");
    for (int i = 0; i < shape.nfields; ++i) {
        const ormapp::FormField& f = shape.fields[i];
        std::string id = "field " + std::to_string(i + 1) + " at (" + std::to_string(f.col) + "," +
                         std::to_string(f.row) + ")";
        // The field bar: one blank cell on each side of the n input cells.
        int bar_left = f.col - 1, bar_right = f.col + f.len;
        if (bar_left < 1 || bar_right > 80 || at(f.col, f.row) < 0) {
            error(name_line_, id + ": its bar lies outside the image");
            continue;
        }
        check_blank(bar_left, f.row, f.len + 2, id + " bar");
        auto it = labels_.find(i + 1);
        if (it == labels_.end()) {
            error(name_line_, id + ": no label given (field " + std::to_string(i + 1) + " ...)");
            continue;
        }
        const Label& l = it->second;
        if (l.place == Label::kNone) continue;
        int len = static_cast<int>(l.text.size());
        int row = f.row, start = f.col;
        if (l.place == Label::kLeft) start = bar_left - len;
        if (l.place == Label::kAbove) row = f.row - 1;
        if (l.place == Label::kBelow) row = f.row + 1;
        bool ok = len > 0;
        for (int k = 0; ok && k < len; ++k)
            ok = at(start + k, row) == static_cast<uint8_t>(l.text[k]);
        // The label must be a whole word, not the tail or head of a longer text.
        if (ok && l.place == Label::kLeft)
            ok = !is_word_char(static_cast<uint8_t>(at(start - 1, row)));
        if (ok && l.place != Label::kLeft)
            ok = !is_word_char(static_cast<uint8_t>(at(start + len, row)));
        if (!ok) {
            const char* where = l.place == Label::kLeft    ? "ending just before its bar"
                                : l.place == Label::kAbove ? "above it"
                                                           : "below it";
            error(l.line, id + ": label \"" + l.text + "\" is not " + where + " at (" +
                              std::to_string(start) + "," + std::to_string(row) + ")");
        }
    }
}

bool Compiler::run(const std::string& source, std::span<const ormapp::ScreenShape> shapes,
                   Screen& out) {
    size_t before = errors_.size();
    parse(source);
    const ormapp::ScreenShape* shape = nullptr;
    for (const auto& s : shapes)
        if (name_ == s.name) shape = &s;
    if (!name_.empty() && !shape) error(name_line_, "unknown screen '" + name_ + "'");
    if (shape) {
        first_row_ = shape->first_row;
        if (chars_.size() != static_cast<size_t>(shape->rows))
            error(name_line_, "screen '" + name_ + "' needs " + std::to_string(shape->rows) +
                                  " text rows, has " + std::to_string(chars_.size()));
        if (attrs_.size() != chars_.size())
            error(name_line_, "the attribute layer has " + std::to_string(attrs_.size()) +
                                  " rows, the text layer " + std::to_string(chars_.size()));
        if (chars_.size() * 160 != shape->bytes())
            error(name_line_, "image is " + std::to_string(chars_.size() * 160) + " bytes, not " +
                                  std::to_string(shape->bytes()));
        check_fields(*shape);
        if (name_ == "menu")
            for (int k = 0; k <= ormapp::kSections; ++k)
                check_blank(ormapp::kMenuCol, ormapp::kMenuRow + k, ormapp::kMenuWidth,
                            "room for menu entry " + std::to_string(k));
        if (name_ == "filename")
            check_blank(ormapp::kMessageCol, ormapp::kFileNameMessageRow, ormapp::kMessageWidth,
                        "message row");
    }
    if (errors_.size() != before) return false;
    out.name = name_;
    out.bytes.clear();
    for (size_t r = 0; r < chars_.size(); ++r)
        for (int c = 0; c < 80; ++c) {
            out.bytes.push_back(chars_[r][c]);
            out.bytes.push_back(attrs_[r][c]);
        }
    return true;
}

}  // namespace

int cp437_from_unicode(char32_t c) {
    if (c == 0x20) return 0x20;
    for (int b = 0; b < 256; ++b)
        if (kCp437[b] == c && c != 0x20) return b;
    return -1;
}

bool compile(const std::string& source, const std::string& filename,
             std::span<const ormapp::ScreenShape> shapes, Screen& out,
             std::vector<std::string>& errors) {
    Compiler c(filename, errors);
    return c.run(source, shapes, out);
}

std::string emit_cpp(const std::vector<Screen>& screens) {
    std::string s =
        "// Made by appscreens from appgen/screens/*.scr. Do not edit.\n#include <cstdint>\n\n"
        "namespace ormapp {\n\n";
    for (const Screen& sc : screens) {
        s += "extern const uint8_t screen_" + sc.name + "[" + std::to_string(sc.bytes.size()) +
             "];\nconst uint8_t screen_" + sc.name + "[" + std::to_string(sc.bytes.size()) +
             "] = {";
        for (size_t i = 0; i < sc.bytes.size(); ++i) {
            if (i % 16 == 0) s += "\n   ";
            char buf[8];
            std::snprintf(buf, sizeof buf, " 0x%02X,", sc.bytes[i]);
            s += buf;
        }
        s += "\n};\n\n";
    }
    s += "}  // namespace ormapp\n";
    return s;
}

}  // namespace appscreens
