// Landlock and seccomp through their system calls (no library). The Landlock ruleset handles
// every right the kernel knows: file-system rights, TCP bind and connect (no port is allowed),
// the scope of signals, and the connect right of named UNIX sockets;
// one rule per allowed path. The seccomp filter is a hand-written BPF program.
#include "machine/confine.h"

#if defined(__EMSCRIPTEN__)

namespace pc {

// A program in the browser reaches only its module's own file system, which holds the drive.
ConfineResult confine_process(const ConfinePaths&, std::string* why) {
    *why = "the browser has no Landlock";
    return ConfineResult::Unsupported;
}

int landlock_abi() {
    return 0;
}

// The page runs no host programs.
std::string find_program(const std::string&, const char*) {
    return {};
}

}  // namespace pc

#else

#include <dirent.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/landlock.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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
// Connecting to a named UNIX socket beneath a path (newer kernels; probed).
constexpr uint64_t kConnectUnix = 1ULL << 16;
constexpr uint64_t kNetBindTcp = 1ULL << 0, kNetConnectTcp = 1ULL << 1;
constexpr uint64_t kScopeSignal = 1ULL << 1;  // (bit 0 would scope abstract UNIX sockets)

// The ruleset's attributes as kernels with network rules and scopes know them (older kernels
// take the shorter form, whose fields come first).
struct RulesetAttr {
    uint64_t handled_access_fs = 0;
    uint64_t handled_access_net = 0;
    uint64_t scoped = 0;
};

constexpr uint64_t kReadFile = LANDLOCK_ACCESS_FS_READ_FILE;
constexpr uint64_t kRead = LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;
constexpr uint64_t kRun = LANDLOCK_ACCESS_FS_EXECUTE;
constexpr uint64_t kWriteFile = LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_TRUNCATE;
constexpr uint64_t kWrite =
    kWriteFile | LANDLOCK_ACCESS_FS_REMOVE_DIR | LANDLOCK_ACCESS_FS_REMOVE_FILE |
    LANDLOCK_ACCESS_FS_MAKE_CHAR | LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG |
    LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO | LANDLOCK_ACCESS_FS_MAKE_BLOCK |
    LANDLOCK_ACCESS_FS_MAKE_SYM | LANDLOCK_ACCESS_FS_REFER;
constexpr uint64_t kIoctl = LANDLOCK_ACCESS_FS_IOCTL_DEV;
// What applies to a file (the others only to directories).
constexpr uint64_t kFileRights = LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_WRITE_FILE |
                                 LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_TRUNCATE |
                                 LANDLOCK_ACCESS_FS_IOCTL_DEV | kConnectUnix;

