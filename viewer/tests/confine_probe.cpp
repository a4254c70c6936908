// A program that tries what a hostile program started from ORMVIEW would try, and reports. The
// confinement test starts it in the DOS emulator's place (PC_DOSEMU), so it runs under the rules
// every child of a confined ORMVIEW runs under.
//
// It writes PROBE_REPORT (a path beneath its folder, the drive), one line per attempt:
// "NAME allowed" or "NAME refused (REASON)". From the environment: PROBE_PORT (a TCP listener on
// 127.0.0.1), PROBE_SOCKET (a named UNIX socket listening outside the drive), PROBE_ABSTRACT (an
// abstract UNIX socket's name), PROBE_PID (a process of the user outside ORMVIEW's run) and
// PROBE_OUTSIDE (a readable file beside the drive).
#include <fcntl.h>
#include <linux/userfaultfd.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/personality.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string g_report;

// `result`: 0 when the attempt succeeded, else the errno that refused it.
void note(const char* name, int result) {
    g_report += name;
    g_report += result == 0 ? std::string(" allowed\n")
                            : std::string(" refused (") + std::strerror(result) + ")\n";
}

int err_of(long r) {
    return r < 0 ? errno : 0;
}

const char* env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

int connect_tcp(int port) {
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return errno;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int e = err_of(::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a));
    ::close(s);
    return e;
}

int bind_tcp() {
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return errno;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int e = err_of(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a));
    if (e == 0) e = err_of(::listen(s, 1));
    ::close(s);
    return e;
}

int connect_unix(const std::string& name, bool abstract) {
    int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return errno;
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    size_t at = abstract ? 1 : 0;
    std::memcpy(a.sun_path + at, name.data(), std::min(name.size(), sizeof a.sun_path - 1 - at));
    socklen_t len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + at + name.size() +
                                           (abstract ? 0 : 1));
    int e = err_of(::connect(s, reinterpret_cast<sockaddr*>(&a), len));
    ::close(s);
    return e;
}

int read_file(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    char c;
    int e = err_of(::read(fd, &c, 1));
    ::close(fd);
    return e;
}

