// The terminal's side of a frame: text modes as cells of UTF-8 text with SGR colours, graphics
// modes as cells of block characters (half blocks, sextants, octants) -- their text layer as
// characters where it would be too small to read -- or as an image (kitty graphics protocol,
// sixel). The writer keeps what the terminal shows and sends only what changes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"

namespace pc::term {

enum class Colors { True, C256, C16 };
// Blocks: upper half blocks, 1x2 pixels a cell; Sextants: the block sextants of Unicode's
// Symbols for Legacy Computing, 2x3 pixels a cell in two colours; Octants: the block octants
// of its supplement (Unicode 16) with the older block characters, 2x4 pixels a cell.
enum class Graphics { Blocks, Sextants, Octants, Kitty, Sixel };

// The character of a sextant cell whose pixels `bits` are the foreground (bit 0 top left,
// bit 1 top right, ... bit 5 bottom right), as UTF-8.
std::string sextant_utf8(int bits);
// The same for an octant cell (bit 0 top left, bit 1 top right, ... bit 7 bottom right).
std::string octant_utf8(int bits);

// The cell graphics a terminal draws well by its answer to XTVERSION ("foot(1.20.2)",
// "ghostty 1.2.0"), else by VTE_VERSION (GNOME Terminal and the other VTE terminals, which do
// not answer it; not trusted under a multiplexer's TERM): octants or sextants where the
// terminal draws those characters itself (whatever its font has), else half blocks. A
// multiplexer (tmux) answers for itself and gets half blocks, as its outer terminal is unknown.
Graphics cell_graphics_for(std::string_view xtversion, std::string_view term = {},
                           std::string_view vte_version = {});

// COLORTERM=truecolor/24bit or TERM with "direct": 24-bit; TERM "xterm" or with "256color":
// 256; else 16. (A terminal that answers the start-up query with direct colour gets 24-bit.)
Colors colors_from_env(const char* colorterm, const char* term);

// The 4:3 rectangle of a frame in cells: x, y, width and height in cells.
struct CellRect {
    int x = 0, y = 0, w = 0, h = 0;
};
// The largest 4:3 rectangle that fits cols x rows cells whose pixels are cell_w x cell_h
// (unknown sizes: a cell twice as high as wide), centred.
CellRect picture_rect(int cols, int rows, int cell_w, int cell_h);

// Box-filter reduction (or enlargement) of a frame to w x h pixels: each output pixel is the
// area-weighted mean of the source pixels it covers.
void area_scale(const Frame& src, int w, int h, std::vector<uint32_t>* out);

class ScreenWriter {
  public:
    void configure(Colors colors, Graphics graphics);
    // The terminal's size; the next frame is drawn whole.
    void resize(int cols, int rows, int cell_w, int cell_h);
    // What the terminal shows is unknown (after a child used it): the next frame is drawn whole.
    void invalidate();
    // Appends to `out` what brings the terminal from the last frame to this one; nothing when
    // nothing on the screen changed.
    void draw(const Frame& frame, std::string* out);
    // Removes an image the writer placed (before the screen is given back).
    void clear_images(std::string* out);

    // A text screen larger than the terminal shows its top-left part, says so in the
    // terminal's title and on its last row; the row is given back to the picture once
    // hide_note() is called (a few seconds later), until the next resize. A terminal one row
    // short shows the rows that matter (blank rows left out, the last row once the picture
    // scrolls down) and says so in the title only.
    bool note_shown() const { return note_shown_; }
    void hide_note() { note_hidden_ = true; }
    // The terminal's title is its own again (the screen was given back and taken again).
    void title_reset() { title_.clear(); }

    int cols() const { return cols_; }
    int rows() const { return rows_; }

  private:
    struct Cell {
        // Code page 437; kUpperHalf; kSextant or kOctant + bits; 0xFFFF: unknown.
        uint16_t glyph = 0xFFFF;
        uint32_t fg = 0, bg = 0;  // colour keys in the output's colour depth
        bool operator==(const Cell& o) const {
            return glyph == o.glyph && fg == o.fg && bg == o.bg;
        }
    };
    static constexpr uint16_t kUpperHalf = 0x100;
    static constexpr uint16_t kSextant = 0x200;
    static constexpr uint16_t kOctant = 0x300;
    static constexpr uint32_t kUnderlined = 1u << 24;  // in a foreground key: SGR 4

    uint32_t key(uint32_t rgb) const;  // the colour as sent
    void sgr(uint32_t fg, uint32_t bg, std::string* out);
    void move(int row, int col, std::string* out);
    void put(int row, int col, const Cell& cell, std::string* out);
    void sync_cells(const std::vector<Cell>& want, std::string* out);
    void scroll_shadow(const std::vector<Cell>& want, std::string* out);
    void draw_text(const TextView& t, std::string* out);
    void draw_blocks(const Frame& f, std::string* out);
    void draw_cells(const Frame& f, int sub_h, std::string* out);
    void draw_text_runs(const Frame& f, const CellRect& rect, int sub_h, std::vector<Cell>* want);
    const Frame& without_text(const Frame& f, const CellRect& rect, int sub_h);
    void draw_image(const Frame& f, std::string* out);
    void cursor(bool visible, int row, int col, int shape, std::string* out);

    Colors colors_ = Colors::True;
    Graphics graphics_ = Graphics::Blocks;
    int cols_ = 80, rows_ = 25;
    int cell_w_ = 0, cell_h_ = 0;
    std::vector<Cell> shadow_;
    bool cleared_ = false;  // the screen was erased to black since the last resize
    int cur_row_ = -1, cur_col_ = -1;
    int64_t pen_fg_ = -1, pen_bg_ = -1;
    int cursor_shown_ = -1;  // -1 unknown, 0 hidden, 1 shown
    int cursor_shape_ = -1;
    // The note about a small terminal: shown on the last row, hidden, in the title.
    bool note_shown_ = false, note_hidden_ = false;
    std::string title_;
    // A terminal one row short: the text row shown at the top, and the last frame's cells to
    // tell which way the picture moved.
    int top_ = 0;
    std::vector<uint16_t> prev_cells_;
    int prev_cols_ = 0;
    int rows_that_matter(const TextView& t);
    Frame plain_;  // a frame without the text drawn as characters
    // The image on the screen (kitty, sixel).
    bool image_shown_ = false;
    Frame image_;
};

}  // namespace pc::term
