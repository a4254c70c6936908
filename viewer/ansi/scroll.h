// The text-mode view of the picture buffer and the display-timing helpers of every scrolling
// view.
#pragma once

#include <cstdint>

namespace ormview {

// Shows the picture buffer in the current text mode of `screen_lines` rows (25, 50 or 60)
// until Esc, then sets text mode 3.
void scroll(int screen_lines);

// CRT controller display start address (in character cells for text modes).
void StartAdr(uint16_t start);
uint16_t GetStartAdr();
// Waits until a vertical retrace begins.
void wait_for_retrace();
// Waits until the display is active (no retrace in progress).
void wait_for_retrace_2_end();

}  // namespace ormview
