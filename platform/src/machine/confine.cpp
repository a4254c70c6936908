// Landlock through its system calls (no library): a ruleset that handles every file-system
// right the kernel knows, one rule per allowed path, then landlock_restrict_self. Rights not
// handled (network, abstract sockets) stay as they are, so the display and sound sockets work.
#include "machine/confine.h"

#if defined(__EMSCRIPTEN__)

namespace pc {

// A program in the browser reaches only its module's own file system, which holds the drive.
ConfineResult confine_process(const ConfinePaths&, std::string* why) {
    *why = "the browser has no Landlock";
    return ConfineResult::Unsupported;
}

}  // namespace pc

#else

#include <fcntl.h>
#include <linux/landlock.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace pc {
namespace {

#ifndef LANDLOCK_ACCESS_FS_REFER
#define LANDLOCK_ACCESS_FS_REFER (1ULL << 13)
#endif
#ifndef LANDLOCK_ACCESS_FS_TRUNCATE
#define LANDLOCK_ACCESS_FS_TRUNCATE (1ULL << 14)
#endif
#ifndef LANDLOCK_ACCESS_FS_IOCTL_DEV
#define LANDLOCK_ACCESS_FS_IOCTL_DEV (1ULL << 15)
#endif

constexpr uint64_t kRead = LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;
constexpr uint64_t kRun = LANDLOCK_ACCESS_FS_EXECUTE;
constexpr uint64_t kWrite =
    LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_REMOVE_DIR | LANDLOCK_ACCESS_FS_REMOVE_FILE |
    LANDLOCK_ACCESS_FS_MAKE_CHAR | LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG |
    LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO | LANDLOCK_ACCESS_FS_MAKE_BLOCK |
    LANDLOCK_ACCESS_FS_MAKE_SYM | LANDLOCK_ACCESS_FS_REFER | LANDLOCK_ACCESS_FS_TRUNCATE;
constexpr uint64_t kDevice = LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_WRITE_FILE |
                             LANDLOCK_ACCESS_FS_READ_DIR | LANDLOCK_ACCESS_FS_IOCTL_DEV;
// What applies to a file (the others only to directories).
constexpr uint64_t kFileRights = LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_WRITE_FILE |
                                 LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_TRUNCATE |
                                 LANDLOCK_ACCESS_FS_IOCTL_DEV;

uint64_t handled_for_abi(int abi) {
    uint64_t all = kRead | kRun | kWrite | LANDLOCK_ACCESS_FS_IOCTL_DEV;
    if (abi < 2) all &= ~LANDLOCK_ACCESS_FS_REFER;
    if (abi < 3) all &= ~LANDLOCK_ACCESS_FS_TRUNCATE;
    if (abi < 5) all &= ~LANDLOCK_ACCESS_FS_IOCTL_DEV;
    return all;
}

// Adds a rule for `path` when it exists; false only when Landlock refuses an existing path.
bool allow(int ruleset, const std::string& path, uint64_t rights, uint64_t handled) {
    if (path.empty()) return true;
    int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0) return true;  // not on this system: nothing to allow
    struct stat sb;
    if (::fstat(fd, &sb) != 0) {
        ::close(fd);
        return true;
    }
    landlock_path_beneath_attr rule{};
    rule.allowed_access = rights & handled & (S_ISDIR(sb.st_mode) ? ~0ULL : kFileRights);
    rule.parent_fd = fd;
    bool ok = rule.allowed_access == 0 ||
              ::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

ConfineResult confine_process(const ConfinePaths& paths, std::string* why) {
    long abi = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    if (abi < 1) {
        *why = errno == ENOSYS ? "the kernel has no Landlock" : "Landlock is turned off";
        return ConfineResult::Unsupported;
    }
    const uint64_t handled = handled_for_abi(static_cast<int>(abi));
    landlock_ruleset_attr attr{};
    attr.handled_access_fs = handled;
    int ruleset = static_cast<int>(::syscall(SYS_landlock_create_ruleset, &attr, sizeof attr, 0));
    if (ruleset < 0) {
        *why = std::string("landlock_create_ruleset: ") + std::strerror(errno);
        return ConfineResult::Failed;
    }
    bool ok = allow(ruleset, paths.drive, kRead | kRun | kWrite, handled);
    for (const std::string& p : paths.read_only)
        ok = ok && allow(ruleset, p, kRead | kRun, handled);
    for (const std::string& p : paths.read_write)
        ok = ok && allow(ruleset, p, kRead | kWrite, handled);
    // The system: libraries and programs, configuration, fonts, what the display and sound
    // libraries read about the machine and the user.
    static const char* const kSystem[] = {
        "/usr", "/lib", "/lib32", "/lib64", "/libx32",  "/bin",       "/sbin",         "/etc",
        "/opt", "/sys", "/proc",  "/run",   "/var/lib", "/var/cache", "/tmp/.X11-unix"};
    for (const char* p : kSystem) ok = ok && allow(ruleset, p, kRead | kRun, handled);
    for (const std::string& p : paths.user_read) ok = ok && allow(ruleset, p, kRead, handled);
    static const char* const kDevices[] = {"/dev/null",    "/dev/zero", "/dev/full", "/dev/random",
                                           "/dev/urandom", "/dev/tty",  "/dev/snd",  "/dev/shm",
                                           "/dev/dri",     "/dev/pts"};
    for (const char* p : kDevices) ok = ok && allow(ruleset, p, kDevice | kWrite, handled);
    if (!ok) {
        *why = std::string("landlock_add_rule: ") + std::strerror(errno);
        ::close(ruleset);
        return ConfineResult::Failed;
    }
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        ::syscall(SYS_landlock_restrict_self, ruleset, 0) != 0) {
        *why = std::string("landlock_restrict_self: ") + std::strerror(errno);
        ::close(ruleset);
        return ConfineResult::Failed;
    }
    ::close(ruleset);
    return ConfineResult::Confined;
}

}  // namespace pc

#endif
