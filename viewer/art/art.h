// The art renderers: text-mode pictures (a grid of character and attribute cells with their
// palette and font) decoded from ANSI, XBin and BIN files and drawn into indexed images the way a
// VGA shows them, with the ROM fonts of the machine.
//
//   namespace art = ormview::art;
//   art::Picture pic;
//   std::string err;
//   if (art::decode_ormview(bytes.data(), bytes.size(), 25, &pic, &err)) {
//       art::Image img = art::render(pic, art::RenderOptions{});
//   }
//
// Images of any size can also be produced row by row (art::Renderer), so that a picture of
// thousands of rows never needs its whole image in memory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sauce.h"

namespace ormview::art {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// The 16 text colours of the VGA after a mode set (6-bit DAC values scaled to 8 bits).
const std::array<Rgb, 16>& vga_palette();
// A 6-bit DAC value as the VGA puts it on the screen.
inline uint8_t dac8(uint8_t v6) {
    return static_cast<uint8_t>((v6 << 2) | (v6 >> 4));
}

struct Font {
    int height = 16;            // lines per glyph (1..32)
    int glyphs = 256;           // 256, or 512 (attribute bit 3 selects the upper half)
    std::vector<uint8_t> bits;  // glyphs * height bytes, bit 7 the leftmost dot
};

enum class RomFont { Vga8x16, Ega8x14, Vga8x8 };
// One of the machine's ROM fonts (code page 437).
Font rom_font(RomFont which);

struct Picture {
    int width = 80;                     // columns
    int height = 0;                     // rows
    std::vector<uint8_t> chars, attrs;  // width * height, row-major
    std::array<Rgb, 16> palette = vga_palette();
    Font font = rom_font(RomFont::Vga8x16);
    // What the file says about itself (0: nothing): letter spacing 8 or 9, aspect 1 legacy
    // (stretch to 4:3) or 2 square pixels; ice true when attribute bit 7 is a bright background.
    int letter_spacing = 0;
    int aspect = 0;
    bool ice = false;
    std::string font_name;  // the font the file asked for, when it was one we lack
    int font_lacking = 0;   // characters of the font's code page drawn as U+FFFD (not installed)
    bool lf_only = false;   // a text file without CR, read with each LF as CR LF
    // Colours beyond the 16 (256-colour and 24-bit SGR, TundraDraw): the picture's whole
    // palette, the 16 first, and for each cell the index of its foreground and background in it,
    // or kAttrColour where the attribute says the colour. All empty for a picture of the 16
    // colours.
    static constexpr uint32_t kAttrColour = 0xFFFFFFFFu;
    std::vector<Rgb> colours;
    std::vector<uint32_t> fg, bg;
    bool extended() const { return !colours.empty(); }
    // The cell at (col, row); cells outside the grid are blank.
    uint8_t ch(int col, int row) const { return chars[static_cast<size_t>(row) * width + col]; }
    uint8_t attr(int col, int row) const { return attrs[static_cast<size_t>(row) * width + col]; }
    void resize(int w, int h);  // new cells are spaces, attribute 0
};

// How bit 7 of an attribute is shown.
enum class Blink {
    Ice,  // bright background
    On,   // blinking cell in its visible phase (foreground drawn), background 0..7
    Off,  // blinking cell in its hidden phase (foreground as background)
};

struct RenderOptions {
    int cell_width = 9;   // 8, or 9 (the ninth column repeats the eighth for C0h..DFh)
    bool aspect = false;  // stretch the rows to the 4:3 of the display (1.35 at 9, 1.2 at 8)
    int scale = 1;        // whole-pixel enlargement 1..8
    Blink blink = Blink::Ice;
    int first_row = 0;  // the text rows drawn: first_row .. first_row + rows - 1
    int rows = -1;      // -1: to the end of the picture
};

// An indexed image: one palette index per pixel.
struct Image {
    int width = 0, height = 0;
    std::vector<Rgb> palette;
    std::vector<uint8_t> pixels;  // width * height
    uint8_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    // 0xAABBGGRR words (bytes R, G, B, A in memory on little-endian machines).
    std::vector<uint32_t> rgba() const;
};

// An RGB image (three bytes a pixel), for thumbnails.
struct RgbImage {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
};

// Draws a picture row by row. The palette index of a pixel is the colour number 0..15.
class Renderer {
  public:
    Renderer(const Picture& pic, const RenderOptions& opt);
    int width() const { return width_; }
    int height() const { return height_; }
    const std::array<Rgb, 16>& palette() const { return pic_.palette; }
    const Picture& picture() const { return pic_; }
    // Output row y (0 .. height - 1), width() indices. Rows asked for in order are cheapest.
    void row(int y, uint8_t* out);
    // Output row y as two pixels a byte, the first in the high four bits: (width() + 1) / 2
    // bytes, the partner of an odd last pixel 0.
    void row_packed(int y, uint8_t* out);
    // Whether any cell of the drawn rows blinks (attribute bit 7 under Blink::On/Off).
    bool has_blink() const;
    // For a picture of extended colours: output row y as indices into the picture's colours
    // (width() of them), and as RGB (3 * width() bytes).
    void row_colours(int y, uint32_t* out);
    void row_rgb(int y, uint8_t* out);

