/*
 * Reads the fixed-size record at the end of a file, checks its signature and extracts its title.
 */
#include "sauce.h"

#include <pc/pc.h>

#include <cstring>

bool read_sauce(const char* name, SAUCEREC* rec) {
    std::memset(rec, 0, sizeof *rec);
    int h = dos_open(name, O_RDONLY_);
    if (h < 0) return false;
    bool ok = dos_lseek(h, -static_cast<long>(sizeof *rec), SEEK_END_) >= 0 &&
              dos_read(h, rec, sizeof *rec) == static_cast<int>(sizeof *rec);
    dos_close(h);
    if (!ok) std::memset(rec, 0, sizeof *rec);
    return ok;
}

bool sauce_valid(const SAUCEREC& rec) {
    return std::memcmp(rec.ID, "SAUCE", 5) == 0;
}

int sauce_title(const SAUCEREC& rec, char* out) {
    int n = 0;
    // The title may fill its field without a zero, so out needs room for kSauceTitleShown + 1
    // characters.
    while (n < kSauceTitleShown && rec.Title[n] != 0) {
        out[n] = rec.Title[n];
        ++n;
    }
    out[n] = 0;
    return n;
}
