// PYRE2.EXE: the pack's intro.
#include "pc/pc.h"
#include "pyre2.h"

int main(int argc, char** argv) {
    return pc_run(argc, argv, pyre2_main, {"PYRE2", 120});
}
