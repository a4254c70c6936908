// The text screen as cells for hosts that draw text themselves (the terminal): the displayed
// characters and attributes, the 16 attribute colours as the palette and the DAC make them, the
// blink phase and the cursor.
#include "video/vga.h"

namespace pc {

void Vga::text_view(TextView* out) const {
    TextScreen ts = text_screen();
    out->cols = ts.cols;
    out->rows = ts.rows;
    out->chars = std::move(ts.chars);
    out->attrs = std::move(ts.attrs);
    for (int i = 0; i < 16; ++i) out->palette[i] = palette_rgb(static_cast<uint8_t>(i));
    out->blink = blink();
    out->blink_on = ((frames_ >> 4) & 1) == 0;              // as the scan-out shows it
    out->underline = (crtc_[0x14] & 0x1F) < char_height();  // the underline line in the cell
    out->cursor_row = ts.cursor_row;
    out->cursor_col = ts.cursor_col;
    out->cursor_visible = ts.text && ts.cursor_visible;
    out->cursor_start = crtc_[0x0A] & 0x1F;
    out->cursor_end = crtc_[0x0B] & 0x1F;
    out->char_height = char_height();
}

}  // namespace pc
