// The ANSI interpreter: turns a stream of code page 437 characters and ANSI escape sequences
// into the picture buffer (400 rows of 80 character and attribute cells).
//
// The interpreter knows nothing of the screen; decodeANSI() adds the status message.
#pragma once

#include <cstdint>

namespace ormview {

constexpr int kPicCols = 80;
constexpr int kPicRows = 400;
constexpr int kPicCells = kPicCols * kPicRows;

// The picture buffer: cell = row * 80 + column.
extern uint8_t charbuf[kPicCells];
extern uint8_t attrbuf[kPicCells];
// Highest row that received a character since the current decode began.
extern uint16_t bottom_row;

// Interpreter state. The renderers may use x, y and attribute as scratch between decodes.
extern int16_t x, y;
extern int16_t attribute;
extern int16_t oldx, oldy;
extern char ansistr[81];
extern uint16_t ansiptr;

// Decodes a document given in two parts as one stream (buf2 may be null with length2 0), with
// the "Translating ANSI..." message on the bottom text row. Sets the picture buffer,
// bottom_row and bad_ansi.
void decodeANSI(const uint8_t* buf1, const uint8_t* buf2, uint16_t length1, uint16_t length2);
// The same without any screen output.
void translate_ansi(const uint8_t* buf1, const uint8_t* buf2, uint16_t length1, uint16_t length2);

void clear_buffer();
void add_character(uint8_t ch);
void execute_ansi();
void setfgc(int i);
void setbgc(int i);

}  // namespace ormview
