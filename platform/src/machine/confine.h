// Confinement of a machine process with Landlock: after it, the process and every program it
// starts reach only the drive (read, write, run), the program's own folder and the system's
// libraries, fonts and configuration (read, run), the devices sound and display need, and the
// folders the input script writes its dumps to.
#pragma once

#include <string>
#include <vector>

namespace pc {

struct ConfinePaths {
    std::string drive;                    // read, write and run beneath it
    std::vector<std::string> read_only;   // read and run (the program's folder)
    std::vector<std::string> read_write;  // folders of dumps and recordings
    std::vector<std::string> user_read;   // the user's display and sound settings (read only)
};

enum class ConfineResult {
    Confined,
    Unsupported,  // the kernel has no Landlock (before 5.13, or turned off)
    Failed,       // Landlock refused the rules
};

// Restricts this process for good; `why` says what failed.
ConfineResult confine_process(const ConfinePaths& paths, std::string* why);

}  // namespace pc
