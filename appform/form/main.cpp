#include "form/boglenet.h"
#include "pc/pc.h"

int main(int argc, char** argv) {
    return pc_run(argc, argv, boglenet_main, {"BOGLENET", 140});
}
