// The 32k-colour view: the compacted strip in a 15-bit direct-colour mode, every colour mixed
// from the 5-bit text colours; one screenful and a key wait.
#pragma once

#include <cstdint>

namespace ormview {

// The 15-bit word of red, green and blue (0..31 each, not masked).
void promote15(uint16_t* word, int red, int green, int blue);
// The top and bottom pixel words of a cell under the current ExColor setting.
void hicolor_cell(uint8_t ch, uint8_t attr, uint16_t* top, uint16_t* bottom);
// The last screen line of the view at a screen width (320, 640, 800, 1024), else -1.
int hicolor_last_line(int width);
// Draws text row `row` as two pixel rows from screen line 2 * row, the strip centred on the
// screen width.
void hicolor_draw_row(int row, int width);

}  // namespace ormview
