// Program launching and the self-check of the executable.
#pragma once

// Runs the chosen EXE or COM through the command interpreter and returns to the viewer.
void run_program(const char* name);
// Checks the executable against its stored check value, with its messages.
void self_check();
