// The scene's general forms: ANSI of any width without a row limit, XBin and BIN, with what
// their SAUCE records say about width, letter spacing, aspect, iCE colours and font.
#include <algorithm>
#include <cstring>

#include "art.h"

namespace ormview::art {

namespace {

// PC colour for each ANSI colour number.
constexpr uint8_t kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The font a SAUCE font name asks for; false when it names one we do not have.
bool font_by_name(const std::string& name, Font* font) {
    std::string n = name;
    // Only code page 437 shapes are in the ROM; a name without a code page means 437.
    if (n.size() > 4 && n.compare(n.size() - 4, 4, " 437") == 0) n.resize(n.size() - 4);
    // "IBM VGA50 437" has been cut to "IBM VGA50" by now, while a name with another code page,
    // such as "IBM VGA 866", keeps its suffix, matches nothing here and leaves *font as it was.
    if (n == "IBM VGA") {
        *font = rom_font(RomFont::Vga8x16);
    } else if (n == "IBM VGA50" || n == "IBM EGA43") {
        *font = rom_font(RomFont::Vga8x8);
    } else if (n == "IBM EGA") {
        *font = rom_font(RomFont::Ega8x14);
    } else {
        return false;
    }
    return true;
}

// Overwrites the display settings of *pic, so values from an earlier decode do not linger. A
// decoder that changes ice itself has to do so after this call.
void apply_sauce(const Sauce& s, Picture* pic) {
    pic->ice = s.ice();
    pic->letter_spacing = s.letter_spacing();
    pic->aspect = s.aspect();
    pic->font = rom_font(RomFont::Vga8x16);
    pic->font_name.clear();
    // The last condition also does the work: font_by_name stores the font when it knows the name.
    // When it does not, the 8x16 font set above stays and the name is kept for the caller.
    if (s.has_flags() && !s.font.empty() && !font_by_name(s.font, &pic->font)) {
        pic->font_name = s.font;
    }
    // EGA fonts come from 8-dot modes.
    if (pic->letter_spacing == 0 && pic->font.height == 14) pic->letter_spacing = 8;
}

// Note the sense: true means refused, with the message set. At 80 columns the limit of 33554432
// cells allows 419430 rows.
bool too_large(size_t width, size_t rows, std::string* error) {
    if (width * rows <= kMaxCells) return false;
    *error = "the picture is too large (more than " + std::to_string(kMaxCells) + " cells)";
    return true;
}

// The interpreter of the modern form. Cursor moves stay inside the width; rows grow as text is
// written; sequences it does not know are read to their final byte and skipped.
class AnsiDecoder {
  public:
    // Takes over the caller's picture and empties it; put adds rows as characters arrive. The
    // width stays fixed from here on, because cell indices are computed from it.
    AnsiDecoder(Picture* pic, int width, bool bare_lf) : pic_(pic), width_(width), lf_(bare_lf) {
        pic_->width = width;
        pic_->height = 0;
        pic_->chars.clear();
        pic_->attrs.clear();
    }

    // One pass over the bytes, with the state kept in members. For ESC [ 1 ; 31 m, ESC and [ lead
    // to Csi, the semicolon stores 1, and the m stores 31, runs command and returns to Text. False
    // comes back when put refuses to grow the picture.
    bool run(const uint8_t* p, size_t n, std::string* error) {
        for (size_t i = 0; i < n; ++i) {
            const uint8_t c = p[i];
            if (state_ == State::Text) {
                // Escape, carriage return and line feed are the control codes with a meaning here;
                // other bytes, a tab included, go to put and take up a cell with their glyph.
                if (c == 27) {
                    state_ = State::Escape;
                } else if (c == 13) {
                    x_ = 0;
                } else if (c == 10) {
                    // Moves the cursor without creating a row, so line feeds at the end of the
                    // data add no height.
                    ++y_;
                    if (lf_) x_ = 0;
                } else if (!put(c, error)) {
                    return false;
                }
            } else if (state_ == State::Escape) {
                if (c == '[') {
                    state_ = State::Csi;
                    params_.clear();
                    private_ = false;
                    // -1 means no digit seen yet, which tells an omitted parameter from a written
                    // 0.
                    current_ = -1;
                } else {
                    state_ = State::Text;  // ESC and one byte: nothing we draw
                }
            } else if (c >= '0' && c <= '9') {
                // The cap keeps a long run of digits from overflowing: the largest intermediate
                // value is 99999 * 10 + 9.
                current_ = std::min(99999, (current_ < 0 ? 0 : current_) * 10 + (c - '0'));
            } else if (c == ';') {
                // An omitted parameter is stored as 0 to keep the positions of the others: ESC [ ;
                // 5 H gives 0 and 5, and param turns the 0 into the default row 1.
                params_.push_back(current_ < 0 ? 0 : current_);
                current_ = -1;
            } else if (c >= 0x3C && c <= 0x3F) {
                private_ = true;
            } else if (c >= 0x20 && c <= 0x2F) {
                // intermediate bytes
            } else {
                if (current_ >= 0) params_.push_back(current_);
                if (c >= 0x40 && c <= 0x7E) command(static_cast<char>(c));
                state_ = State::Text;
            }
            // Bounds the memory a sequence with endless semicolons can take.
            if (params_.size() > 32) params_.resize(32);
        }
        return true;
    }

