// Preloaded into a program under test: faults of the disk at the moment a save writes.
//
//   DISKFAULT_PATH=TEXT   the faults hit only regular files whose host path contains TEXT
//   DISKFAULT_TEMPS=1     ... and DOS's temporary files (names of 8 hex digits)
//   DISKFAULT_KILL=write  the process is killed at its first write to such a file
//   DISKFAULT_KILL=rename ... when such a file is about to be renamed (rename or renameat)
//   DISKFAULT_FULL=N      the first N writes to such a file fail as on a full disk
#include <dlfcn.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool temp_name(const char* path) {
    const char* t = std::getenv("DISKFAULT_TEMPS");
    if (!t || std::strcmp(t, "1") != 0 || !path) return false;
    const char* slash = std::strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    return std::strlen(name) == 8 && std::strspn(name, "0123456789ABCDEF") == 8;
}

bool matches_path(const char* path) {
    const char* want = std::getenv("DISKFAULT_PATH");
    return (want && *want && path && std::strstr(path, want)) || temp_name(path);
}

bool matches_fd(int fd) {
    struct stat sb;
    if (fstat(fd, &sb) != 0 || !S_ISREG(sb.st_mode)) return false;
    char link[64], path[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0) return false;
    path[n] = '\0';
    return matches_path(path);
}

// The host path of `name` taken relative to the folder open as `dir_fd`.
bool matches_at(int dir_fd, const char* name) {
    if (name && name[0] == '/') return matches_path(name);
    char link[64], path[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", dir_fd);
    ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0) return false;
    path[n] = '\0';
    std::string full = std::string(path) + "/" + (name ? name : "");
    return matches_path(full.c_str());
}

bool kill_at(const char* what) {
    const char* k = std::getenv("DISKFAULT_KILL");
    return k && std::strcmp(k, what) == 0;
}

int full_left = -1;

}  // namespace

extern "C" ssize_t write(int fd, const void* buf, size_t n) {
    using Fn = ssize_t (*)(int, const void*, size_t);
    static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "write"));
    if (fd > 2 && matches_fd(fd)) {
        if (kill_at("write")) kill(getpid(), SIGKILL);
        if (full_left < 0) {
            const char* f = std::getenv("DISKFAULT_FULL");
            full_left = f ? std::atoi(f) : 0;
        }
        if (full_left > 0) {
            --full_left;
            errno = ENOSPC;
            return -1;
        }
    }
    return real(fd, buf, n);
}

extern "C" int rename(const char* from, const char* to) {
    using Fn = int (*)(const char*, const char*);
    static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "rename"));
    if (kill_at("rename") && (matches_path(from) || matches_path(to))) kill(getpid(), SIGKILL);
    return real(from, to);
}

extern "C" int renameat(int from_dir, const char* from, int to_dir, const char* to) {
    using Fn = int (*)(int, const char*, int, const char*);
    static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "renameat"));
    if (kill_at("rename") && (matches_at(from_dir, from) || matches_at(to_dir, to)))
        kill(getpid(), SIGKILL);
    return real(from_dir, from, to_dir, to);
}
