// Program launching and the self-check are not built yet: both do nothing.
#include "pending.h"

void run_program(const char* /*name*/) {}

void self_check() {}