  private:
    enum class State { Text, Escape, Csi };

    // A missing parameter and a 0 both give the default, so ESC [ 0 C moves one column, as ESC [ C
    // does.
    int param(size_t i, int dflt) const {
        return i < params_.size() && params_[i] != 0 ? params_[i] : dflt;
    }

    bool put(uint8_t c, std::string* error) {
        // The wrap waits for the next character. At width 80 the 80th character leaves x_ at 80,
        // and a CR LF that follows goes to the next row without leaving an empty one between.
        // Other code must therefore expect x_ to equal width_.
        if (x_ >= width_) {
            x_ = 0;
            ++y_;
        }
        // Rows appear when a character lands in them: writing at y_ 9 in a picture of 3 rows grows
        // it to 10, the skipped cells being spaces with attribute 0. The size check comes before
        // the resize, so a far cursor move cannot claim excessive memory.
        if (y_ >= pic_->height) {
            const size_t rows = static_cast<size_t>(y_) + 1;
            if (too_large(static_cast<size_t>(width_), rows, error)) return false;
            pic_->chars.resize(rows * width_, ' ');
            pic_->attrs.resize(rows * width_, 0);
            pic_->height = static_cast<int>(rows);
        }
        const size_t cell = static_cast<size_t>(y_) * width_ + x_;
        pic_->chars[cell] = c;
        pic_->attrs[cell] = attr_;
        ++x_;
        return true;
    }

    // Blanks the columns from up to but not including to, clipped to the row. It uses the current
    // attribute, so the background colour shows, and it adds no rows.
    void erase(int row, int from, int to) {
        if (row >= pic_->height) return;
        for (int c = std::max(0, from); c < std::min(to, width_); ++c) {
            const size_t cell = static_cast<size_t>(row) * width_ + c;
            pic_->chars[cell] = ' ';
            pic_->attrs[cell] = attr_;
        }
    }

