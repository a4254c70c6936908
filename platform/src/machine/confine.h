// Confinement of a machine process, and the start of its children.
//
// confine_process() restricts the process for good with Landlock (every right the kernel knows)
// and a seccomp filter: afterwards it and every program it starts read and write the drive, run
// only the system's programs and the pack's, reach no network, no terminal but the host's own,
// no named socket but the display's and the sound server's, and signal, trace or read the
// /proc entries of no process outside their own domain.
//
// start_child() starts a program the way every child of a machine starts: in a session of its
// own, with no controlling terminal and no descriptor of the parent's but the link; standard
// input is /dev/null, its output goes to pipes the parent copies to its own. A confined parent's
// child gets a domain of its own below the parent's.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace pc {

struct ConfinePaths {
    std::string drive;                   // read and write beneath it
    std::vector<std::string> programs;   // read and run (the pack's folder, the DOS emulator)
    std::vector<std::string> read_only;  // read (drive Z:, a child's script)
    std::vector<std::string> files;      // read and write each file, never its folder (dumps,
                                         // recordings); created first when missing
    std::vector<std::string> user_read;  // the user's display and sound settings (read only)
    std::vector<std::string> sockets;    // named sockets beneath may be connected (the display
                                         // and sound servers)
    std::string terminal;                // the terminal device the host draws on
};

enum class ConfineResult {
    Confined,
    Partly,       // confined as far as the kernel goes; `why` names what it cannot refuse
    Unsupported,  // the kernel has no Landlock (before 5.13, or turned off)
    Failed,       // Landlock or seccomp refused the rules
};

// Restricts this process for good; `why` says what failed or what the kernel cannot refuse.
ConfineResult confine_process(const ConfinePaths& paths, std::string* why);

// The Landlock ABI of the running kernel (0: none).
int landlock_abi();

// A started child: its process, a descriptor that becomes readable when it ends (-1 where the
// kernel has none) and the read ends of its standard output and error.
struct Child {
    pid_t pid = -1;
    int pidfd = -1;
    int out = -1;
    int err = -1;
};

// Starts args[0] (a path; with `search` a name looked up in the PATH of `env`) with `args` and
// `env` in `cwd`. `link_fd`, when not -1, is the child's descriptor 3; each pair of `fds` gives
// the child a copy of the first descriptor as the second (3 and up, above the link). With
// `quiet` the child's output goes to /dev/null instead of the pipes. False when it could not
// start.
bool start_child(const std::vector<std::string>& args, const std::string& cwd,
                 const std::vector<std::string>& env, bool search, int link_fd, Child* child,
                 const std::vector<std::pair<int, int>>& fds = {}, bool quiet = false);

// Copies what is waiting on the child's pipes to this process's standard output and error;
// `ended`: the child has ended, so what is left is read without waiting and the pipes close
// (a program it left behind cannot hold the parent).
void relay_child_output(Child* child, bool ended);

// Waits for the child's end while copying its output; its wait status (-1 when lost).
int wait_child(Child* child);

// The program file a command's first word names: a path as it is, a bare name through `path`
// (a PATH value; null: the usual folders); empty when there is none.
std::string find_program(const std::string& name, const char* path);

}  // namespace pc