long create_ruleset(const RulesetAttr* attr, size_t size, uint32_t flags) {
    return ::syscall(SYS_landlock_create_ruleset, attr, size, flags);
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

// ---- seccomp ----------------------------------------------------------------------------

#if defined(__x86_64__)
constexpr uint32_t kAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t kAuditArch = AUDIT_ARCH_AARCH64;
#elif defined(__i386__)
constexpr uint32_t kAuditArch = AUDIT_ARCH_I386;
#elif defined(__riscv) && __riscv_xlen == 64
constexpr uint32_t kAuditArch = AUDIT_ARCH_RISCV64;
#else
#define PC_NO_SECCOMP 1
#endif

#if !defined(PC_NO_SECCOMP)

// The low 32 bits of a system call argument (what the kernel takes of an int argument).
constexpr uint32_t arg_low(int i) {
    return static_cast<uint32_t>(offsetof(seccomp_data, args) + 8 * i
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
                                 + 4
#endif
    );
}

sock_filter stmt(uint16_t code, uint32_t k) {
    return BPF_STMT(code, k);
}
sock_filter jump(uint16_t code, uint32_t k, uint8_t jt, uint8_t jf) {
    return BPF_JUMP(code, k, jt, jf);
}

constexpr uint32_t kDeny = SECCOMP_RET_ERRNO | EPERM;

// Refused with EPERM: tracing and reading or writing other processes' memory, loading kernels
// and BPF programs, userfaultfd, keys, mounts and namespaces; the ioctls that type into or
// control a terminal; personalities other than the default; clone with namespace flags.
// clone3 answers ENOSYS (its flags are in memory a filter cannot read), so the C library falls
// back to clone.
std::vector<sock_filter> seccomp_program() {
    std::vector<long> denied = {
#if !defined(__SANITIZE_ADDRESS__) && !defined(PC_SANITIZED)
        // (A sanitizer's leak check traces the process's own threads: with sanitizers, tracing
        // is left to Landlock, which refuses it outside the process's domain.)
        SYS_ptrace,
#endif
        SYS_process_vm_readv,
        SYS_process_vm_writev,
        SYS_kexec_load,
#ifdef SYS_kexec_file_load
        SYS_kexec_file_load,
#endif
        SYS_bpf,
        SYS_userfaultfd,
        SYS_mount,
        SYS_umount2,
        SYS_unshare,
        SYS_setns,
        SYS_keyctl,
        SYS_add_key,
        SYS_request_key,
#ifdef SYS_fsopen
        SYS_fsopen,
        SYS_fsconfig,
        SYS_fsmount,
        SYS_fspick,
        SYS_move_mount,
        SYS_open_tree,
#endif
#ifdef SYS_mount_setattr
        SYS_mount_setattr,
#endif
    };
    std::vector<sock_filter> p;
    p.push_back(stmt(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
    p.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, kAuditArch, 1, 0));
    p.push_back(stmt(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
    p.push_back(stmt(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
#if defined(__x86_64__)
    // The x32 system calls (bit 30) are the same calls under other numbers.
    p.push_back(jump(BPF_JMP | BPF_JGE | BPF_K, 0x40000000u, 0, 1));
    p.push_back(stmt(BPF_RET | BPF_K, kDeny));
#endif
    for (long nr : denied) {
        p.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(nr), 0, 1));
        p.push_back(stmt(BPF_RET | BPF_K, kDeny));
    }
    // ioctl: the terminal's input queue and its console controls.
    p.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, SYS_ioctl, 0, 6));
    p.push_back(stmt(BPF_LD | BPF_W | BPF_ABS, arg_low(1)));
    p.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, TIOCSTI, 0, 1));
    p.push_back(stmt(BPF_RET | BPF_K, kDeny));
    p.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, TIOCLINUX, 0, 1));
    p.push_back(stmt(BPF_RET | BPF_K, kDeny));
    p.push_back(stmt(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    // personality: only the default (0) and the query (0xFFFFFFFF).
    p.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, SYS_personality, 0, 5));
    p.push_back(stmt(BPF_LD | BPF_W | BPF_ABS, arg_low(0)));
    p.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, 0, 2, 0));
    p.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, 0xFFFFFFFFu, 1, 0));
    p.push_back(stmt(BPF_RET | BPF_K, kDeny));
    p.push_back(stmt(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    // clone: no new namespaces.
    constexpr uint32_t kNewNamespaces = CLONE_NEWNS | CLONE_NEWCGROUP | CLONE_NEWUTS |
                                        CLONE_NEWIPC | CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNET;
    p.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, SYS_clone, 0, 4));
    p.push_back(stmt(BPF_LD | BPF_W | BPF_ABS, arg_low(0)));
    p.push_back(jump(BPF_JMP | BPF_JSET | BPF_K, kNewNamespaces, 0, 1));
    p.push_back(stmt(BPF_RET | BPF_K, kDeny));
    p.push_back(stmt(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
#ifdef SYS_clone3
    p.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, SYS_clone3, 0, 1));
    p.push_back(stmt(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS));
#endif
    p.push_back(stmt(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    return p;
}

#endif

bool install_seccomp(std::string* why) {
#if defined(PC_NO_SECCOMP)
    *why = "no system call filter for this processor";
    return false;
#else
    std::vector<sock_filter> p = seccomp_program();
    sock_fprog prog{static_cast<unsigned short>(p.size()), p.data()};
    if (::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog, 0, 0) != 0) {
        *why = std::string("seccomp: ") + std::strerror(errno);
        return false;
    }
    return true;
#endif
}

