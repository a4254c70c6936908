// ORMVIEW's shell: start-up, the title screen and the main loop.
#pragma once

#include <cstdint>

namespace ormview {

extern const uint8_t TITLEDATA[3029];
extern const uint8_t HELPDATA[7750];

int ormview_main(int argc, char** argv);
// Fills the view mode table (modes, pages) from the SuperVGA card's mode list.
void build_mode_table();
// Decodes the title into the picture buffer and copies its 25 rows to the text screen.
void menu_title();

}  // namespace ormview
