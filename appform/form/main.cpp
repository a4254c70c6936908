/*
 * Starts the program by giving pc_run its entry function and descriptive texts, and returns
 * pc_run's result as the exit status.
 */
#include "form/boglenet.h"
#include "pc/pc.h"

int main(int argc, char** argv) {
    return pc_run(argc, argv, boglenet::boglenet_main,
                  {"BOGLENET", 140, "boglenet", "[FOLDER]",
                   "BOGLENET, the graphic application form of the BogleNet BBS network: fifteen\n"
                   "fields with a 3D title and completion meter; F10 writes BN-APP.TXT."});
}
