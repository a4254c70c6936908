// Host files reached only beneath a drive's root descriptor: no path may leave the drive, by
// "..", an absolute symbolic link or a link that climbs out, and no check is separate from the
// open it guards.
#pragma once

#include <sys/types.h>

#include <string>

namespace pc::dos {

// Opens `rel` ('/'-separated host names below the root; "" is the root itself) beneath the
// directory `root_fd` with open(2) `flags` and `mode`. Symbolic links are followed while they
// stay beneath the root; one that leads out fails with EXDEV, magic links of /proc fail too.
// Returns the descriptor (close-on-exec) or -1 with errno set.
int open_beneath(int root_fd, const std::string& rel, int flags, mode_t mode = 0);

// Which resolver open_beneath uses: openat2 with RESOLVE_BENEATH (where the kernel has it), or
// a walk of one component at a time with O_NOFOLLOW from the root (what kernels before 5.6
// get). Tests run both.
enum class BeneathResolver { Openat2, Walk };
BeneathResolver beneath_resolver();
void set_beneath_resolver(BeneathResolver r);  // Openat2 falls back to Walk where it is missing

}  // namespace pc::dos
