/*
 * Shows one screenful in a direct-colour mode, waits for a key and returns to text mode; it does
 * not scroll.
 */
#include "hicolor.h"

#include <pc/pc.h>

#include "../ansi/ansi.h"
#include "../common/settings.h"
#include "../common/textscreen.h"
#include "graphics.h"
#include "svga.h"
#include "views.h"

namespace ormview {

void hicolorVGA(int width) {
    const int last_row = hicolor_last_line(width);
    if (last_row < 0) return;
    const int index = display_mode >= 7 && display_mode <= 10 ? display_mode : 0;
    if (index == 0 || !setSuperVGAMode(modes[index])) {
        mode_refused();
        return;
    }
    // Stops while both lines of a row still fit: last_row 479 allows rows 0 to 239.
    for (int row = 0; row < kPicRows && 2 * row <= last_row - 1; ++row)
        hicolor_draw_row(row, width);
    wait_key();
    set_vmode(3);
}

}  // namespace ormview