// A ruleset of every right the kernel knows with the rules of `paths`; -1 (and `why`) when
// Landlock refuses. With `own_proc`, /proc is allowed only outside the processes' entries (the
// caller adds its own entry); otherwise all of it. `missing` gets what the kernel cannot refuse.
int make_ruleset(const ConfinePaths& paths, int abi, bool own_proc,
                 std::vector<std::string>* missing, std::string* why) {
    // What this kernel's Landlock knows (ABI 2: links across folders, 3: truncation, 4: TCP,
    // 5: device ioctls, 6: scopes; the named sockets' connect right is probed).
    RulesetAttr attr;
    attr.handled_access_fs = kRead | kRun | kWrite | kIoctl | kConnectUnix;
    if (abi < 2) attr.handled_access_fs &= ~LANDLOCK_ACCESS_FS_REFER;
    if (abi < 3) attr.handled_access_fs &= ~LANDLOCK_ACCESS_FS_TRUNCATE;
    if (abi < 4)
        missing->push_back("TCP");
    else
        attr.handled_access_net = kNetBindTcp | kNetConnectTcp;
    if (abi < 5) {
        attr.handled_access_fs &= ~kIoctl;
        missing->push_back("device ioctls");
    }
    if (abi < 6)
        missing->push_back("signals");
    else
        // Signals only: abstract UNIX sockets stay reachable, for the X server listens on one
        // and the X library of a started DOS emulator, refused there, does not go on to the
        // server's named socket.
        attr.scoped = kScopeSignal;
    const size_t attr_size = abi < 4   ? sizeof(uint64_t)
                             : abi < 6 ? 2 * sizeof(uint64_t)
                                       : sizeof attr;
    int ruleset = static_cast<int>(create_ruleset(&attr, attr_size, 0));
    if (ruleset < 0 && errno == EINVAL) {
        attr.handled_access_fs &= ~kConnectUnix;
        ruleset = static_cast<int>(create_ruleset(&attr, attr_size, 0));
    }
    if (ruleset < 0) {
        *why = std::string("landlock_create_ruleset: ") + std::strerror(errno);
        return -1;
    }
    if (!(attr.handled_access_fs & kConnectUnix)) missing->push_back("named sockets");
    const uint64_t handled = attr.handled_access_fs;

    bool ok = allow(ruleset, paths.drive, kRead | kWrite, handled);
    for (const std::string& p : paths.programs) ok = ok && allow(ruleset, p, kRead | kRun, handled);
    for (const std::string& p : paths.read_only) ok = ok && allow(ruleset, p, kRead, handled);
    for (const std::string& p : paths.files) {
        // Created first, so that the rule can name the file itself.
        int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd >= 0) ::close(fd);
        ok = ok && allow(ruleset, p, kReadFile | kWriteFile, handled);
    }
    // The system's programs and libraries: read and run.
    static const char* const kPrograms[] = {"/usr",    "/lib", "/lib32", "/lib64",
                                            "/libx32", "/bin", "/sbin",  "/opt"};
    for (const char* p : kPrograms) ok = ok && allow(ruleset, p, kRead | kRun, handled);
    // What the C library, the display and the sound libraries read of the system's
    // configuration, and /sys.
    static const char* const kSystem[] = {"/etc/ld.so.cache",
                                          "/etc/ld.so.preload",
                                          "/etc/ld.so.conf",
                                          "/etc/ld.so.conf.d",
                                          "/etc/localtime",
                                          "/etc/timezone",
                                          "/etc/passwd",
                                          "/etc/group",
                                          "/etc/nsswitch.conf",
                                          "/etc/host.conf",
                                          "/etc/gai.conf",
                                          "/etc/locale.alias",
                                          "/etc/fonts",
                                          "/etc/alsa",
                                          "/etc/asound.conf",
                                          "/etc/pulse",
                                          "/etc/machine-id",
                                          "/etc/X11",
                                          "/etc/drirc",
                                          "/etc/glvnd",
                                          "/etc/vulkan",
                                          "/etc/xdg",
                                          "/etc/mime.types",
                                          "/etc/dosbox",
                                          "/var/lib/dbus/machine-id",
                                          "/var/cache/fontconfig",
                                          "/sys",
                                          "/run",
                                          "/tmp/.X11-unix"};
    for (const char* p : kSystem) ok = ok && allow(ruleset, p, kRead, handled);
    if (!own_proc) {
        ok = ok && allow(ruleset, "/proc", kRead, handled);
    } else if (DIR* proc = ::opendir("/proc")) {
        // Everything of /proc but the processes' entries (and the links into them).
        while (dirent* e = ::readdir(proc)) {
            const std::string name = e->d_name;
            if (name == "." || name == ".." ||
                name.find_first_not_of("0123456789") == std::string::npos)
                continue;
            struct stat sb;
            if (::fstatat(::dirfd(proc), e->d_name, &sb, AT_SYMLINK_NOFOLLOW) != 0 ||
                S_ISLNK(sb.st_mode))
                continue;
            ok = ok && allow(ruleset, "/proc/" + name, kRead, handled);
        }
        ::closedir(proc);
    }
    for (const std::string& p : paths.user_read) ok = ok && allow(ruleset, p, kRead, handled);
    for (const std::string& p : paths.sockets) ok = ok && allow(ruleset, p, kConnectUnix, handled);
    // Devices: the harmless ones read and written without ioctls, sound and display with them,
    // and the host's own terminal.
    static const char* const kPlainDevices[] = {"/dev/null", "/dev/zero", "/dev/full",
                                                "/dev/random", "/dev/urandom"};
    for (const char* p : kPlainDevices)
        ok = ok && allow(ruleset, p, kReadFile | kWriteFile, handled);
    for (const char* p : {"/dev/snd", "/dev/dri"})
        ok = ok && allow(ruleset, p, kRead | kWriteFile | kIoctl, handled);
    ok = ok && allow(ruleset, "/dev/shm", kRead, handled);
    if (!paths.terminal.empty()) {
        ok = ok && allow(ruleset, paths.terminal, kReadFile | kWriteFile | kIoctl, handled);
        ok = ok && allow(ruleset, "/dev/tty", kReadFile | kWriteFile | kIoctl, handled);
    }
    if (!ok) {
        *why = std::string("landlock_add_rule: ") + std::strerror(errno);
        ::close(ruleset);
        return -1;
    }
    return ruleset;
}

