// The SAUCE record of a file on the drive, read through DOS.
#include <pc/pc.h>

#include <cstring>

#include "sauce.h"

namespace ormview {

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

}  // namespace ormview
