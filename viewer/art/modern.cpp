// The scene's general forms: ANSI of any width without a row limit, XBin and BIN, with what
// their SAUCE records say about width, letter spacing, aspect, iCE colours and font.
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "art.h"
#include "code_pages.h"

namespace ormview::art {

namespace {

// PC colour for each ANSI colour number.
constexpr uint8_t kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The name is folded to lower case one ASCII letter at a time but ext is compared as given, so ext
// must be passed in lower case: ".IDF" in the name matches ".idf".
bool name_ends(const std::string& name, const char* ext) {
    const size_t k = std::strlen(ext);
    if (name.size() < k) return false;
    for (size_t i = 0; i < k; ++i) {
        char c = name[name.size() - k + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != ext[i]) return false;
    }
    return true;
}

// The font a SAUCE font name asks for ("IBM VGA", "IBM EGA43 866", ...); false when it names one
// we do not have. *lacking: characters of its code page the installed fonts do not have.
bool font_by_name(const std::string& name, Font* font, int* lacking) {
    // The name is split at its last blank when what follows is a number: "IBM EGA43 866" becomes
    // "IBM EGA43" and code page 866. "IBM VGA50" stays whole, since "VGA50" is not all digits, and
    // keeps code page 437.
    std::string n = name;
    int code_page = 437;
    const size_t blank = n.rfind(' ');
    // The length test counts the blank, so at most four digits reach std::stoi, which therefore
    // cannot throw for a number out of range.
    if (blank != std::string::npos && blank + 1 < n.size() &&
        n.find_first_not_of("0123456789", blank + 1) == std::string::npos &&
        n.size() - blank <= 5) {
        code_page = std::stoi(n.substr(blank + 1));
        n.resize(blank);
    }
    if (n == "IBM VGA") {
        *font = rom_font(RomFont::Vga8x16);
    } else if (n == "IBM VGA50" || n == "IBM EGA43") {
        *font = rom_font(RomFont::Vga8x8);
    } else if (n == "IBM EGA") {
        *font = rom_font(RomFont::Ega8x14);
    } else {
        return false;
    }
    *lacking = 0;
    if (code_page == 437) return true;
    // A code page is taken only in the height of the face already chosen, because its glyphs are
    // copied into that face's bits. Characters 00h-7Fh keep the ROM glyphs; the copy starts at
    // glyph 128, which at 16 lines is byte 2048.
    for (size_t i = 0; i < kCodePageGlyphCount; ++i) {
        const CodePageGlyphs& g = kCodePageGlyphs[i];
        if (g.code_page != code_page || g.height != font->height) continue;
        std::memcpy(font->bits.data() + 128 * g.height, g.upper,
                    128 * static_cast<size_t>(g.height));
        *lacking = g.lacking;
        return true;
    }
    // The base face is already in *font when its code page is not found, so a caller that gets
    // false has to set the font again, as apply_sauce does.
    return false;
}

// Sets the display properties that come from the record and leaves palette and cells alone. In
// decode_ansi it has to run before the interpreter, whose sequences may change ice afterwards.
void apply_sauce(const Sauce& s, Picture* pic) {
    pic->ice = s.ice();
    pic->letter_spacing = s.letter_spacing();
    pic->aspect = s.aspect();
    pic->font = rom_font(RomFont::Vga8x16);
    pic->font_name.clear();
    pic->font_lacking = 0;
    // font_name is filled in only when the requested font could not be supplied; an empty name
    // means that the record asked for none or that it was found.
    if (s.has_flags() && !s.font.empty() && !font_by_name(s.font, &pic->font, &pic->font_lacking)) {
        pic->font = rom_font(RomFont::Vga8x16);
        pic->font_name = s.font;
    }
    // EGA fonts (8x14, and the 8x8 of 43 rows) come from 8-dot modes.
    if (pic->letter_spacing == 0 && s.has_flags() && s.font.rfind("IBM EGA", 0) == 0) {
        pic->letter_spacing = 8;
    }
}

// Callers test this before they allocate, so that sizes read from a file cannot ask for unbounded
// memory. At 80 columns the limit of 33554432 cells allows 419430 rows.
bool too_large(size_t width, size_t rows, std::string* error) {
    if (width * rows <= kMaxCells) return false;
    *error = "the picture is too large (more than " + std::to_string(kMaxCells) + " cells)";
    return true;
}

// Colours beyond the 16, given to the cells of a picture: each distinct colour once, after the
// 16 of the palette.
class ExtendedColours {
  public:
    explicit ExtendedColours(Picture* pic) : pic_(pic) {}
    // Returns the index of c in the picture's colours, adding it when new. The first call turns
    // the picture into an extended one, so the palette must be final by then: it is copied, not
    // referred to.
    uint32_t index(Rgb c) {
        const uint32_t key = uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b;
        if (pic_->colours.empty()) {
            // The palette takes indices 0 to 15, so the first added colour gets 16. Cells that
            // already exist are marked as coloured by their attribute, which keeps fg and bg as
            // long as chars.
            pic_->colours.assign(pic_->palette.begin(), pic_->palette.end());
            pic_->fg.assign(pic_->chars.size(), Picture::kAttrColour);
            pic_->bg.assign(pic_->chars.size(), Picture::kAttrColour);
        }
        // seen_ knows the colours added through this object and not the palette's, so a colour
        // equal to a palette entry still gets an index of its own. The object must not outlive a
        // clearing of the picture's colours, or it would hand out indices that no longer exist.
        const auto it = seen_.find(key);
        if (it != seen_.end()) return it->second;
        const uint32_t i = static_cast<uint32_t>(pic_->colours.size());
        pic_->colours.push_back(c);
        seen_.emplace(key, i);
        return i;
    }