    // Applies the codes from left to right to attr_: bits 0-2 foreground, 3 bright, 4-6
    // background, 7 blink or bright background. From attribute 7, the codes 1;31;44 give 0x0F,
    // 0x0C and then 0x1C. No parameters at all counts as a 0, the reset.
    void sgr() {
        if (params_.empty()) params_.push_back(0);
        for (size_t i = 0; i < params_.size(); ++i) {
            const int v = params_[i];
            if (v == 0) {
                attr_ = 7;
            } else if (v == 1) {
                attr_ |= 0x08;
            } else if (v == 5 || v == 6) {
                attr_ |= 0x80;
            } else if (v == 7) {
                // Swaps the two colours and leaves bits 3 and 7 in place: 0x1E becomes 0x69.
                attr_ = static_cast<uint8_t>((attr_ & 0x88) | (attr_ & 7) << 4 | (attr_ >> 4 & 7));
            } else if (v == 22) {
                attr_ &= 0xF7;
            } else if (v == 25) {
                attr_ &= 0x7F;
            } else if (v >= 30 && v <= 37) {
                // The mask 0xF8 keeps the bright bit, so 1;31 and 31;1 give the same colour.
                attr_ = static_cast<uint8_t>((attr_ & 0xF8) | kPcColour[v - 30]);
            } else if (v == 39) {
                attr_ = static_cast<uint8_t>((attr_ & 0xF8) | 7);
            } else if (v >= 40 && v <= 47) {
                attr_ = static_cast<uint8_t>((attr_ & 0x8F) | kPcColour[v - 40] << 4);
            } else if (v == 49) {
                attr_ &= 0x8F;
            } else if (v >= 90 && v <= 97) {
                attr_ = static_cast<uint8_t>((attr_ & 0xF0) | 8 | kPcColour[v - 90]);
            } else if (v >= 100 && v <= 107) {
                attr_ = static_cast<uint8_t>((attr_ & 0x0F) | 0x80 | kPcColour[v - 100] << 4);
                // A bright background needs bit 7 to mean intensity. The setting belongs to the
                // whole picture, so cells already written with bit 7 change with it.
                pic_->ice = true;
            } else if (v == 38 || v == 48) {
                // Extended colours: 5;n or 2;r;g;b, which a 16-colour picture cannot hold.
                const int kind = i + 1 < params_.size() ? params_[i + 1] : 0;
                // Steps over the colour's own numbers, which would otherwise be taken as codes: in
                // 38;5;196 the 5 would set bit 7. The loop's ++i then passes the last of them.
                i += kind == 5 ? 2 : kind == 2 ? 4 : 1;
            }
        }
    }

    void command(char c) {
        switch (c) {
            case 'A':
                y_ = std::max(0, y_ - param(0, 1));
                break;
            case 'B':
                y_ = std::min(kMaxRow, y_ + param(0, 1));
                break;
            case 'C':
                x_ = std::min(width_ - 1, x_ + param(0, 1));
                break;
            case 'D':
                // With a wrap pending, the move counts from the last column: at width 80, x_ 80 is
                // first taken as 79, and a move of 1 ends at 78.
                x_ = std::max(0, std::min(x_, width_ - 1) - param(0, 1));
                break;
            case 'H':
            case 'f':
                // Positions in the file count from 1. param returns at least 1 here, so neither
                // coordinate can become negative.
                y_ = std::min(kMaxRow, param(0, 1) - 1);
                x_ = std::min(width_ - 1, param(1, 1) - 1);
                break;
            case 'J':
                if (param(0, 0) == 2) {
                    // Blanks the cells but keeps the rows, so the picture stays as tall as it was
                    // before the clear.
                    std::fill(pic_->chars.begin(), pic_->chars.end(), ' ');
                    std::fill(pic_->attrs.begin(), pic_->attrs.end(), 0);
                    x_ = y_ = 0;
                }
                break;
            case 'K': {
                const int mode = param(0, 0);
                if (mode == 0) erase(y_, x_, width_);
                // The cell under the cursor is erased too, hence the + 1.
                if (mode == 1) erase(y_, 0, x_ + 1);
                if (mode == 2) erase(y_, 0, width_);
                break;
            }
            case 'm':
                // A private sequence ending in m is no colour change, and its numbers must not
                // reach attr_.
                if (!private_) sgr();
                break;
            case 's':
                saved_x_ = x_;
                saved_y_ = y_;
                break;
            case 'u':
                x_ = saved_x_;
                y_ = saved_y_;
                break;
            case 'h':
            case 'l':
                if (private_ && param(0, 0) == 33) pic_->ice = c == 'h';  // iCE colour mode
                break;
            default:
                break;  // anything else draws nothing
        }
    }

