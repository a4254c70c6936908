// Program launching and the self-check of the executable.
#pragma once

#include <pc/pc.h>

namespace ormview {

// Runs the chosen EXE or COM through the command interpreter and returns to the viewer.
void run_program(const char* name);
// Checks the executable against its stored check value, with its messages.
void self_check();
// The check value's CRC of n more bytes, and the value it starts from.
uint16_t crc16_update(uint16_t crc, const uint8_t* data, size_t n);
uint16_t crc16_initial();
// Prints its progress; 1 when the stored check value in the last two bytes matches.
int crc_check(DFILE* G, long l);

}  // namespace ormview