// The files made only so that a rule could name them are removed when this process has ended
// if nothing was written into them (a dump the script never reached): by a small process of its
// own, started before the rules apply (a confined process may not remove them), that waits for
// the end of a pipe only this process holds.
void remove_unwritten_at_exit(const std::vector<std::string>& files) {
    if (files.empty()) return;
    int p[2];
    if (::pipe2(p, O_CLOEXEC) != 0) return;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();  // the terminal's signals are not for it
        if (::dup2(p[0], 0) == 0) {
            int null = ::open("/dev/null", O_RDWR);
            if (null >= 0) {
                ::dup2(null, 1);
                ::dup2(null, 2);
            }
            ::syscall(SYS_close_range, 3, ~0U, 0);
            char c;
            while (::read(0, &c, 1) != 0 && errno == EINTR) {
            }
            for (const std::string& f : files) {
                struct stat sb;
                if (::lstat(f.c_str(), &sb) == 0 && S_ISREG(sb.st_mode) && sb.st_size == 0)
                    ::unlink(f.c_str());
            }
        }
        ::_exit(0);
    }
    ::close(p[0]);
    if (pid < 0) {
        ::close(p[1]);
        return;
    }
    // p[1] stays open (close-on-exec) until this process ends; at a normal end it is closed
    // and the removal waited for, so that the files are gone when the program's end is seen.
    static int pipe_end = -1;
    static pid_t remover = -1;
    pipe_end = p[1];
    remover = pid;
    std::atexit([] {
        ::close(pipe_end);
        while (::waitpid(remover, nullptr, 0) < 0 && errno == EINTR) {
        }
    });
}

// What a confined process was confined to: its children get the same, with /proc narrowed to
// their own entry.
ConfinePaths g_paths;
int g_abi = 0;
bool g_confined = false;

}  // namespace

int landlock_abi() {
    long abi = create_ruleset(nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    return abi < 1 ? 0 : static_cast<int>(abi);
}

ConfineResult confine_process(const ConfinePaths& paths, std::string* why) {
    const int abi = landlock_abi();
    if (abi < 1) {
        *why = errno == ENOSYS ? "the kernel has no Landlock" : "Landlock is turned off";
        return ConfineResult::Unsupported;
    }
    std::vector<std::string> missing;
    std::vector<std::string> created;
    for (const std::string& p : paths.files) {
        struct stat sb;
        if (::lstat(p.c_str(), &sb) != 0 && errno == ENOENT) created.push_back(p);
    }
    int ruleset = make_ruleset(paths, abi, false, &missing, why);
    if (ruleset < 0) return ConfineResult::Failed;
    remove_unwritten_at_exit(created);
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        ::syscall(SYS_landlock_restrict_self, ruleset, 0) != 0) {
        *why = std::string("landlock_restrict_self: ") + std::strerror(errno);
        ::close(ruleset);
        return ConfineResult::Failed;
    }
    ::close(ruleset);
    g_paths = paths;
    g_abi = abi;
    g_confined = true;
    std::string seccomp_why;
    if (!install_seccomp(&seccomp_why)) missing.push_back(seccomp_why);
    if (missing.empty()) return ConfineResult::Confined;
    *why = "Landlock ABI " + std::to_string(abi) + " cannot refuse:";
    for (size_t i = 0; i < missing.size(); i++) *why += (i ? ", " : " ") + missing[i];
    return ConfineResult::Partly;
}

