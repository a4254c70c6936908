// KB: the keyboard interrupt handler of the scrolling views. While it is installed, the seven
// keys the views use are seen as held-key flags and no key reaches the BIOS buffer.
#pragma once

#include <cstdint>

namespace ormview {

extern volatile int16_t esc, home, end, up, down, pgup, pgdn;

void Init_KB();
void Kill_KB();
void kb_handler();

}  // namespace ormview
