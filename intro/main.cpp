// PYRE2.EXE: the pack's intro.
#include "pc/pc.h"
#include "pyre2.h"

// Hands pyre2_main to pc_run with the program's name, settings and help text, and returns what
// pc_run returns.
int main(int argc, char** argv) {
    return pc_run(argc, argv, pyre2::pyre2_main,
                  {"PYRE2", 120, "pyre2", "[FOLDER]",
                   "PYRE2, the pack's 320x200 VGA intro: faded title pictures, a mirrored\n"
                   "composition with a morphing sprite, and the credits. Any key ends it."});
}