// ---- children ---------------------------------------------------------------------------

std::string find_program(const std::string& name, const char* path) {
    if (name.empty()) return {};
    if (name.find('/') != std::string::npos) return ::access(name.c_str(), X_OK) == 0 ? name : "";
    std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t from = 0;
    for (;;) {
        size_t colon = dirs.find(':', from);
        std::string dir = dirs.substr(from, colon == std::string::npos ? colon : colon - from);
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
        struct stat sb;
        if (::stat(candidate.c_str(), &sb) == 0 && S_ISREG(sb.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (colon == std::string::npos) return {};
        from = colon + 1;
    }
}

bool start_child(const std::vector<std::string>& args, const std::string& cwd,
                 const std::vector<std::string>& env, bool search, int link_fd, Child* child,
                 const std::vector<std::pair<int, int> >& fds, bool quiet) {
    if (args.empty()) return false;
    const char* path = nullptr;
    for (const std::string& e : env)
        if (e.rfind("PATH=", 0) == 0) path = e.c_str() + 5;
    const std::string program = search ? find_program(args[0], path) : args[0];
    if (program.empty()) return false;
    // Everything the child needs is made before the fork: after it only system calls run.
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env_store = env;
    std::vector<char*> envp;
    for (std::string& e : env_store) envp.push_back(e.data());
    envp.push_back(nullptr);
    int out[2], err[2], status_pipe[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return false;
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return false;
    }
    if (::pipe2(status_pipe, O_CLOEXEC) != 0) {
        for (int fd : {out[0], out[1], err[0], err[1]}) ::close(fd);
        return false;
    }
    // A confined parent's child gets a domain of its own, whose /proc is its own entry (added
    // in the child, once it has its process).
    int ruleset = -1;
    if (g_confined) {
        std::vector<std::string> missing;
        std::string why;
        ruleset = make_ruleset(g_paths, g_abi, true, &missing, &why);
        if (ruleset < 0) {
            for (int fd : {out[0], out[1], err[0], err[1], status_pipe[0], status_pipe[1]})
                ::close(fd);
            return false;
        }
    }
    const char* file = program.c_str();
    const char* dir = cwd.c_str();
    pid_t pid = ::fork();
    if (pid == 0) {
        // The child: a session of its own (no controlling terminal), /dev/null as input, the
        // pipes as output, the link as descriptor 3, nothing else.
        int e = 0;
        ::setsid();
        int null = ::open("/dev/null", O_RDONLY);
        int null_out = quiet ? ::open("/dev/null", O_WRONLY) : -1;
        // The child's descriptors are rebuilt from copies above them, so no source is
        // overwritten.
        int hold_out = ::fcntl(quiet ? null_out : out[1], F_DUPFD_CLOEXEC, 10);
        int hold_err = ::fcntl(quiet ? null_out : err[1], F_DUPFD_CLOEXEC, 10);
        int hold_link = link_fd >= 0 ? ::fcntl(link_fd, F_DUPFD_CLOEXEC, 10) : -1;
        int hold_status = ::fcntl(status_pipe[1], F_DUPFD_CLOEXEC, 10);
        int hold_fds[8];
        int first_closed = hold_link >= 0 ? 4 : 3;
        const size_t extra = fds.size() < 8 ? fds.size() : 8;
        for (size_t i = 0; i < extra; ++i) {
            hold_fds[i] = ::fcntl(fds[i].first, F_DUPFD_CLOEXEC, 10);
            if (hold_fds[i] < 0) e = errno;
            if (fds[i].second >= first_closed) first_closed = fds[i].second + 1;
        }
        if (null < 0 || hold_out < 0 || hold_err < 0 || hold_status < 0 ||
            (link_fd >= 0 && hold_link < 0) || ::dup2(null, 0) < 0 || ::dup2(hold_out, 1) < 0 ||
            ::dup2(hold_err, 2) < 0 || (hold_link >= 0 && ::dup2(hold_link, 3) < 0))
            e = errno;
        for (size_t i = 0; e == 0 && i < extra; ++i)
            if (::dup2(hold_fds[i], fds[i].second) < 0) e = errno;
        int hold_rs = ruleset >= 0 ? ::fcntl(ruleset, F_DUPFD_CLOEXEC, 10) : -1;
        if (ruleset >= 0 && hold_rs < 0) e = errno;
        // The status pipe and the ruleset move to the first free descriptors; everything after
        // them is closed.
        if (e == 0 && ::dup3(hold_status, first_closed, O_CLOEXEC) < 0) e = errno;
        if (e == 0 && hold_rs >= 0 && ::dup3(hold_rs, first_closed + 1, O_CLOEXEC) < 0) e = errno;
        const int keep = first_closed + (hold_rs >= 0 ? 2 : 1);
        if (e == 0 && ::syscall(SYS_close_range, keep, ~0U, 0) != 0) {
            for (int fd = keep; fd < 1024; fd++) ::close(fd);
        }
        if (e == 0 && ::chdir(dir) != 0) e = errno;
        // A domain of its own below the parent's: it cannot trace, signal or read the parent.
        if (e == 0 && hold_rs >= 0) {
            int self = ::open("/proc/self", O_PATH | O_CLOEXEC);
            landlock_path_beneath_attr rule{};
            rule.allowed_access = kRead;
            rule.parent_fd = self;
            if (self < 0 ||
                ::syscall(SYS_landlock_add_rule, first_closed + 1, LANDLOCK_RULE_PATH_BENEATH,
                          &rule, 0) != 0 ||
                ::syscall(SYS_landlock_restrict_self, first_closed + 1, 0) != 0)
                e = errno;
            if (self >= 0) ::close(self);
            ::close(first_closed + 1);
        }
        if (e == 0) {
            ::execve(file, argv.data(), envp.data());
            e = errno;
        }
        ssize_t w = ::write(first_closed, &e, sizeof e);
        (void)w;
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    ::close(status_pipe[1]);
    if (ruleset >= 0) ::close(ruleset);
    if (pid < 0) {
        for (int fd : {out[0], err[0], status_pipe[0]}) ::close(fd);
        return false;
    }
    // The status pipe closes at the exec; an errno on it means the exec failed.
    int e = 0;
    ssize_t n;
    do {
        n = ::read(status_pipe[0], &e, sizeof e);
    } while (n < 0 && errno == EINTR);
    ::close(status_pipe[0]);
    if (n == static_cast<ssize_t>(sizeof e)) {
        ::close(out[0]);
        ::close(err[0]);
        int st;
        while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
        }
        errno = e;
        return false;
    }
    child->pid = pid;
#ifdef SYS_pidfd_open
    child->pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#endif
    child->out = out[0];
    child->err = err[0];
    return true;
}

void relay_child_output(Child* child, bool ended) {
    int* fds[2] = {&child->out, &child->err};
    for (int i = 0; i < 2; i++) {
        int& fd = *fds[i];
        if (fd < 0) continue;
        if (ended) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        // After the end at most this much more: a program left behind may write on forever.
        size_t left = 1 << 20;
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            if (!ended && (::poll(&p, 1, 0) <= 0 || !(p.revents & (POLLIN | POLLHUP)))) break;
            char buf[4096];
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                // The end, or nothing left after the child's end.
                if (n == 0 || ended) {
                    ::close(fd);
                    fd = -1;
                }
                break;
            }
            for (ssize_t done = 0; done < n;) {
                ssize_t w = ::write(i + 1, buf + done, static_cast<size_t>(n - done));
                if (w < 0 && errno == EINTR) continue;
                if (w <= 0) break;
                done += w;
            }
            if (!ended) break;  // one read per readiness: the caller's poll comes back
            left -= std::min(left, static_cast<size_t>(n));
            if (left == 0) {
                ::close(fd);
                fd = -1;
                break;
            }
        }
    }
}

int wait_child(Child* child) {
    for (;;) {
        pollfd p[3] = {{child->pidfd, POLLIN, 0}, {child->out, POLLIN, 0}, {child->err, POLLIN, 0}};
        int r = ::poll(p, 3, child->pidfd >= 0 ? -1 : 100);
        if (r < 0 && errno != EINTR) break;
        bool ended = (p[0].revents & POLLIN) != 0;
        if (child->pidfd < 0) {
            siginfo_t info{};
            ended = ::waitid(P_PID, static_cast<id_t>(child->pid), &info,
                             WEXITED | WNOHANG | WNOWAIT) == 0 &&
                    info.si_pid == child->pid;
        }
        if (p[1].revents || p[2].revents) relay_child_output(child, false);
        if (ended) break;
    }
    relay_child_output(child, true);
    if (child->pidfd >= 0) ::close(child->pidfd);
    child->pidfd = -1;
    int status = 0;
    while (::waitpid(child->pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return status;
}

}  // namespace pc

#endif
