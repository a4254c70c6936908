// The file browser: the directory list with SAUCE titles in the title screen's frame, the
// function keys that change the view settings, and the chosen name.
#pragma once

#include <cstdint>

#include "../common/sauce.h"

namespace ormview {

constexpr int kMaxEntries = 80;
constexpr int kListRows = 5;

extern char filename[kMaxEntries][13];
extern uint8_t fileattr[kMaxEntries];
extern SAUCEREC filesauce[kMaxEntries];
extern int16_t filecount;  // index of the last entry, -1 when the list is empty
extern uint16_t dir_pos;   // the selected entry
// A file named on the command line: the first fetch_name chooses it (after the automatic
// music, unless it is a module itself) and selects it in the list.
extern char first_choice[13];

// Runs the browser until something is chosen; s (81 characters) gets the name or "".
void fetch_name(char* s);
// The module the browser starts by itself when expanded memory is present: the first S3M or
// MOD file of the list, as a DOS path; false when the list holds none.
bool first_module(char* s);
// Reads a line of at most `length` characters into s, echoing at the text cursor.
void input(char* s, int length);

// The list row (0..4) that shows the selected entry: the selection stays in the middle row
// except near the ends of the list. Row k shows entry dir_pos - selection_row + k.
inline int selection_row(unsigned pos, int count) {
    const int p = static_cast<int>(pos);
    if (p < 2) return p;
    if (p <= count - 2) return 2;
    return 4 - (count - p);
}

}  // namespace ormview
