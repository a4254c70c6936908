// The record itself; reading it from a file is in sauce_file.cpp, so that host tools can use
// these without the machine's DOS.
#include "sauce.h"

#include <cstring>

namespace ormview {

bool sauce_valid(const SAUCEREC& rec) {
    return std::memcmp(rec.ID, "SAUCE", 5) == 0;
}

int sauce_title(const SAUCEREC& rec, char* out) {
    int n = 0;
    while (n < kSauceTitleShown && rec.Title[n] != 0) {
        out[n] = rec.Title[n];
        ++n;
    }
    out[n] = 0;
    return n;
}

long sauce_art_end(long total, bool (*read)(void* ctx, long offset, void* buf, unsigned n),
                   void* ctx) {
    SAUCEREC rec;
    long start = total - static_cast<long>(sizeof rec);
    if (start < 0 || !read(ctx, start, &rec, sizeof rec) || !sauce_valid(rec)) return total;
    const long comments = start - 5 - 64L * rec.Comments;
    char id[5];
    if (rec.Comments > 0 && comments >= 0 && read(ctx, comments, id, 5) &&
        std::memcmp(id, "COMNT", 5) == 0)
        start = comments;
    uint8_t eof = 0;
    return start > 0 && read(ctx, start - 1, &eof, 1) && eof == 26 ? start - 1 : total;
}

}  // namespace ormview