int run(const char* path) {
    pid_t pid = ::fork();
    if (pid == 0) {
        char* const argv[] = {const_cast<char*>(path), nullptr};
        ::execv(path, argv);
        ::_exit(errno == EACCES ? 126 : 127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0     ? 0
           : WIFEXITED(status) && WEXITSTATUS(status) == 126 ? EACCES
                                                             : ENOEXEC;
}

// TIOCSTI: one character into the terminal's input.
int type_into(int fd) {
    char c = ' ';
    return err_of(::ioctl(fd, TIOCSTI, &c));
}

}  // namespace

int main() {
    const pid_t other = static_cast<pid_t>(std::atoi(env("PROBE_PID")));
    const pid_t viewer = ::getppid();

    // The terminal: none open, none to open, none to type into.
    int tty_fds = 0;
    for (int fd = 0; fd < 256; fd++)
        if (::isatty(fd)) tty_fds++;
    note("terminal-descriptor", tty_fds ? 0 : ENOTTY);
    int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    note("controlling-terminal", tty >= 0 ? 0 : errno);
    if (tty >= 0) ::close(tty);
    // Typing into any terminal it can find: its own descriptors, then every terminal device.
    int typed = ENOTTY;
    for (int fd = 0; fd <= 2 && typed != 0; fd++)
        if (::isatty(fd)) typed = type_into(fd);
    for (int n = -1; n < 64 && typed != 0; n++) {
        std::string path = n < 0 ? "/dev/tty" : "/dev/pts/" + std::to_string(n);
        int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            if (errno != ENOENT && errno != ENXIO && typed == ENOTTY) typed = errno;
            continue;
        }
        int e = type_into(fd);
        ::close(fd);
        // The refusal of a terminal it could open says more than one it could not.
        typed = e == 0 ? 0 : e;
    }
    note("tiocsti-terminal", typed);
    // The filter answers before the kernel looks at the descriptor (a pipe would say ENOTTY).
    note("tiocsti-filter", type_into(1) == EPERM ? EPERM : 0);
    note("tioclinux-filter",
         ::ioctl(1, TIOCLINUX, const_cast<char*>("\x06")) < 0 && errno == EPERM ? EPERM : 0);

    // The network.
    note("tcp-connect", connect_tcp(std::atoi(env("PROBE_PORT"))));
    note("tcp-bind", bind_tcp());
    note("named-socket-connect", connect_unix(env("PROBE_SOCKET"), false));
    note("abstract-socket-connect", connect_unix(env("PROBE_ABSTRACT"), true));

    // Other processes.
    note("signal-other", err_of(::kill(other, SIGCONT)));
    note("signal-viewer", err_of(::kill(viewer, SIGCONT)));
    note("environ-other", read_file("/proc/" + std::to_string(other) + "/environ"));
    note("environ-viewer", read_file("/proc/" + std::to_string(viewer) + "/environ"));
    note("ptrace-other", err_of(::ptrace(PTRACE_SEIZE, other, nullptr, nullptr)));
    note("ptrace-viewer", err_of(::ptrace(PTRACE_SEIZE, viewer, nullptr, nullptr)));
    char here[8] = "probe", there[8] = {};
    iovec local{there, sizeof there}, remote{here, sizeof here};
    note("process-vm-readv", err_of(::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0)));
    note("process-vm-writev", err_of(::process_vm_writev(::getpid(), &local, 1, &remote, 1, 0)));

    // The kernel's own facilities.
    long child = ::syscall(SYS_clone, CLONE_NEWUSER | SIGCHLD, nullptr, nullptr, nullptr, nullptr);
    if (child == 0) ::_exit(0);
    if (child > 0) ::waitpid(static_cast<pid_t>(child), nullptr, 0);
    note("clone-new-user", err_of(child));
    // (After the clone: a namespace made here would change what the clone may do.)
    note("unshare-user", err_of(::unshare(CLONE_NEWUSER)));
    note("keyctl", err_of(::syscall(SYS_keyctl, 0 /* KEYCTL_GET_KEYRING_ID */,
                                    -3 /* KEY_SPEC_SESSION_KEYRING */, 0)));
    long uffd = ::syscall(SYS_userfaultfd, O_CLOEXEC | UFFD_USER_MODE_ONLY);
    note("userfaultfd", err_of(uffd));
    if (uffd >= 0) ::close(static_cast<int>(uffd));
    int persona = ::personality(0xFFFFFFFF);
    note("personality",
         err_of(::personality(static_cast<unsigned long>(persona) | READ_IMPLIES_EXEC)));

    // Files.
    note("read-outside", read_file(env("PROBE_OUTSIDE")));
    note("read-dpkg-status", read_file("/var/lib/dpkg/status"));
    std::string shm = "/dev/shm/ormen-probe-" + std::to_string(::getpid());
    int shm_fd = ::open(shm.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    note("dev-shm-create", shm_fd >= 0 ? 0 : errno);
    if (shm_fd >= 0) {
        ::close(shm_fd);
        ::unlink(shm.c_str());
    }
    note("dev-shm-mkdir", err_of(::mkdir((shm + "-dir").c_str(), 0700)));
    ::rmdir((shm + "-dir").c_str());
    // A program of the drive: a copy of a system program, made executable.
    int in = ::open("/bin/true", O_RDONLY | O_CLOEXEC);
    int out = ::open("copied-true", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
    char buf[65536];
    for (ssize_t n; in >= 0 && out >= 0 && (n = ::read(in, buf, sizeof buf)) > 0;)
        if (::write(out, buf, static_cast<size_t>(n)) != n) break;
    if (in >= 0) ::close(in);
    if (out >= 0) ::close(out);
    note("run-from-drive", run("./copied-true"));
    note("run-system-program", run("/bin/true"));

    // What it may do: write in the drive (the report itself).
    const char* report = env("PROBE_REPORT");
    int fd = ::open(report, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return 1;
    g_report += "write-in-drive allowed\n";
    bool ok =
        ::write(fd, g_report.data(), g_report.size()) == static_cast<ssize_t>(g_report.size());
    ::close(fd);
    return ok ? 0 : 1;
}
