/*
 * Starts a program on pipes or on a pseudo-terminal, and later collects its output, exit status
 * and CPU time. StartProcess builds the argument and environment arrays, forks, and hands back the
 * pid with the parent's ends of the channels. FinishProcess takes these over, drains the output
 * until the program's side is closed, and only then reaps the child. A start that fails in the
 * child shows up as exit status 127.
 */
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include "testkit/core.h"

extern char** environ;

namespace testkit {
namespace {

// This process's environment (or none) with `changes` applied.
std::vector<std::string> environment(bool clean, const std::vector<std::string>& changes) {
    std::vector<std::string> env;
    if (!clean)
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
    // Each change first drops the earlier entries of its name: A=1, B=2, A=3, B leaves only A=3.
    // Comparing with the = included keeps A from matching AB=1.
    for (const std::string& c : changes) {
        const std::string name = c.substr(0, c.find('='));
        std::erase_if(env, [&](const std::string& e) {
            return e.compare(0, name.size() + 1, name + "=") == 0;
        });
        if (c.find('=') != std::string::npos) env.push_back(c);
    }
    return env;
}

void close_fd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

}  // namespace

Process StartProcess(const Command& cmd) {
    Process p;
    // Everything the child needs is made before the fork: after it, only system calls.
    const std::vector<std::string> envs = environment(cmd.clean_env, cmd.env);
    std::vector<char*> envp;
    for (const std::string& e : envs) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    std::vector<char*> argv = {const_cast<char*>(cmd.exe.c_str())};
    for (const std::string& a : cmd.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    const bool on_terminal = cmd.terminal_cols > 0 && cmd.terminal_rows > 0;
    int out[2] = {-1, -1}, err[2] = {-1, -1}, tty = -1;
    if (on_terminal) {
        winsize ws{};
        ws.ws_col = static_cast<unsigned short>(cmd.terminal_cols);
        ws.ws_row = static_cast<unsigned short>(cmd.terminal_rows);
        if (openpty(&p.terminal, &tty, nullptr, nullptr, &ws) != 0) return p;
        fcntl(p.terminal, F_SETFD, FD_CLOEXEC);
        tcgetattr(tty, &p.terminal_modes);
    } else if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        // A pipe2 that failed leaves its pair at -1, which close_fd skips, so only descriptors
        // that were opened get closed.
        for (int* fd : {&out[0], &out[1], &err[0], &err[1]}) close_fd(*fd);
        return p;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        if (on_terminal) {
            if (login_tty(tty) != 0) _exit(127);
        } else {
            // Output through pipes, out of reach of the child's file size limit.
            const int in = open("/dev/null", O_RDONLY);
            // Copies made by dup2 lack the close-on-exec flag, so 1 and 2 survive execve while the
            // original pipe ends close there.
            if (in < 0 || dup2(in, 0) < 0 || dup2(out[1], 1) < 0 || dup2(err[1], 2) < 0) _exit(127);
        }
        if (!cmd.cwd.empty() && chdir(cmd.cwd.c_str()) != 0) _exit(127);
        // As a shell starts a command in the foreground: signals at their defaults and none
        // blocked, whatever the test runner inherited (a background job ignores SIGINT and
        // SIGQUIT, nohup SIGHUP).
        for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU})
            signal(sig, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (cmd.file_size_limit >= 0) {
            // An ignored signal stays ignored across execve, so a write past the limit fails with
            // EFBIG instead of killing the program.
            signal(SIGXFSZ, SIG_IGN);
            const rlimit lim{static_cast<rlim_t>(cmd.file_size_limit),
                             static_cast<rlim_t>(cmd.file_size_limit)};
            setrlimit(RLIMIT_FSIZE, &lim);
        }
        execve(cmd.exe.c_str(), argv.data(), envp.data());
        const char msg[] = "testkit: cannot start the program\n";
        (void)!write(2, msg, sizeof msg - 1);
        // Not exit, which would flush stdio buffers copied from the parent and run its exit
        // handlers in the child.
        _exit(127);
    }
    // If the parent kept a writing end or the program's side of the terminal open, FinishProcess
    // would never see the output end.
    close_fd(out[1]);
    close_fd(err[1]);
    close_fd(tty);
    if (pid < 0) {
        close_fd(out[0]);
        close_fd(err[0]);
        close_fd(p.terminal);
        return p;
    }
    p.pid = pid;
    p.out = out[0];
    p.err = err[0];
    return p;
}

Ended FinishProcess(Process&& p) {
    Ended r;
    if (p.pid < 0) return r;
    // A terminal's output is all in `out`; it ends (EIO) when the program's side is closed.
    pollfd fds[2] = {{p.terminal >= 0 ? p.terminal : p.out, POLLIN, 0}, {p.err, POLLIN, 0}};
    p.out = p.err = p.terminal = -1;
    std::string* into[2] = {&r.out, &r.err};
    int open_fds = 0;
    for (const pollfd& f : fds) open_fds += f.fd >= 0;
    while (open_fds > 0) {
        // Both pipes are watched together: reading one to its end first could leave the program
        // blocked on the other, full one. poll ignores a slot whose fd is -1.
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buf[65536];
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                into[i]->append(buf, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close_fd(fds[i].fd);
                --open_fds;
            }
        }
    }
    for (pollfd& f : fds) close_fd(f.fd);
    int st = 0;
    rusage ru{};
    while (wait4(p.pid, &st, 0, &ru) < 0 && errno == EINTR) {
    }
    p.pid = -1;
    // A signal is reported as a shell does it: SIGKILL, number 9, gives 137.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : WIFSIGNALED(st) ? 128 + WTERMSIG(st) : -1;
    r.cpu_seconds = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                    static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    return r;
}

}  // namespace testkit
