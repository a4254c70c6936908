// Linked into every test program: its machines run in the test process one after another, each
// on a drive of its own, so none may confine the process (Landlock cannot be undone). A test
// that wants confinement sets PC_CONFINE=1 for a program it starts.
#include <stdlib.h>

namespace {

struct Unconfined {
    Unconfined() { setenv("PC_CONFINE", "0", 0); }
} unconfined;

}  // namespace
