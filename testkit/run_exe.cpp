#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "testkit.h"

extern char** environ;

namespace fs = std::filesystem;

namespace testkit {
namespace {

// The tests' environment with `changes` applied ("NAME=value" sets, "NAME" unsets).
std::vector<std::string> environment(const std::vector<std::string>& changes) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    for (const std::string& c : changes) {
        const std::string name = c.substr(0, c.find('='));
        std::erase_if(env, [&](const std::string& e) {
            return e.compare(0, name.size() + 1, name + "=") == 0;
        });
        if (c.find('=') != std::string::npos) env.push_back(c);
    }
    return env;
}

}  // namespace

std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> out;
    std::string w;
    bool quoted = false, any = false;
    for (char c : line) {
        if (c == '\'') {
            quoted = !quoted;
            any = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (any) out.push_back(w);
            w.clear();
            any = false;
        } else {
            w += c;
            any = true;
        }
    }
    if (any) out.push_back(w);
    return out;
}

ExeProcess StartExe(const std::string& exe, const std::string& script,
                    const std::vector<std::string>& env, const ExeOptions& options,
                    const Scratch* run_dir) {
    ExeProcess p;
    ExeRun& r = p.run;
    if (run_dir) r.dir = *run_dir;
    const fs::path cwd = options.cwd.empty() ? r.drive() : options.cwd;
    std::error_code ec;
    fs::create_directories(cwd, ec);

    std::vector<std::string> changes = {"PC_DISPLAY=headless", "PC_SCRIPT"};
    if (!script.empty()) changes.back() = "PC_SCRIPT=" + r.dir.write("run.script", script).string();
    changes.insert(changes.end(), env.begin(), env.end());
    const std::vector<std::string> envs = environment(changes);
    std::vector<char*> envp;
    for (const std::string& e : envs) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    std::vector<char*> argv = {const_cast<char*>(exe.c_str())};
    for (const std::string& a : options.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // Output through pipes, out of reach of the child's file size limit.
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0) return p;
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return p;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        if (in < 0 || dup2(in, 0) < 0 || dup2(out[1], 1) < 0 || dup2(err[1], 2) < 0) _exit(127);
        if (chdir(cwd.c_str()) != 0) _exit(127);
        if (options.file_size_limit >= 0) {
            signal(SIGXFSZ, SIG_IGN);
            const rlimit lim{static_cast<rlim_t>(options.file_size_limit),
                             static_cast<rlim_t>(options.file_size_limit)};
            setrlimit(RLIMIT_FSIZE, &lim);
        }
        execve(exe.c_str(), argv.data(), envp.data());
        const char msg[] = "testkit: cannot start the program\n";
        (void)!write(2, msg, sizeof msg - 1);
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    if (pid < 0) {
        close(out[0]);
        close(err[0]);
        return p;
    }
    p.pid = pid;
    p.out = out[0];
    p.err = err[0];
    return p;
}

ExeRun FinishExe(ExeProcess&& p) {
    ExeRun r = std::move(p.run);
    if (p.pid < 0) return r;
    pollfd fds[2] = {{p.out, POLLIN, 0}, {p.err, POLLIN, 0}};
    std::string* into[2] = {&r.out, &r.err};
    int open_pipes = 2;
    while (open_pipes > 0) {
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
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_pipes;
            }
        }
    }
    for (pollfd& f : fds)
        if (f.fd >= 0) close(f.fd);
    int st = 0;
    while (waitpid(p.pid, &st, 0) < 0 && errno == EINTR) {
    }
    p.pid = -1;
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : WIFSIGNALED(st) ? 128 + WTERMSIG(st) : -1;
    return r;
}

ExeRun RunExe(const std::string& exe, const std::string& script,
              const std::vector<std::string>& env, const ExeOptions& options,
              const Scratch* run_dir) {
    return FinishExe(StartExe(exe, script, env, options, run_dir));
}

}  // namespace testkit
