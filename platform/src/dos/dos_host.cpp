// open_beneath: openat2(RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS), or the same rules walked by
// hand with O_NOFOLLOW where the kernel lacks openat2.
#include "dos/dos_host.h"

#include <fcntl.h>
#if !defined(__EMSCRIPTEN__)
#include <linux/openat2.h>
#endif
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <deque>
#include <vector>

namespace pc::dos {
namespace {

// Whether the kernel has openat2 is the same for every machine of the process: one flag for all,
// set once the kernel has refused the call (or by a test that runs the walk).
std::atomic<bool> g_walk{false};

int openat2_beneath(int root_fd, const std::string& rel, int flags, mode_t mode) {
#if defined(__EMSCRIPTEN__)
    // The browser's file system has no openat2: the walk does it.
    (void)root_fd, (void)rel, (void)flags, (void)mode;
    errno = ENOSYS;
    return -1;
#else
    open_how how{};
    how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
    how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const char* path = rel.empty() ? "." : rel.c_str();
    for (int tries = 0;; ++tries) {
        long fd = ::syscall(SYS_openat2, root_fd, path, &how, sizeof how);
        if (fd >= 0) return static_cast<int>(fd);
        // EAGAIN: a rename raced with ".." handling; the kernel asks for another try.
        if ((errno == EINTR || errno == EAGAIN) && tries < 16) continue;
        return -1;
    }
#endif
}

std::deque<std::string> split(const std::string& s) {
    std::deque<std::string> parts;
    size_t from = 0;
    while (from <= s.size()) {
        size_t slash = s.find('/', from);
        if (slash == std::string::npos) slash = s.size();
        if (slash > from) parts.push_back(s.substr(from, slash - from));
        from = slash + 1;
    }
    return parts;
}

struct Fds {
    std::vector<int> v;
    ~Fds() {
        for (int fd : v) ::close(fd);
    }
};

// The walk: every component is opened with O_NOFOLLOW relative to the descriptor of its
// parent; a symbolic link is read and its target walked in its place, ".." pops a descriptor
// (never past the root), an absolute target leads out.
int walk_beneath(int root_fd, const std::string& rel, int flags, mode_t mode) {
    constexpr int kMaxLinks = 40;
    std::deque<std::string> todo = split(rel);
    Fds stack;
    int links = 0;
    auto cur = [&] { return stack.v.empty() ? root_fd : stack.v.back(); };
    auto follow = [&](const std::string& name) {
        char target[4096];
        ssize_t n = ::readlinkat(cur(), name.c_str(), target, sizeof target - 1);
        if (n < 0) return false;
        target[n] = 0;
        if (++links > kMaxLinks) {
            errno = ELOOP;
            return false;
        }
        if (target[0] == '/' || n == 0) {
            errno = EXDEV;
            return false;
        }
        std::deque<std::string> more = split(target);
        todo.insert(todo.begin(), more.begin(), more.end());
        return true;
    };
    while (!todo.empty()) {
        std::string c = todo.front();
        todo.pop_front();
        if (c == ".") {
            if (todo.empty()) break;
            continue;
        }
        if (c == "..") {
            if (stack.v.empty()) {
                errno = EXDEV;
                return -1;
            }
            ::close(stack.v.back());
            stack.v.pop_back();
            continue;
        }
        struct stat sb;
        bool present = ::fstatat(cur(), c.c_str(), &sb, AT_SYMLINK_NOFOLLOW) == 0;
        if (!present && errno != ENOENT) return -1;
        if (present && S_ISLNK(sb.st_mode)) {
            if (!follow(c)) return -1;
            continue;
        }
        if (todo.empty()) {
            int fd = ::openat(cur(), c.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
            return fd;  // ELOOP here: the name became a link after the look; refused
        }
        if (!present) return -1;
        int fd = ::openat(cur(), c.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return -1;
        stack.v.push_back(fd);
    }
    return ::openat(cur(), ".", flags | O_CLOEXEC, mode);
}

}  // namespace

BeneathResolver beneath_resolver() {
    return g_walk ? BeneathResolver::Walk : BeneathResolver::Openat2;
}

void set_beneath_resolver(BeneathResolver r) {
    g_walk = r == BeneathResolver::Walk;
}

int open_beneath(int root_fd, const std::string& rel, int flags, mode_t mode) {
    if (!g_walk) {
        int fd = openat2_beneath(root_fd, rel, flags, mode);
        if (fd >= 0 || errno != ENOSYS) return fd;
        g_walk = true;  // a kernel before 5.6 (or a filter that hides the call)
    }
    return walk_beneath(root_fd, rel, flags, mode);
}

}  // namespace pc::dos
