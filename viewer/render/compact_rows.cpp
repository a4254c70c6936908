// The compacted view's drawing: the picture buffer as rows of palette indices, and the rows
// put through the pixel writer.
#include "../ansi/ansi.h"
#include "../common/picture.h"
#include "../common/settings.h"
#include "compact.h"
#include "palette.h"
#include "strip.h"
#include "svga.h"

namespace ormview {

namespace {

constexpr int kRowBytes = 80;

// For kSlotPlain the row is a colour number, for the mix slots a whole attribute byte. An entry is
// current only if the last build_palette registered it.
uint8_t slot(int row, int n) {
    return colorptr[row][n];
}

// Screen lines of the 256-colour modes by display_mode (0: not a compacted 256-colour mode).
int lines_of(int mode_index) {
    switch (mode_index) {
        case 2:
            return 200;
        case 3:
            return 400;
        case 4:
            return 480;
        case 5:
            return 600;
        case 6:
            return 768;
        default:
            return 0;
    }
}

}  // namespace

// Needs a palette built from the same picture with the same aspect_ratio[0] and excolor, since it
// reads the colour indices registered then.
void fill_pixel_rows() {
    const bool tall = aspect_ratio[0] == 25;
    if (!tall) {
        // With one pixel row per text row the picture fills only the front of the buffer; the rest
        // is blanked so that rows of an earlier conversion do not show.
        for (int i = kPicRows * kRowBytes; i < kPixelRows * kRowBytes; ++i) pixelbuf[i] = 0;
    }
    for (int row = 0; row < kPicRows; ++row) {
        for (int col = 0; col < kPicCols; ++col) {
            const uint8_t ch = charbuf[row * kPicCols + col];
            const uint8_t attr = attrbuf[row * kPicCols + col];
            const int fg = slot(fg_of(attr), kSlotPlain);
            const int bg = slot(bg_of(attr), kSlotPlain);
            // Read for each cell but used only by the classes that registered the half mix; for
            // the others the value may be stale and is ignored.
            const int half = slot(attr, kSlotHalf);
            int upper = 0, lower = 0;
            switch (compact_class(ch)) {
                case CompactCell::Background:
                    upper = lower = bg;
                    break;
                case CompactCell::Solid:
                    upper = lower = fg;
                    break;
                case CompactCell::Shade:
                    // Characters 176, 177 and 178 take mix slots 0, 1 and 2.
                    upper = lower = slot(attr, ch - 176);
                    break;
                case CompactCell::HalfBlock:
                    upper = lower = half;
                    break;
                case CompactCell::LowerGlyph:
                    upper = tall ? bg : half;
                    lower = tall ? fg : half;
                    break;
                case CompactCell::UpperHalf:
                    upper = tall ? fg : half;
                    lower = tall ? bg : half;
                    break;
            }
            // Tall cells take two rows: text row 10, column 5 goes to bytes 1605 and 1685.
            // Otherwise it goes to byte 805, and upper serves alone because each case above then
            // sets both halves alike.
            if (tall) {
                pixelbuf[(2 * row) * kRowBytes + col] = static_cast<uint8_t>(upper);
                pixelbuf[(2 * row + 1) * kRowBytes + col] = static_cast<uint8_t>(lower);
            } else {
                pixelbuf[row * kRowBytes + col] = static_cast<uint8_t>(upper);
            }
        }
    }
}

CompactView CompactView::at_width(int width) {
    CompactView v;
    v.left = width / 2 - 40;
    v.rows_per_cell = aspect_ratio[0] == 25 ? 2 : 1;
    if (width == 320) {
        v.lines = 200;
        v.unchained = true;
    } else if (width == 640 || width == 800 || width == 1024) {
        // Slot 0 stands for a mode that does not fit: lines_of gives 0 for it, which callers take
        // as a refusal.
        const int index = display_mode >= 3 && display_mode <= 6 ? display_mode : 0;
        v.lines = lines_of(index);
        v.last_page = pages[index];
    }
    return v;
}

void CompactView::draw_row(int r, int v) const {
    const uint8_t* src = pixelbuf + r * kRowBytes;
    for (int c = 0; c < kRowBytes; ++c) putPixel(left + c, v, src[c]);
}

bool CompactView::can_scroll_down() const {
    const int bottom = bottom_row * rows_per_cell;
    // With bottom_row 150, two rows per cell and 200 lines, bottom is 300 and a step may start up
    // to top 101, so the window comes to rest at 102.
    return top + lines <= 400 * rows_per_cell && top + lines <= bottom + 1;
}

void compact_strip(int width, ViewStrip* out) {
    // The palette has to come first, as the conversion stores its indices. build_palette chooses
    // colours by the fullscreen setting, so that must be 0 here.
    build_palette();
    fill_pixel_rows();
    CompactView v = CompactView::at_width(width);
    if (v.lines == 0) return;
    // Steps down shrink to one row at the end, so the last screenful starts at the first top
    // from which no step may start.
    while (v.can_scroll_down()) ++v.top;
    // The strip reaches to the end of the last screenful: a resting top of 102 with 200 lines
    // makes 302 rows.
    out->reset(width, v.top + v.lines, v.lines, false);
    StripCapture capture(out);
    for (int r = 0; r < out->height; ++r) v.draw_row(r, r);
}

}  // namespace ormview
