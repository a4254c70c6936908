/*
 * Describes the program to the PC library, with its name, usage and help texts and an optional
 * icon, then hands control to pc_run, which gets ormview_main as the entry point and whose result
 * is the exit code.
 */
#include <pc/pc.h>

#include "ormview.h"

#ifdef ORMVIEW_ICON
// Declared under the same macro that guards their use below, so a build without the icon needs no
// such symbols at link time.
extern const int kProgramIconSize;
extern const unsigned char kProgramIcon[];
#endif

int main(int argc, char** argv) {
    // The values are matched by position, so their order must follow PcProgram.
    PcProgram info{"ORMVIEW",
                   120,
                   "ormview",
                   "[FOLDER | FILE...] [MASK]",
                   "OrmenView, the pack's viewer: browses a folder's ANSI art, AGSE pictures and\n"
                   "S3M/MOD music, shows them in text, VGA and VESA modes and starts programs.\n"
                   "A FILE is opened in its folder as if chosen in the browser (several: the\n"
                   "first, and the list holds those given); MASK limits the list (default *.*).",
                   0,
                   "[MASK [FILE]]\n"
                   "       ORMVIEW.EXE FOLDER [MASK]\n"
                   "       ORMVIEW.EXE FILE... [MASK]\n"
                   "OrmenView, the pack's viewer, as the DOS program: MASK (default *.*) is the\n"
                   "browser's file mask and FILE a file of drive C: opened at once. A FOLDER or\n"
                   "FILE given by its host path (with a slash, a folder, or a name DOS cannot\n"
                   "hold) makes its folder drive C: and is opened under the name the browser\n"
                   "shows; several files: the first is opened and the list holds those given.",
                   true};
#ifdef ORMVIEW_ICON
    // Has to be set before pc_run receives info.
    info.icon_rgb = kProgramIcon;
    info.icon_size = kProgramIconSize;
#endif
    return pc_run(argc, argv, ormview::ormview_main, info);
}