    // Limits cursor moves so that repeated ones cannot overflow y_. The real limit on rows is
    // too_large in put.
    static constexpr int kMaxRow = 1 << 24;
    Picture* pic_;
    int width_;
    bool lf_;
    State state_ = State::Text;
    std::vector<int> params_;
    int current_ = -1;
    bool private_ = false;
    int x_ = 0, y_ = 0, saved_x_ = 0, saved_y_ = 0;
    uint8_t attr_ = 7;
};

}  // namespace

bool decode_ansi(const uint8_t* data, size_t size, const ModernOptions& opt, Picture* pic,
                 std::string* error) {
    const Sauce s = read_sauce(data, size);
    int width = opt.width;
    if (width == 0 && s.present && s.data_type == kDataCharacter && s.file_type <= 2) {
        width = s.tinfo[0];
    }
    if (width <= 0) width = 80;
    if (width > 4096) {
        *error = "width " + std::to_string(width) + " is more than 4096 columns";
        return false;
    }
    pic->palette = vga_palette();
    // Has to come before run, since the data may switch ice itself by ESC [ ? 33 h or a bright
    // background code.
    apply_sauce(s, pic);
    AnsiDecoder d(pic, width, opt.bare_lf);
    if (!d.run(data, s.data_size, error)) return false;
    // Data that draws no character still yields one blank row, so a successful decode never
    // returns a picture without cells.
    if (pic->height == 0) pic->resize(width, 1);
    return true;
}

bool decode_bin(const uint8_t* data, size_t size, const ModernOptions& opt, Picture* pic,
                std::string* error) {
    const Sauce s = read_sauce(data, size);
    int width = opt.width;
    if (width == 0 && s.present && s.data_type == kDataBinaryText && s.file_type > 0) {
        // The record's file type holds half the width: 80 there means 160 columns.
        width = s.file_type * 2;
    }
    if (width <= 0) width = 160;
    if (width > 4096) {
        *error = "width " + std::to_string(width) + " is more than 4096 columns";
        return false;
    }
    const size_t cells = s.data_size / 2;
    // Rounds up to whole rows. At width 160, 8050 bytes are 4025 cells and 26 rows, the last 135
    // cells staying blank. An odd last byte is ignored, and empty data gives one row.
    const size_t rows = std::max<size_t>(1, (cells + width - 1) / width);
    if (too_large(static_cast<size_t>(width), rows, error)) return false;
    pic->palette = vga_palette();
    apply_sauce(s, pic);
    pic->width = width;
    pic->height = static_cast<int>(rows);
    pic->chars.assign(rows * width, ' ');
    pic->attrs.assign(rows * width, 0);
    for (size_t i = 0; i < cells; ++i) {
        pic->chars[i] = data[2 * i];
        pic->attrs[i] = data[2 * i + 1];
    }
    return true;
}

bool decode_xbin(const uint8_t* data, size_t size, Picture* pic, std::string* error) {
    const Sauce s = read_sauce(data, size);
    const size_t n = s.data_size;
    // The length test comes first, so that the signature and the fixed 11-byte header can be read
    // without further checks.
    if (n < 11 || std::memcmp(data, "XBIN\x1A", 5) != 0) {
        *error = "not an XBin file (no XBIN header)";
        return false;
    }
    const int width = data[5] | data[6] << 8, height = data[7] | data[8] << 8;
    const int font_height = data[9];
    const uint8_t flags = data[10];
    if (width == 0 || height == 0) {
        *error = "the XBin picture has no cells";
        return false;
    }
    if (too_large(static_cast<size_t>(width), static_cast<size_t>(height), error)) return false;
    // The optional palette, the optional font and the cells follow the header in this order. pos
    // moves past a part when its flag is set, so the order of these blocks must stay.
    size_t pos = 11;
    pic->palette = vga_palette();
    if (flags & 1) {
        if (n < pos + 48) {
            *error = "the XBin palette is cut short";
            return false;
        }
        for (int i = 0; i < 16; ++i) {
            // The mask drops the two high bits that a 6-bit value does not use; dac8 then maps 42
            // to 170 and 63 to 255.
            pic->palette[i] = {dac8(data[pos] & 63), dac8(data[pos + 1] & 63),
                               dac8(data[pos + 2] & 63)};
            pos += 3;
        }
    }
    pic->font = rom_font(RomFont::Vga8x16);
    if (flags & 2) {
        const int glyphs = (flags & 16) ? 512 : 256;
        // The height matters when the file brings its own font; otherwise the field is ignored and
        // the ROM font's 16 lines apply.
        if (font_height < 1 || font_height > 32) {
            *error = "the XBin font height " + std::to_string(font_height) + " is not 1..32";
            return false;
        }
        const size_t bytes = static_cast<size_t>(glyphs) * font_height;
        if (n < pos + bytes) {
            *error = "the XBin font is cut short";
            return false;
        }
        pic->font.height = font_height;
        pic->font.glyphs = glyphs;
        pic->font.bits.assign(data + pos, data + pos + bytes);
        pos += bytes;
    }
    // The XBin header decides here. The SAUCE record has served to find the end of the data, and
    // its flags and font name are not applied.
    pic->ice = (flags & 8) != 0;
    pic->letter_spacing = 0;
    pic->aspect = 0;
    pic->font_name.clear();
    pic->width = width;
    pic->height = height;
    const size_t cells = static_cast<size_t>(width) * height;
    pic->chars.assign(cells, ' ');
    pic->attrs.assign(cells, 0);
    size_t cell = 0;
    if (!(flags & 4)) {
        for (; cell < cells && pos + 1 < n; ++cell, pos += 2) {
            pic->chars[cell] = data[pos];
            pic->attrs[cell] = data[pos + 1];
        }
    } else {
        // Runs: a header byte (bits 7-6 the kind, bits 5-0 the count - 1), then the run.
        while (cell < cells && pos < n) {
            const uint8_t head = data[pos++];
            // The head 0xC4 is kind 3 with count 5: one character and one attribute follow and
            // fill five cells. Kind 1 shares the character, kind 2 the attribute, and kind 0
            // stores a pair for each cell.
            const int kind = head >> 6, count = (head & 63) + 1;
            uint8_t ch = 0, at = 0;
            if (kind == 1 || kind == 3) {
                if (pos >= n) break;
                ch = data[pos++];
            }
            if (kind == 2 || kind == 3) {
                if (pos >= n) break;
                at = data[pos++];
            }
            // A run that goes on past the last cell of the picture is cut there.
            for (int k = 0; k < count && cell < cells; ++k, ++cell) {
                if (kind == 0) {
                    if (pos + 1 >= n) break;
                    ch = data[pos++];
                    at = data[pos++];
                } else if (kind == 1) {
                    if (pos >= n) break;
                    at = data[pos++];
                } else if (kind == 2) {
                    if (pos >= n) break;
                    ch = data[pos++];
                }
                pic->chars[cell] = ch;
                pic->attrs[cell] = at;
            }
        }
    }
    if (cell < cells) {
        *error = "the XBin picture data is cut short (" + std::to_string(cell) + " of " +
                 std::to_string(cells) + " cells)";
        return false;
    }
    return true;
}

Layout modern_layout(const uint8_t* data, size_t size, const Sauce& s, const std::string& name) {
    auto ends_with = [&name](const char* ext) {
        const size_t k = std::strlen(ext);
        if (name.size() < k) return false;
        for (size_t i = 0; i < k; ++i) {
            char c = name[name.size() - k + i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c != ext[i]) return false;
        }
        return true;
    };
    // The signature is tested before the record's type, so a file that starts with it is XBin even
    // if its record says otherwise. ends_with folds the name's capitals alone, so its argument
    // must be lower case.
    if ((size >= 5 && std::memcmp(data, "XBIN\x1A", 5) == 0) ||
        (s.present && s.data_type == kDataXBin)) {
        return Layout::XBin;
    }
    // A record overrules the name: a .bin file whose record gives the character type is read as
    // text.
    if ((s.present && s.data_type == kDataBinaryText) || (!s.present && ends_with(".bin"))) {
        return Layout::Bin;
    }
    return Layout::Text;
}

bool decode_modern(const uint8_t* data, size_t size, const std::string& name,
                   const ModernOptions& opt, Picture* pic, std::string* error) {
    const Sauce s = read_sauce(data, size);
    switch (modern_layout(data, size, s, name)) {
        case Layout::XBin:
            return decode_xbin(data, size, pic, error);
        case Layout::Bin:
            return decode_bin(data, size, opt, pic, error);
        case Layout::Text:
            break;
    }
    // Reached for the text layout alone. A record naming some other kind of data is refused here
    // rather than drawn as garbage, while one without a type is tried as ANSI.
    if (s.present && s.data_type != kDataNone && s.data_type != kDataCharacter) {
        *error = std::string("a SAUCE ") + data_type_name(s.data_type) + " file is no text picture";
        return false;
    }
    return decode_ansi(data, size, opt, pic, error);
}

}  // namespace ormview::art