  private:
    void draw_line(int line, uint8_t* out) const;  // one unscaled scan line
    int source_line(int y) const;                  // the scan line output row y shows
    const Picture& pic_;
    RenderOptions opt_;
    int first_row_, rows_;
    int line_width_, lines_;  // unscaled size
    int width_, height_;
    int cached_line_ = -1;
    std::vector<uint8_t> line_;
    std::vector<uint32_t> wide_line_;  // an unscaled line of row_colours
    int cached_wide_line_ = -1;
    std::vector<uint8_t> wide_;  // an enlarged row for row_packed
    struct Cell {
        uint32_t glyph;        // offset of its glyph in the font's bits
        const uint64_t* dots;  // glyph byte -> 0xF in the digits of its set dots (nine: the
                               // ninth repeats the eighth for C0h..DFh)
        uint64_t bg;           // the background colour in every digit
        uint64_t flip;         // foreground ^ background in every digit
    };
    std::vector<Cell> cells_;  // the cells of text row cells_row_, for row_packed
    int cells_row_ = -1;
};

// The whole image in memory; a picture of extended colours with at most 256 of them as indices
// into its colours (the palette), else only its first 256 colours are told apart.
Image render(const Picture& pic, const RenderOptions& opt);
// A thumbnail `width` pixels wide, every pixel the average of the area it covers.
RgbImage thumbnail(Renderer& r, int width);

// Height of `lines` scan lines stretched to the display's 4:3.
int aspect_height(int lines, int cell_width);

// ---- Decoders --------------------------------------------------------------------------------
// Each returns false with a message in *error when the data cannot be shown.

// As ORMVIEW's text view shows a file: its own interpreter, 80 columns, at most 400 rows, the
// first two 64000-byte halves of the file, the 8x16 font for 25 rows or the 8x8 for 50. The
// picture has at least one screen of rows. Attribute bit 7 is an intense background (ExColor).
bool decode_ormview(const uint8_t* data, size_t size, int screen_rows, Picture* pic,
                    std::string* error);

// ORMVIEW's graphic views, drawn whole: the picture as the view shows it, every row its
// scrolling reaches, one under the other, at the full width of the screen, so that each
// screenful of the view is a window of the image (the 32k-colour view shows only its first
// screenful; its image goes on down the picture the same way). Status lines are no part of it.
enum class View {
    Compact,     // one pixel per cell, 256 colours (rows 25: two pixel rows a text row, 50: one)
    Fullscreen,  // the ROM fonts in 640-wide 256-colour graphics (25, 50 or, at 640x480, 60 rows)
    Hicolor,     // one pixel per cell, 32k colours
};
struct ViewMode {
    int width = 0, height = 0;
    bool operator==(const ViewMode&) const = default;
};
// The screen modes a view offers.
std::vector<ViewMode> view_modes(View view);
// The text rows of the view's screen at the mode with `rows` asked for (0: the mode's default);
// 0 with a message when the view has no such mode or row count.
int view_lines(View view, ViewMode mode, int rows, std::string* error);
// A view's image: indexed when it has at most 256 colours (the 256-colour views always), else
// RGB (rgb.width > 0).
struct ViewImage {
    Image indexed;
    RgbImage rgb;
};
// Draws the file in the view at the mode; rows 0 takes the mode's default; ice: attribute bit 7
// an intense background (the viewer's ExColor), else left out. False with a message for a mode
// or row count the view lacks and for a file the viewer cannot translate.
bool render_view(const uint8_t* data, size_t size, View view, ViewMode mode, int rows, bool ice,
                 ViewImage* out, std::string* error);

struct ModernOptions {
    int width = 0;         // columns; 0: from the SAUCE record, else 80
    bool bare_lf = false;  // a line feed also returns to column 0 (also found: no CR at all)
};
// The scene's ANSI: any width, no row limit, unknown sequences skipped, SAUCE flags, font and
// number of lines; the wrap after the last column as DOS editors made it (the next character,
// CR, or a cursor move acts from the start of the next row); 256-colour and 24-bit SGR;
// PCBoard's @X colour codes and @CLS@ where `pcboard`.
bool decode_ansi(const uint8_t* data, size_t size, const ModernOptions& opt, Picture* pic,
                 std::string* error, bool pcboard = false);
// XBin: its own palette and font (256 or 512 characters), compressed or not; 8-pixel cells.
bool decode_xbin(const uint8_t* data, size_t size, Picture* pic, std::string* error);
// BIN: character and attribute pairs; width from the option, the SAUCE record, else 160.
bool decode_bin(const uint8_t* data, size_t size, const ModernOptions& opt, Picture* pic,
                std::string* error);
// TundraDraw: 80 columns of characters in 24-bit colours set by codes in the stream.
bool decode_tundra(const uint8_t* data, size_t size, Picture* pic, std::string* error);
// ArtWorx ADF: a 64-colour palette, a 16-line font and 80 columns of cells; iCE colours.
bool decode_adf(const uint8_t* data, size_t size, Picture* pic, std::string* error);
// iCE Draw IDF: a run-length coded area of cells followed by its font and palette; iCE colours.
bool decode_idf(const uint8_t* data, size_t size, Picture* pic, std::string* error);
// The layout decode_modern finds in a file with the SAUCE record `s` (read_sauce's): by its
// signature (XBin, TundraDraw, iCE Draw), by the record's data and file type, else by a name
// ending (any case) .bin, .xb, .adf, .idf, .tnd, .pcb, else a stream of text (PCBoard where
// it has @X colour codes and no escape sequence).
enum class Layout { Text, XBin, Bin, Tundra, Adf, Idf, PcBoard };
Layout modern_layout(const uint8_t* data, size_t size, const Sauce& s, const std::string& name);
const char* layout_name(Layout l);
// Why ormart cannot draw a file whose SAUCE record names its type ("" when it can).
std::string undrawable_type(const Sauce& s);
// Chooses the decoder by modern_layout.
bool decode_modern(const uint8_t* data, size_t size, const std::string& name,
                   const ModernOptions& opt, Picture* pic, std::string* error);

// The largest picture the decoders build (cells).
constexpr size_t kMaxCells = size_t{1} << 25;

}  // namespace ormview::art
