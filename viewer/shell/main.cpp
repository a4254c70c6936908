/*
 * Hands ormview_main and the program's name and usage text to pc_run, whose result becomes the
 * exit code; the viewer itself starts from there.
 */
#include <pc/pc.h>

#include "ormview.h"

int main(int argc, char** argv) {
    return pc_run(argc, argv, ormview::ormview_main,
                  {"ORMVIEW", 120, "ormview", "[FOLDER | FILE] [MASK]",
                   "OrmenView, the pack's viewer: browses a folder's ANSI art, AGSE pictures and\n"
                   "S3M/MOD music, shows them in text, VGA and VESA modes and starts programs.\n"
                   "A FILE is opened in its folder as if chosen in the browser; MASK limits the\n"
                   "list (default *.*)."});
}