  private:
    Picture* pic_;
    std::unordered_map<uint32_t, uint32_t> seen_;
};

// Grows the picture to `rows` rows (the extended colours with it); false past the cell limit.
bool grow(Picture* pic, int width, size_t rows, std::string* error) {
    if (too_large(static_cast<size_t>(width), rows, error)) return false;
    // The cells are row-major, so lengthening the vectors keeps the old cells in place as long as
    // width is the one the picture was built with. Callers ask for more rows than there are; fewer
    // would cut the picture.
    pic->chars.resize(rows * width, ' ');
    pic->attrs.resize(rows * width, 0);
    if (pic->extended()) {
        pic->fg.resize(rows * width, Picture::kAttrColour);
        pic->bg.resize(rows * width, Picture::kAttrColour);
    }
    pic->height = static_cast<int>(rows);
    return true;
}

// The colour of 256-colour SGR number n (16 and above: the 6x6x6 cube, then 24 greys).
Rgb xterm_colour(int n) {
    // n must be 16 to 255. For 208 the cube index is 192, which gives levels 5, 2 and 0: red 255,
    // green 135, blue 0. The greys run from 8 at 232 to 238 at 255.
    if (n < 232) {
        static const uint8_t kLevel[6] = {0, 95, 135, 175, 215, 255};
        n -= 16;
        return {kLevel[n / 36], kLevel[n / 6 % 6], kLevel[n % 6]};
    }
    const uint8_t v = static_cast<uint8_t>(8 + 10 * (n - 232));
    return {v, v, v};
}

int hex_digit(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The interpreter of the modern form. Cursor moves stay inside the width; rows grow as text is
// written; sequences it does not know are read to their final byte and skipped.
class AnsiDecoder {
  public:
    // deferred_wrap: after the last column the cursor waits there until the next character
    // (terminals' way; files made for them have full rows followed by CR LF).
    AnsiDecoder(Picture* pic, int width, bool bare_lf, bool pcboard, bool deferred_wrap)
        : pic_(pic),
          width_(width),
          lf_(bare_lf),
          pcboard_(pcboard),
          deferred_(deferred_wrap),
          ext_(pic) {
        // Emptying the picture here lets decode_ansi run a second decoder over the same one. The
        // colours have to go together with the old decoder's ext_, whose table of indices refers
        // to them. Palette, font and ice are kept.
        pic_->width = width;
        pic_->height = 0;
        pic_->chars.clear();
        pic_->attrs.clear();
        pic_->colours.clear();
        pic_->fg.clear();
        pic_->bg.clear();
    }

    // A state machine over single bytes: Text draws, Escape has seen ESC, Csi collects parameters
    // up to the final byte. It fails only when put cannot grow the picture; a sequence cut off by
    // the end of the data is dropped.
    bool run(const uint8_t* p, size_t n, std::string* error) {
        for (size_t i = 0; i < n; ++i) {
            const uint8_t c = p[i];
            if (state_ == State::Text) {
                if (c == 27) {
                    state_ = State::Escape;
                } else if (c == 13) {
                    x_ = 0;
                } else if (c == 10) {
                    // A line feed moves the cursor without adding a row; the picture grows when
                    // put writes there, so trailing line feeds leave no rows behind.
                    ++y_;
                    if (lf_) x_ = 0;
                } else if (c == '@' && pcboard_ && pcboard_code(p, n, &i)) {
                    // a colour code or a clear screen, taken whole
                } else if (!put(c, error)) {
                    return false;
                }
            } else if (state_ == State::Escape) {
                if (c == '[') {
                    state_ = State::Csi;
                    params_.clear();
                    private_ = false;
                    // -1 means that no digit has come since the last separator. It tells an empty
                    // parameter from a written 0, so that ESC[m ends with an empty list.
                    current_ = -1;
                } else if (c != 27) {
                    state_ = State::Text;  // ESC and one byte: nothing we draw
                }
            } else if (c >= '0' && c <= '9') {
                // The cap keeps the next multiplication within int however many digits follow:
                // 99999 * 10 + 9 is the largest value formed.
                current_ = std::min(99999, (current_ < 0 ? 0 : current_) * 10 + (c - '0'));
            } else if (c == ';') {
                // An empty parameter holds its place as 0, which param later turns into the
                // default: ESC[;5H is row 1, column 5.
                params_.push_back(current_ < 0 ? 0 : current_);
                current_ = -1;
            } else if (c >= 0x3C && c <= 0x3F) {
                // The bytes < = > ? mark a private sequence. command uses the flag to keep such an
                // m away from the colours and to recognise ESC[?33h.
                private_ = true;
            } else if (c >= 0x20 && c <= 0x2F) {
                // intermediate bytes
            } else if (c == 27) {
                state_ = State::Escape;  // a stray ESC ends the sequence and starts another
            } else {
                if (current_ >= 0) params_.push_back(current_);
                // Any other byte here, such as a control character, ends the sequence without
                // effect and is itself not drawn.
                if (c >= 0x40 && c <= 0x7E) command(static_cast<char>(c));
                state_ = State::Text;
            }
            // Without this bound a long stream of semicolons would grow the list as long as the
            // data lasts.
            if (params_.size() > 32) params_.resize(32);
        }
        return true;
    }

  private:
    enum class State { Text, Escape, Csi };

    // A parameter of 0 counts as absent, so ESC[0C moves one column just as ESC[C does. Callers to
    // whom 0 has a meaning of its own pass 0 as the default.
    int param(size_t i, int dflt) const {
        return i < params_.size() && params_[i] != 0 ? params_[i] : dflt;
    }

    // After a character in the last column the cursor is at the start of the next row, as DOS
    // editors and ANSI.SYS put it.
    bool put(uint8_t c, std::string* error) {
        // Reached with deferred wrap, where x_ may rest at width_ after the last column; the
        // pending move to the next row is made now that a character needs the space.
        if (x_ >= width_) {
            x_ = 0;
            ++y_;
        }
        // The cursor may be far below the last row after moves or line feeds; all rows in between
        // are created here as blanks.
        if (y_ >= pic_->height && !grow(pic_, width_, static_cast<size_t>(y_) + 1, error)) {
            return false;
        }
        const size_t cell = static_cast<size_t>(y_) * width_ + x_;
        pic_->chars[cell] = c;
        pic_->attrs[cell] = attr_;
        if (pic_->extended()) {
            pic_->fg[cell] = fg_;
            pic_->bg[cell] = bg_;
        }
        // With 80 columns, 80 characters and then CR LF leave the cursor on the second row below
        // when wrapping at once, since the wrap and the LF each move down. With deferred wrap CR
        // takes x_ from 80 to 0 and the LF makes the single move.
        if (++x_ >= width_ && !deferred_) {
            x_ = 0;
            ++y_;
        }
        return true;
    }

    // PCBoard's @Xbf (background and foreground as hexadecimal digits) and @CLS@ at p[*i].
    bool pcboard_code(const uint8_t* p, size_t n, size_t* i) {
        // On success *i is left on the last byte of the code, because the loop in run steps past
        // it. On false it is untouched and run draws the @ as an ordinary character.
        const size_t at = *i;
        if (at + 3 < n && (p[at + 1] == 'X' || p[at + 1] == 'x')) {
            const int b = hex_digit(p[at + 2]), f = hex_digit(p[at + 3]);
            if (b < 0 || f < 0) return false;
            // @X1F gives attribute 1Fh. Extended colours are dropped in the next step, since they
            // would otherwise override the attribute in the cells that follow.
            attr_ = static_cast<uint8_t>(b << 4 | f);
            fg_ = bg_ = Picture::kAttrColour;
            *i = at + 3;
            return true;
        }
        if (at + 4 < n && std::memcmp(p + at + 1, "CLS@", 4) == 0) {
            clear();
            *i = at + 4;
            return true;
        }
        return false;
    }

    void clear() {
        // The rows stay and are blanked, so the height never shrinks here. The current colours
        // also stay in force. The last two fills do nothing while the picture has no extended
        // colours, as those vectors are empty.
        std::fill(pic_->chars.begin(), pic_->chars.end(), ' ');
        std::fill(pic_->attrs.begin(), pic_->attrs.end(), 0);
        std::fill(pic_->fg.begin(), pic_->fg.end(), Picture::kAttrColour);
        std::fill(pic_->bg.begin(), pic_->bg.end(), Picture::kAttrColour);
        x_ = y_ = 0;
    }

    // Blanks the columns from .. to - 1 in the current background. A row not yet written is left
    // uncreated, so erasing never makes the picture taller.
    void erase(int row, int from, int to) {
        if (row >= pic_->height) return;
        for (int c = std::max(0, from); c < std::min(to, width_); ++c) {
            const size_t cell = static_cast<size_t>(row) * width_ + c;
            pic_->chars[cell] = ' ';
            pic_->attrs[cell] = attr_;
            if (pic_->extended()) {
                // A space shows no foreground, so only the background needs the extended colour.
                pic_->fg[cell] = Picture::kAttrColour;
                pic_->bg[cell] = bg_;
            }
        }
    }

    // SGR 38/48 from params_[i]: 5;n or 2;r;g;b. Returns how many parameters it took.
    size_t extended_colour(size_t i, bool foreground) {
        // params_[i] is the 38 or 48 itself. The returned count leaves the caller's index on the
        // last parameter used, and the loop's own increment goes on from there: in 38;5;208;1 the
        // count is 2 and the next code read is 1.
        const int kind = i + 1 < params_.size() ? params_[i + 1] : 0;
        if (kind == 5 && i + 2 < params_.size()) {
            const int n = std::min(255, params_[i + 2]);
            if (n < 16) {
                // The 16 colours by number: as SGR 30-37 and 90-97 (40-47, 100-107) set them.
                const uint8_t pc = static_cast<uint8_t>(kPcColour[n & 7] | (n & 8));
                if (foreground) {
                    attr_ = static_cast<uint8_t>((attr_ & 0xF0) | pc);
                    fg_ = Picture::kAttrColour;
                } else {
                    attr_ = static_cast<uint8_t>((attr_ & 0x0F) | pc << 4);
                    // Bit 3 of the colour lands in attribute bit 7, which would otherwise mean
                    // blinking, so the picture is switched to bright backgrounds.
                    if (pc & 8) pic_->ice = true;
                    bg_ = Picture::kAttrColour;
                }
            } else {
                (foreground ? fg_ : bg_) = ext_.index(xterm_colour(n));
            }
            return 2;
        }
        if (kind == 2 && i + 4 < params_.size()) {
            const Rgb c{static_cast<uint8_t>(std::min(255, params_[i + 2])),
                        static_cast<uint8_t>(std::min(255, params_[i + 3])),
                        static_cast<uint8_t>(std::min(255, params_[i + 4]))};
            (foreground ? fg_ : bg_) = ext_.index(c);
            return 4;
        }
        // A list cut short still has its operands skipped, so that a leftover 5 or 31 is not taken
        // for an attribute code of its own. For an unknown kind just the kind is skipped.
        return kind == 5 ? 2 : kind == 2 ? 4 : 1;
    }

    void sgr() {
        // ESC[m without parameters is a reset, the same as ESC[0m.
        if (params_.empty()) params_.push_back(0);
        for (size_t i = 0; i < params_.size(); ++i) {
            const int v = params_[i];
            if (v == 0) {
                attr_ = 7;
                fg_ = bg_ = Picture::kAttrColour;
            } else if (v == 1) {
                attr_ |= 0x08;
            } else if (v == 5 || v == 6) {
                attr_ |= 0x80;
            } else if (v == 7) {
                // Reverse is carried out on the colours at once and not remembered, so a second 7
                // swaps them back. Bits 3 and 7 stay where they are: 1Eh becomes 69h. The extended
                // colours are swapped along, each still paired with its half of the attribute.
                attr_ = static_cast<uint8_t>((attr_ & 0x88) | (attr_ & 7) << 4 | (attr_ >> 4 & 7));
                std::swap(fg_, bg_);
            } else if (v == 22) {
                attr_ &= 0xF7;
            } else if (v == 25) {
                attr_ &= 0x7F;
            } else if (v >= 30 && v <= 37) {
                // Bit 3 is kept, so intensity set earlier survives a change of colour: after
                // ESC[1m on attribute 07h, code 31 gives 0Ch. The codes 90 to 97 set the bit
                // themselves.
                attr_ = static_cast<uint8_t>((attr_ & 0xF8) | kPcColour[v - 30]);
                // An extended colour outranks the attribute, so choosing one of the 16 has to
                // cancel it. The other plain colour codes do the same for their half.
                fg_ = Picture::kAttrColour;
            } else if (v == 39) {
                attr_ = static_cast<uint8_t>((attr_ & 0xF8) | 7);
                fg_ = Picture::kAttrColour;
            } else if (v >= 40 && v <= 47) {
                attr_ = static_cast<uint8_t>((attr_ & 0x8F) | kPcColour[v - 40] << 4);
                bg_ = Picture::kAttrColour;
            } else if (v == 49) {
                attr_ &= 0x8F;
                bg_ = Picture::kAttrColour;
            } else if (v >= 90 && v <= 97) {
                attr_ = static_cast<uint8_t>((attr_ & 0xF0) | 8 | kPcColour[v - 90]);
                fg_ = Picture::kAttrColour;
            } else if (v >= 100 && v <= 107) {
                attr_ = static_cast<uint8_t>((attr_ & 0x0F) | 0x80 | kPcColour[v - 100] << 4);
                pic_->ice = true;
                bg_ = Picture::kAttrColour;
            } else if (v == 38 || v == 48) {
                i += extended_colour(i, v == 38);
            }
        }
    }

    void command(char c) {
        switch (c) {
            case 'A':
                // Vertical moves change y_ alone and create no rows.
                y_ = std::max(0, y_ - param(0, 1));
                break;
            case 'B':
                y_ = std::min(kMaxRow, y_ + param(0, 1));
                break;
            case 'C':
                x_ = std::min(width_ - 1, x_ + param(0, 1));
                break;
            case 'D':
                // With deferred wrap x_ may be width_, one past the last column; it counts as the
                // last column before the move, so the step left is not one short.
                x_ = std::max(0, std::min(x_, width_ - 1) - param(0, 1));
                break;
            case 'H':
            case 'f':
                // Positions are 1-based in the sequence and 0-based here. param never yields 0
                // with a default of 1, so neither coordinate can become negative: ESC[5H is row 4,
                // column 0.
                y_ = std::min(kMaxRow, param(0, 1) - 1);
                x_ = std::min(width_ - 1, param(1, 1) - 1);
                break;
            case 'J':
                if (param(0, 0) == 2) clear();
                break;
            case 'K': {
                const int mode = param(0, 0);
                if (mode == 0) erase(y_, x_, width_);
                // The end is exclusive, so x_ + 1 takes in the cell under the cursor; erase clamps
                // it to the width when x_ waits past the last column.
                if (mode == 1) erase(y_, 0, x_ + 1);
                if (mode == 2) erase(y_, 0, width_);
                break;
            }
            case 'm':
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

    // Bounds the row that moves can reach, so that adding a parameter cannot overflow. At 80
    // columns this is far past the cell limit, and a character written there makes grow fail with
    // its message.
    static constexpr int kMaxRow = 1 << 24;
    Picture* pic_;
    int width_;
    bool lf_, pcboard_, deferred_;
    ExtendedColours ext_;
    State state_ = State::Text;
    std::vector<int> params_;
    // The parameter being read, or -1 while it has no digits.
    int current_ = -1;
    bool private_ = false;
    // The cursor, 0-based. x_ stays below width_ except with deferred wrap, where it may equal it.
    // y_ may lie below the last row of the picture.
    int x_ = 0, y_ = 0, saved_x_ = 0, saved_y_ = 0;
    uint8_t attr_ = 7;
    // Colours for the next cells: an index into the picture's colours, or kAttrColour to follow
    // attr_.
    uint32_t fg_ = Picture::kAttrColour, bg_ = Picture::kAttrColour;
};

// A row of nothing but blanks on black.
bool blank_row(const Picture& pic, int row) {
    // Characters 0, 32 and 255 count as blanks. The foreground is ignored because none of them is
    // meant to show it; the background must be black, where index 0 is the palette's first colour.
    for (int c = 0; c < pic.width; ++c) {
        const size_t i = static_cast<size_t>(row) * pic.width + c;
        const uint8_t ch = pic.chars[i];
        if ((ch != ' ' && ch != 0 && ch != 255) || (pic.attrs[i] & 0x70)) return false;
        if (pic.extended() && pic.bg[i] != Picture::kAttrColour && pic.bg[i] != 0) return false;
    }
    return true;
}

uint32_t be32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// A font of 256 glyphs of 16 lines from the file.
void load_font16(const uint8_t* p, Picture* pic) {
    pic->font.height = 16;
    pic->font.glyphs = 256;
    pic->font.bits.assign(p, p + 4096);
}

// Drops the extended colours with the old cells, so it has to come before the first
// ExtendedColours::index on the picture. With rows 0 it leaves an empty picture for grow to
// extend.
void start_cells(Picture* pic, int width, size_t rows) {
    pic->width = width;
    pic->height = static_cast<int>(rows);
    pic->chars.assign(rows * width, ' ');
    pic->attrs.assign(rows * width, 0);
    pic->colours.clear();
    pic->fg.clear();
    pic->bg.clear();
    pic->font_name.clear();
    pic->aspect = 0;
}

constexpr char kTundraSignature[] = "\x18TUNDRA24";
// The literal is in two pieces because a hexadecimal escape takes in all the hex digits that
// follow it; joined to the 1 it would be read as a different character.
constexpr char kIdfSignature[] =
    "\x04"
    "1.4";

}  // namespace

bool decode_ansi(const uint8_t* data, size_t size, const ModernOptions& opt, Picture* pic,
                 std::string* error, bool pcboard) {
    const Sauce s = read_sauce(data, size);
    const bool text_sauce = s.present && s.data_type == kDataCharacter &&
                            (s.file_type <= 2 || s.file_type == 4 || s.file_type == 8);
    // The option outranks the record, and the record outranks the default of 80.
    int width = opt.width;
    if (width == 0 && text_sauce) width = s.tinfo[0];
    if (width <= 0) width = 80;
    if (width > 4096) {
        *error = "width " + std::to_string(width) + " is more than 4096 columns";
        return false;
    }
    pic->palette = vga_palette();
    apply_sauce(s, pic);
    // A file made where lines end in LF alone.
    const size_t n = s.data_size;
    pic->lf_only =
        !opt.bare_lf && n > 0 && !std::memchr(data, '\r', n) && std::memchr(data, '\n', n);
    const bool lf = opt.bare_lf || pic->lf_only;
    // Each pass starts a fresh decoder with its cursor home and default colours, and replaces the
    // cells of the pass before.
    auto run = [&](bool deferred) {
        AnsiDecoder d(pic, width, lf, pcboard, deferred);
        return d.run(data, n, error);
    };
    // The rows up to the last that is not blank.
    auto used_rows = [pic] {
        int h = pic->height;
        while (h > 0 && blank_row(*pic, h - 1)) --h;
        return h;
    };
    if (!run(false)) return false;
    // The number of lines the record gives: a file that has them only when the cursor waits in
    // the last column was made that way; blank rows past them go, missing ones come.
    const int lines = text_sauce ? s.tinfo[1] : 0;
    // Take 25 full rows of 80, each followed by CR LF, in a file whose record says 25 lines:
    // wrapping at once puts them on every second row, 49 rows in all, while deferred wrap gives
    // 25.
    if (lines > 0 && used_rows() > lines) {
        // The second pass overwrites *pic, so the first result is kept and put back when deferring
        // the wrap does not bring the rows within the record's number either.
        Picture wrapped = *pic;
        if (!run(true)) return false;
        if (used_rows() > lines) *pic = std::move(wrapped);
    }
    // A file that draws nothing still yields one blank row. This cannot meet the cell limit, as
    // the width is at most 4096.
    if (pic->height == 0) grow(pic, width, 1, error);
    if (lines > 0) {
        // Only blank rows are cut, so a picture with drawing past the record's number of lines
        // keeps it.
        int h = pic->height;
        while (h > lines && blank_row(*pic, h - 1)) --h;
        if (h < lines) h = lines;
        if (h != pic->height) {
            // Growing goes through grow because the line count comes from the file and must pass
            // the cell limit; it also lengthens the extended colours.
            if (h > pic->height && !grow(pic, width, static_cast<size_t>(h), error)) return false;
            pic->resize(width, h);
        }
    }
    return true;
}

bool decode_bin(const uint8_t* data, size_t size, const ModernOptions& opt, Picture* pic,
                std::string* error) {
    const Sauce s = read_sauce(data, size);
    int width = opt.width;
    if (width == 0 && s.present && s.data_type == kDataBinaryText && s.file_type > 0) {
        // The record stores half the width: a file type of 80 means 160 columns.
        width = s.file_type * 2;
    }
    if (width <= 0) width = 160;
    if (width > 4096) {
        *error = "width " + std::to_string(width) + " is more than 4096 columns";
        return false;
    }
    // Without a record every byte is a cell's (1Ah too: the → glyph, or an attribute).
    const size_t bytes = s.present ? s.data_size : size;
    // An odd last byte has no attribute and is left out.
    const size_t cells = bytes / 2;
    // Rounded up to whole rows: at 80 columns 2000 cells make 25 rows and 2001 make 26, the rest
    // of the last row staying blank. Empty data gives one row.
    const size_t rows = std::max<size_t>(1, (cells + width - 1) / width);
    if (too_large(static_cast<size_t>(width), rows, error)) return false;
    pic->palette = vga_palette();
    apply_sauce(s, pic);
    start_cells(pic, width, rows);
    // A Picture may be used again after a text file, so the flag is reset.
    pic->lf_only = false;
    for (size_t i = 0; i < cells; ++i) {
        pic->chars[i] = data[2 * i];
        pic->attrs[i] = data[2 * i + 1];
    }
    return true;
}

bool decode_xbin(const uint8_t* data, size_t size, Picture* pic, std::string* error) {
    const Sauce s = read_sauce(data, size);
    const size_t n = s.data_size;
    if (n < 5 || std::memcmp(data, "XBIN\x1A", 5) != 0) {
        *error = "not an XBin file (no XBIN header)";
        return false;
    }
    if (n < 11) {
        *error = "the XBin header is cut short (" + std::to_string(n) + " of 11 bytes)";
        return false;
    }
    // Both sizes are 16-bit little-endian: the bytes 50h 00h are a width of 80.
    const int width = data[5] | data[6] << 8, height = data[7] | data[8] << 8;
    const int font_height = data[9];
    // As used below: bit 0 a palette follows, bit 1 a font follows, bit 2 the cells are run-length
    // coded, bit 3 bright backgrounds, bit 4 a font of 512 glyphs. pos walks over the optional
    // parts in that order, so each must be passed before the next can be found.
    const uint8_t flags = data[10];
    if (width == 0 || height == 0) {
        *error = "the XBin picture has no cells";
        return false;
    }
    if (too_large(static_cast<size_t>(width), static_cast<size_t>(height), error)) return false;
    size_t pos = 11;
    pic->palette = vga_palette();
    if (flags & 1) {
        if (n < pos + 48) {
            *error = "the XBin palette is cut short";
            return false;
        }
        // 16 colours of three 6-bit values make the 48 bytes. The mask keeps stray high bits from
        // spilling into dac8's result.
        for (int i = 0; i < 16; ++i) {
            pic->palette[i] = {dac8(data[pos] & 63), dac8(data[pos + 1] & 63),
                               dac8(data[pos + 2] & 63)};
            pos += 3;
        }
    }
    pic->font = rom_font(RomFont::Vga8x16);
    if (flags & 2) {
        const int glyphs = (flags & 16) ? 512 : 256;
        // The height matters only when a font follows; without one the field is ignored and the
        // ROM font stays.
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
    pic->ice = (flags & 8) != 0;
    // XBin fonts are eight dots wide; a record may still ask for nine.
    pic->letter_spacing = s.present && ((s.flags >> 1) & 3) == 2 ? 9 : 8;
    start_cells(pic, width, static_cast<size_t>(height));
    pic->lf_only = false;
    const size_t cells = static_cast<size_t>(width) * height;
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
            // C4h is kind 3 with a count of 5: one character and one attribute, repeated five
            // times. Kind 1 fixes the character and reads an attribute per cell, kind 2 the
            // reverse, and kind 0 reads both for each cell.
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
            // A run may cross the end of a row, and one that goes past the last cell is cut there.
            for (int k = 0; k < count && cell < cells; ++k, ++cell) {
                if (kind == 0) {
                    // Data ending within a run leaves cell short of cells, which the check after
                    // the loop reports.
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

bool decode_tundra(const uint8_t* data, size_t size, Picture* pic, std::string* error) {
    const Sauce s = read_sauce(data, size);
    const size_t n = s.data_size;
    if (n < 9 || std::memcmp(data, kTundraSignature, 9) != 0) {
        *error = "not a TundraDraw file (no TUNDRA24 header)";
        return false;
    }
    constexpr int kWidth = 80;
    pic->palette = vga_palette();
    apply_sauce(s, pic);
    start_cells(pic, kWidth, 0);
    pic->lf_only = false;
    ExtendedColours ext(pic);
    uint32_t fg = Picture::kAttrColour, bg = Picture::kAttrColour;
    auto colour = [&](const uint8_t* p) {
        // The first of the four bytes is passed over.
        return ext.index({p[1], p[2], p[3]});  // 00h, red, green, blue
    };
    size_t row = 0, col = 0;
    for (size_t i = 9; i < n; ++i) {
        uint8_t c = data[i];
        if (c == 1) {  // the cursor: row and column, 32 bits each
            // A code cut short by the end of the data stops the decoding, and what was drawn so
            // far is still a valid picture.
            if (i + 8 >= n) break;
            // The clamp keeps row + 1 and the cell arithmetic in range; a character drawn that far
            // down fails in grow. The column is held within the 80.
            row = std::min<size_t>(be32(data + i + 1), kMaxCells);
            col = std::min<size_t>(be32(data + i + 5), kWidth - 1);
            i += 8;
            continue;
        }
        if (c == 2 || c == 4) {  // a colour and the character drawn in it
            if (i + 5 >= n) break;
            (c == 2 ? fg : bg) = colour(data + i + 2);
            // The character follows the code byte, ahead of the colour, and is drawn even when its
            // value is that of a code.
            c = data[i + 1];
            i += 5;
        } else if (c == 6) {  // both colours and the character
            if (i + 9 >= n) break;
            // Ten bytes in all: the code, the character, four for the foreground and four for the
            // background. The loop's increment passes the last.
            fg = colour(data + i + 2);
            bg = colour(data + i + 6);
            c = data[i + 1];
            i += 9;
        }
        if (row >= static_cast<size_t>(pic->height) && !grow(pic, kWidth, row + 1, error)) {
            return false;
        }
        const size_t cell = row * kWidth + col;
        pic->chars[cell] = c;
        // The attribute shows where no colour code has come yet: light grey on black.
        pic->attrs[cell] = 7;
        // Before the first colour code fg and bg are empty and must not be indexed.
        if (pic->extended()) {
            pic->fg[cell] = fg;
            pic->bg[cell] = bg;
        }
        if (++col == kWidth) {
            col = 0;
            ++row;
        }
    }
    if (pic->height == 0) grow(pic, kWidth, 1, error);
    return true;
}

bool decode_adf(const uint8_t* data, size_t size, Picture* pic, std::string* error) {
    const Sauce s = read_sauce(data, size);
    size_t n = s.present ? s.data_size : size;
    // With a record the data may end in the 1Ah that precedes it, which is no part of the cells.
    // Without one every byte counts.
    if (s.present && n > 0 && data[n - 1] == 0x1A) --n;
    constexpr size_t kHeader = 1 + 192 + 4096;
    if (n < kHeader) {
        *error = "the ADF header is cut short (" + std::to_string(n) + " of " +
                 std::to_string(kHeader) + " bytes)";
        return false;
    }
    // The 16 text colours are these of the EGA's 64.
    static const uint8_t kEga[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
    for (int i = 0; i < 16; ++i) {
        // Colour 6 is entry 20 of the 64, so its three bytes begin at offset 1 + 60. The first
        // byte of the file is not read, and the font follows the palette at 193.
        const uint8_t* c = data + 1 + 3 * kEga[i];
        pic->palette[i] = {dac8(c[0] & 63), dac8(c[1] & 63), dac8(c[2] & 63)};
    }
    load_font16(data + 193, pic);
    constexpr int kWidth = 80;
    const size_t cells = (n - kHeader) / 2;
    const size_t rows = std::max<size_t>(1, (cells + kWidth - 1) / kWidth);
    if (too_large(kWidth, rows, error)) return false;
    start_cells(pic, kWidth, rows);
    pic->lf_only = false;
    pic->ice = true;
    pic->letter_spacing = 8;
    for (size_t i = 0; i < cells; ++i) {
        pic->chars[i] = data[kHeader + 2 * i];
        pic->attrs[i] = data[kHeader + 2 * i + 1];
    }
    return true;
}

bool decode_idf(const uint8_t* data, size_t size, Picture* pic, std::string* error) {
    const Sauce s = read_sauce(data, size);
    size_t n = s.present ? s.data_size : size;
    if (s.present && n > 0 && data[n - 1] == 0x1A) --n;
    if (n < 4 || std::memcmp(data, kIdfSignature, 4) != 0) {
        *error = "not an iCE Draw file (no IDF header)";
        return false;
    }
    // The cells have no length of their own: they fill what lies between the 12-byte header and
    // the font and palette at the very end.
    constexpr size_t kHeader = 12, kTail = 4096 + 48;
    if (n < kHeader + kTail) {
        *error = "the IDF file is cut short (" + std::to_string(n) + " bytes; its header, font " +
                 "and palette are " + std::to_string(kHeader + kTail) + ")";
        return false;
    }
    auto u16 = [data](size_t at) { return data[at] | data[at + 1] << 8; };
    // Both columns belong to the area, so 0 and 79 make a width of 80.
    const int x1 = u16(4), x2 = u16(8);
    if (x2 < x1 || x2 - x1 + 1 > 4096) {
        *error = "the IDF area is " + std::to_string(x2 - x1 + 1) + " columns wide";
        return false;
    }
    const int width = x2 - x1 + 1;
    const size_t end = n - kTail;
    load_font16(data + end, pic);
    for (int i = 0; i < 16; ++i) {
        const uint8_t* c = data + end + 4096 + 3 * i;
        pic->palette[i] = {dac8(c[0] & 63), dac8(c[1] & 63), dac8(c[2] & 63)};
    }
    start_cells(pic, width, 0);
    pic->lf_only = false;
    pic->ice = true;
    pic->letter_spacing = 8;
    size_t cell = 0;
    auto put = [&](uint8_t ch, uint8_t at) {
        // Cells are counted in one sequence, so a run goes on into the next row by itself and rows
        // are added as it reaches them.
        const size_t row = cell / width;
        if (row >= static_cast<size_t>(pic->height) && !grow(pic, width, row + 1, error)) {
            return false;
        }
        pic->chars[cell] = ch;
        pic->attrs[cell] = at;
        ++cell;
        return true;
    };
    for (size_t i = kHeader; i + 1 < end;) {
        // 01 00 05 00 41 07 draws five times A in attribute 07h, and a count of 0 draws nothing.
        // The same two bytes too near the end to hold a whole run are drawn as a plain cell.
        if (data[i] == 1 && data[i + 1] == 0 && i + 5 < end) {
            // A run: 01h 00h, the count (16 bits), the character and attribute repeated.
            const int count = u16(i + 2);
            for (int k = 0; k < count; ++k) {
                if (!put(data[i + 4], data[i + 5])) return false;
            }
            i += 6;
        } else {
            if (!put(data[i], data[i + 1])) return false;
            i += 2;
        }
    }
    if (pic->height == 0) grow(pic, width, 1, error);
    return true;
}

Layout modern_layout(const uint8_t* data, size_t size, const Sauce& s, const std::string& name) {
    auto starts = [&](const char* sig, size_t k) {
        return size >= k && std::memcmp(data, sig, k) == 0;
    };
    // The order of the tests decides conflicts: signatures come first, then the record's type,
    // then the name, and the search for colour codes last.
    if (starts("XBIN\x1A", 5) || (s.present && s.data_type == kDataXBin)) return Layout::XBin;
    if (starts(kTundraSignature, 9)) return Layout::Tundra;
    // This signature is short, so when a record is present it counts only together with the name.
    if (starts(kIdfSignature, 4) && (!s.present || name_ends(name, ".idf"))) return Layout::Idf;
    if (s.present) {
        if (s.data_type == kDataBinaryText) return Layout::Bin;
        if (s.data_type == kDataCharacter && s.file_type == 4) return Layout::PcBoard;
        if (s.data_type == kDataCharacter && s.file_type == 8) return Layout::Tundra;
    }
    if (name_ends(name, ".adf")) return Layout::Adf;
    if (name_ends(name, ".idf")) return Layout::Idf;
    if (name_ends(name, ".tnd")) return Layout::Tundra;
    // These two endings are considered only without a record, unlike the endings above and .pcb.
    if (!s.present && name_ends(name, ".bin")) return Layout::Bin;
    if (!s.present && name_ends(name, ".xb")) return Layout::XBin;
    if (name_ends(name, ".pcb")) return Layout::PcBoard;
    // PCBoard colour codes in a file without escape sequences.
    const size_t n = s.data_size;
    // A single ESC anywhere in the data rules PCBoard out, whatever codes follow an @.
    if (!std::memchr(data, 27, n)) {
        for (const uint8_t* p = data; (p = static_cast<const uint8_t*>(
                                           std::memchr(p, '@', n - static_cast<size_t>(p - data))));
             ++p) {
            // At least four bytes must be left for the X and two digits to be read. An @ that
            // starts no code is stepped over, and the search ends when memchr finds no more.
            const size_t left = n - static_cast<size_t>(p - data);
            // Upper case only here: "@x" followed by two hexadecimal digits is found in plain
            // text too (mail addresses).
            if (left >= 4 && p[1] == 'X' && hex_digit(p[2]) >= 0 && hex_digit(p[3]) >= 0) {
                return Layout::PcBoard;
            }
        }
    }
    return Layout::Text;
}

const char* layout_name(Layout l) {
    switch (l) {
        case Layout::Text:
            return "ANSI";
        case Layout::XBin:
            return "XBin";
        case Layout::Bin:
            return "BIN";
        case Layout::Tundra:
            return "TundraDraw";
        case Layout::Adf:
            return "ArtWorx ADF";
        case Layout::Idf:
            return "iCE Draw IDF";
        case Layout::PcBoard:
            return "PCBoard";
    }
    return "";
}

// The text returned becomes decode_modern's whole error message.
std::string undrawable_type(const Sauce& s) {
    if (!s.present) return "";
    switch (s.data_type) {
        case kDataNone:
        case kDataBinaryText:
        case kDataXBin:
            return "";
        case kDataCharacter:
            if (s.file_type == 3 || s.file_type == 5 || s.file_type == 6) {
                return "a SAUCE " + file_type_name(s.data_type, s.file_type) +
                       " file, which ormart does not draw";
            }
            return "";
        default:
            // Numbers above the last type handled by name are reported as numbers.
            if (s.data_type > kDataExecutable) {
                return "a SAUCE record of data type " + std::to_string(s.data_type) +
                       ", which ormart does not draw";
            }
            return std::string("a SAUCE ") + data_type_name(s.data_type) +
                   " file is no text picture";
    }
}

bool decode_modern(const uint8_t* data, size_t size, const std::string& name,
                   const ModernOptions& opt, Picture* pic, std::string* error) {
    const Sauce s = read_sauce(data, size);
    // Refusal comes before the layout is looked for, so a record naming an undrawable type wins
    // over a signature in the data.
    const std::string refused = undrawable_type(s);
    if (!refused.empty()) {
        *error = refused;
        return false;
    }
    // Amiga pictures are drawn in their own fonts, of other shapes and cell sizes than the PC's.
    if (s.has_flags() && s.font.rfind("Amiga", 0) == 0) {
        *error = "drawn in the font '" + s.font + "', and no Amiga font is installed";
        return false;
    }
    // The decoders get the whole file and read the record again themselves. The options reach just
    // the BIN and text forms; the others fix their width or take it from the file.
    switch (modern_layout(data, size, s, name)) {
        case Layout::XBin:
            return decode_xbin(data, size, pic, error);
        case Layout::Bin:
            return decode_bin(data, size, opt, pic, error);
        case Layout::Tundra:
            return decode_tundra(data, size, pic, error);
        case Layout::Adf:
            return decode_adf(data, size, pic, error);
        case Layout::Idf:
            return decode_idf(data, size, pic, error);
        case Layout::PcBoard:
            return decode_ansi(data, size, opt, pic, error, true);
        case Layout::Text:
            break;
    }
    return decode_ansi(data, size, opt, pic, error);
}

}  // namespace ormview::art
