// Program launching and the self-check of the executable.
#pragma once

#include <pc/pc.h>

// Runs the chosen EXE or COM through the command interpreter and returns to the viewer.
void run_program(const char* name);
// Checks the executable against its stored check value, with its messages.
void self_check();
// Prints its progress; 1 when the stored check value in the last two bytes matches.
int crc_check(DFILE* G, long l);
