#include <pc/pc.h>

#include "ormview.h"

int main(int argc, char** argv) {
    return pc_run(argc, argv, ormview_main, {"ORMVIEW", 120});
}
