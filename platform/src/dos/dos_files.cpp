// DOS file handles over host file descriptors, and the buffered DFILE streams on top of them
// (text mode: LF written as CR LF, CR LF read as LF, Ctrl-Z ends the text).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "dos/dos_host.h"
#include "dos/dos_state.h"

namespace pc::dos {
namespace {

constexpr int kFirstHandle = 5;  // 0..4: standard input, output, error, AUX, PRN
constexpr int kMaxHandles = 255;
constexpr size_t kStreamBuf = 4096;

// Reads a host errno, so callers must hand it over before another system call can change it.
// Several host refusals fold into the one DOS code for access denied, and values without a case
// become a general failure.
int dos_error_of(int e) {
    switch (e) {
        case ENOENT:
            return kErrFileNotFound;
        case ENOTDIR:
            return kErrPathNotFound;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EROFS:
        case ETXTBSY:
        case EEXIST:
            return kErrAccessDenied;
        case EMFILE:
        case ENFILE:
            return kErrTooManyFiles;
        case ENOSPC:
        case EFBIG:
        case EDQUOT:
            return kErrDiskFull;
        case EBADF:
            return kErrInvalidHandle;
        case EIO:
            return kErrWriteFault;
        default:
            return kErrGeneralFailure;
    }
}

// Drops the cached names of the folder of `r` (a file was made in it).
void forget_parent(DosState& st, const Resolved& r) {
    // O_PATH is enough here, because the descriptor only tells the name cache which folder
    // changed. If the folder cannot be opened, the cache stays as it was.
    int dir = open_beneath(r.root_fd, r.rel_parent(), O_PATH | O_DIRECTORY);
    if (dir < 0) return;
    st.drive(r.drive)->names.forget(dir);
    ::close(dir);
}

// Gives a pointer into the handle table, so that close can free the slot through it; it must not
// be kept across new_handle, which may grow the table. A slot at -1 counts as closed, and
// dos_create starts 0 to 4 that way.
int* fd_of(DosState& st, int h) {
    if (h < 0 || h >= static_cast<int>(st.handles.size()) || st.handles[h] < 0) return nullptr;
    return &st.handles[h];
}

// Takes over `fd`: it ends up in the table or, when the table is full, is closed here. The lowest
// free slot from 5 up is reused first, so with 5 and 6 open, closing 5 makes the next open return
// 5 again.
int new_handle(DosState& st, int fd) {
    if (st.handles.size() < kFirstHandle) st.handles.resize(kFirstHandle, -1);
    for (size_t i = kFirstHandle; i < st.handles.size(); ++i) {
        if (st.handles[i] < 0) {
            st.handles[i] = fd;
            return static_cast<int>(i);
        }
    }
    // The size includes the five reserved slots, so handles run from 5 to 254 and at most 250 of
    // them are open at once.
    if (st.handles.size() >= kMaxHandles) {
        ::close(fd);
        st.error = kErrTooManyFiles;
        return -1;
    }
    st.handles.push_back(fd);
    return static_cast<int>(st.handles.size() - 1);
}

}  // namespace

namespace {

// DOS's character devices, reserved with any extension in every directory. NUL is there (and
// swallows what is written); the others have nothing attached, so they cannot be opened, and no
// file of such a name is made on the host either.
enum class Device { None, Nul, Other };

// Looks only at the last component, without regard to case and cut at its first dot:
// C:\TMP\nul.txt is reduced to NUL and con.tar.gz to CON. `path` must not be null.
Device device_of(const char* path) {
    const char* name = path;
    for (const char* q = path; *q; ++q)
        if (*q == '\\' || *q == '/' || *q == ':') name = q + 1;
    std::string base;
    for (const char* q = name; *q && *q != '.'; ++q)
        base += static_cast<char>(std::toupper(static_cast<unsigned char>(*q)));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    if (base == "NUL") return Device::Nul;
    static const char* const kOthers[] = {"CON",  "AUX",  "PRN",  "CLOCK$", "LPT1", "LPT2",
                                          "LPT3", "LPT4", "COM1", "COM2",   "COM3", "COM4"};
    for (const char* d : kOthers)
        if (base == d) return Device::Other;
    return Device::None;
}

}  // namespace

int open_flags(DosState& st, const char* path, int access, bool create, bool truncate, bool append,
               bool exclusive) {
    switch (device_of(path)) {
        case Device::Nul: {
            int fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
            if (fd < 0) {
                st.error = kErrAccessDenied;
                return -1;
            }
            return new_handle(st, fd);
        }
        case Device::Other:
            st.error = kErrAccessDenied;
            return -1;
        case Device::None:
            break;
    }
    Resolved r;
    if (!resolve(st, path, &r)) return -1;
    if (exclusive && (r.exists || r.blocked)) {
        st.error = r.is_dir && r.host_name.empty() ? kErrAccessDenied : kErrFileExists;
        return -1;
    }
    if (!r.exists && !create && access == O_RDONLY_ && st.has_z &&
        std::strpbrk(path, ":\\/") == nullptr) {
        // A data file the program reads from the current directory is also looked for in the
        // program's own folder, as DOS's APPEND does for a program's data files.
        Resolved z;
        if (resolve(st, ("Z:\\" + std::string(path)).c_str(), &z) && z.exists && !z.is_dir) r = z;
    }
    if (r.is_dir || r.host_name.empty()) {
        st.error = kErrAccessDenied;
        return -1;
    }
    if (r.blocked || (!r.exists && !create)) {
        st.error = r.blocked && create ? kErrAccessDenied : kErrFileNotFound;
        return -1;
    }
    bool writes = access != O_RDONLY_ || create || truncate;
    if (writes && r.read_only) {
        st.error = kErrAccessDenied;
        return -1;
    }
    // Opened without blocking (a FIFO never hangs the program) and without truncating: what
    // the name stands for is looked at through the descriptor before anything is changed.
    int flags = access == O_WRONLY_ ? O_WRONLY : access == O_RDWR_ ? O_RDWR : O_RDONLY;
    if (create) flags |= O_CREAT;
    if (exclusive) flags |= O_EXCL;  // also refuses a link of the name, dangling or not
    if (append) flags |= O_APPEND;
    int fd = open_resolved(r, flags | O_NONBLOCK | O_NOCTTY, 0666);
    if (fd < 0 && r.archive) {
        // An entry of an archive: gone, over the size limit, or damaged.
        st.error = errno == ENOENT ? kErrFileNotFound : kErrAccessDenied;
        return -1;
    }
    if (fd < 0) {
        // A link that leads out of the drive is not there; a FIFO without a reader neither.
        int e = errno;
        st.error = exclusive && e == EEXIST ? kErrFileExists
                   : e == EXDEV || e == ELOOP || e == ENXIO
                       ? (create ? kErrAccessDenied : kErrFileNotFound)
                       : dos_error_of(e);
        return -1;
    }
    struct stat sb {};
    if (::fstat(fd, &sb) != 0 || !S_ISREG(sb.st_mode)) {
        ::close(fd);
        st.error = S_ISDIR(sb.st_mode) ? kErrAccessDenied : kErrFileNotFound;
        return -1;
    }
    // The read-only attribute holds for every user; a file with another name somewhere else
    // (a hard link) is only read, so that nothing outside the drive changes through it.
    if (writes && (!(sb.st_mode & S_IWUSR) || sb.st_nlink > 1)) {
        ::close(fd);
        st.error = kErrAccessDenied;
        return -1;
    }
    if (truncate && ::ftruncate(fd, 0) != 0) {
        st.error = dos_error_of(errno);
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!r.exists) forget_parent(st, r);
    return new_handle(st, fd);
}

// Only the low two bits of `mode` choose the access, so 0x42 opens like 2. The higher bits are
// ignored, and an access of 3 is refused.
int open(DosState& st, const char* path, int mode) {
    int access = mode & 3;
    if (access > O_RDWR_) {
        st.error = kErrInvalidFunction;
        return -1;
    }
    return open_flags(st, path, access, false, false, false);
}

// An existing file is emptied rather than refused, unless it is read-only or has a second hard
// link; the handle can both read and write.
int creat(DosState& st, const char* path) {
    return open_flags(st, path, O_RDWR_, true, true, false);
}

int creatnew(DosState& st, const char* path) {
    return open_flags(st, path, O_RDWR_, true, false, false, true);
}

int creattemp(DosState& st, std::string* dir) {
    if (!dir->empty() && dir->back() != '\\' && dir->back() != '/' && dir->back() != ':') {
        st.error = kErrPathNotFound;
        return -1;
    }
    // Names from a running counter started at a value of this moment and process; a name
    // that is taken is passed over, whatever holds it.
    uint32_t& next = st.temp_name;
    if (next == 0) {
        timespec ts{};
        ::clock_gettime(CLOCK_REALTIME, &ts);
        next = static_cast<uint32_t>(ts.tv_nsec) ^ static_cast<uint32_t>(ts.tv_sec) ^
               (static_cast<uint32_t>(::getpid()) << 16);
    }
    constexpr int kTries = 256;
    for (int i = 0; i < kTries; ++i) {
        char name[9];
        std::snprintf(name, sizeof name, "%08X", next);
        next = next * 1664525u + 1013904223u;
        std::string path = *dir + name;
        int h = creatnew(st, path.c_str());
        if (h >= 0) {
            // Held while it is open: another program's clean-up does not delete it (unlink
            // refuses a file another open file holds this way, as SHARE does).
            struct flock lock {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            ::fcntl(st.handles[h], F_OFD_SETLK, &lock);
            *dir = path;
            return h;
        }
        if (st.error != kErrFileExists) return -1;
    }
    st.error = kErrAccessDenied;
    return -1;
}

int read(DosState& st, int h, void* buf, unsigned n) {
    int* fd = fd_of(st, h);
    if (!fd) {
        st.error = kErrInvalidHandle;
        return -1;
    }
    // The count comes back as an int with -1 for failure, so a larger request is cut to what an
    // int can hold.
    if (n > INT_MAX) n = INT_MAX;
    ssize_t got;
    do got = ::read(*fd, buf, n);
    while (got < 0 && errno == EINTR);
    if (got < 0) {
        // The handle was found in the table, so EBADF here means that the descriptor was not
        // opened for reading. That is a matter of access, not an invalid handle.
        st.error = errno == EBADF ? kErrAccessDenied : dos_error_of(errno);
        return -1;
    }
    return static_cast<int>(got);
}

int write(DosState& st, int h, const void* buf, unsigned n) {
    int* fd = fd_of(st, h);
    if (!fd) {
        st.error = kErrInvalidHandle;
        return -1;
    }
    // At position 100 of a 300-byte file this cuts the file to 100 bytes; at position 500 it
    // extends it to 500. flush_write calls here only with bytes left to write, so an empty stream
    // buffer never changes a file's length.
    if (n == 0) {
        // A write of nothing sets the file's length to the current position.
        off_t here = ::lseek(*fd, 0, SEEK_CUR);
        if (here < 0 || ::ftruncate(*fd, here) != 0) {
            st.error = dos_error_of(errno);
            return -1;
        }
        return 0;
    }
    if (n > INT_MAX) n = INT_MAX;
    const uint8_t* p = static_cast<const uint8_t*>(buf);
    unsigned done = 0;
    // The host may take fewer bytes than asked, so the rest is offered again. If 300 of 512 bytes
    // go out and the next attempt fails, the result is 300 and st.error is left alone; only a
    // failure before the first byte returns -1.
    while (done < n) {
        ssize_t w = ::write(*fd, p + done, n - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            if (done > 0) break;  // a short count tells the caller the disk is full
            st.error =
                w < 0 ? (errno == EBADF ? kErrAccessDenied : dos_error_of(errno)) : kErrDiskFull;
            return -1;
        }
        done += static_cast<unsigned>(w);
    }
    return static_cast<int>(done);
}

long lseek(DosState& st, int h, long off, int whence) {
    int* fd = fd_of(st, h);
    if (!fd) {
        st.error = kErrInvalidHandle;
        return -1;
    }
    int w = whence == SEEK_SET_   ? SEEK_SET
            : whence == SEEK_CUR_ ? SEEK_CUR
            : whence == SEEK_END_ ? SEEK_END
                                  : -1;
    // An unknown `whence` and a host refusal, such as a target before the start of the file,
    // report the same DOS error. Moving past the end is allowed and does not lengthen the file by
    // itself.
    if (w < 0) {
        st.error = kErrInvalidFunction;
        return -1;
    }
    off_t r = ::lseek(*fd, off, w);
    if (r < 0) {
        st.error = kErrInvalidFunction;
        return -1;
    }
    return static_cast<long>(r);
}

// Asks the host for the size, so the file position does not move. Bytes still waiting in a
// stream's buffer are not counted until they are flushed.
long filelength(DosState& st, int h) {
    int* fd = fd_of(st, h);
    struct stat sb;
    if (!fd || ::fstat(*fd, &sb) != 0) {
        st.error = kErrInvalidHandle;
        return -1;
    }
    return static_cast<long>(sb.st_size);
}

int close(DosState& st, int h) {
    int* fd = fd_of(st, h);
    if (!fd) {
        st.error = kErrInvalidHandle;
        return -1;
    }
    // The slot is freed whatever the host answers, because Linux releases the descriptor even when
    // close reports an error; a second close could hit a descriptor opened since. For the same
    // reason EINTR counts as success.
    int rc = ::close(*fd);
    *fd = -1;
    if (rc != 0 && errno != EINTR) {
        st.error = dos_error_of(errno);
        return -1;
    }
    return 0;
}

namespace {

// A temporary file that a program (this one or another) has open under creattemp's hold.
bool held_open(int dir, const char* name) {
    int fd = ::openat(dir, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    bool held = ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

}  // namespace

int unlink(DosState& st, const char* path) {
    Resolved r;
    if (!resolve(st, path, &r)) return -1;
    if (!r.exists) {
        st.error = kErrFileNotFound;
        return -1;
    }
    if (r.is_dir || r.read_only) {
        st.error = kErrAccessDenied;
        return -1;
    }
    int dir = open_beneath(r.root_fd, r.rel_parent(), O_PATH | O_DIRECTORY);
    if (dir < 0) {
        st.error = kErrPathNotFound;
        return -1;
    }
    // A link that stays in the drive is deleted itself; a file is refused while it is
    // read-only (DOS does not delete those) or has another name as well.
    struct stat sb;
    int rc = ::fstatat(dir, r.host_name.c_str(), &sb, AT_SYMLINK_NOFOLLOW);
    if (rc == 0 && S_ISREG(sb.st_mode) && (!(sb.st_mode & S_IWUSR) || sb.st_nlink > 1)) {
        st.error = kErrAccessDenied;
    } else if (rc == 0 && S_ISREG(sb.st_mode) && held_open(dir, r.host_name.c_str())) {
        st.error = kErrSharingViolation;
        rc = -1;
    } else if (rc == 0 && (S_ISREG(sb.st_mode) || S_ISLNK(sb.st_mode))) {
        rc = ::unlinkat(dir, r.host_name.c_str(), 0);
        if (rc != 0) st.error = dos_error_of(errno);
        st.drive(r.drive)->names.forget(dir);
        if (rc == 0) {
            ::close(dir);
            return 0;
        }
    } else {
        st.error = rc == 0 ? kErrAccessDenied : dos_error_of(errno);
    }
    ::close(dir);
    return -1;
}

// Also moves a file between folders of one drive, and replaces an existing target unless that is
// read-only or has a second hard link. Directories and device names are refused on either side.
int rename(DosState& st, const char* from, const char* to) {
    Resolved a, b;
    if (!resolve(st, from, &a) || !resolve(st, to, &b)) return -1;
    if (!a.exists) {
        st.error = kErrFileNotFound;
        return -1;
    }
    if (device_of(from) != Device::None || device_of(to) != Device::None || a.is_dir ||
        b.host_name.empty() || a.drive != b.drive || a.read_only || b.blocked ||
        (b.exists && b.is_dir)) {
        st.error = kErrAccessDenied;
        return -1;
    }
    // The folders are opened for reading instead of with O_PATH, because the fsync calls below
    // fail on an O_PATH descriptor.
    int da = open_beneath(a.root_fd, a.rel_parent(), O_RDONLY | O_DIRECTORY);
    int db = open_beneath(b.root_fd, b.rel_parent(), O_RDONLY | O_DIRECTORY);
    int rc = -1;
    struct stat sb;
    if (da < 0 || db < 0) {
        st.error = kErrPathNotFound;
    } else if (b.exists && ::fstatat(db, b.host_name.c_str(), &sb, AT_SYMLINK_NOFOLLOW) == 0 &&
               S_ISREG(sb.st_mode) && (!(sb.st_mode & S_IWUSR) || sb.st_nlink > 1)) {
        st.error = kErrAccessDenied;  // a read-only file is not replaced
    } else if (::renameat(da, a.host_name.c_str(), db, b.host_name.c_str()) != 0) {
        st.error = dos_error_of(errno);
    } else {
        // The new name lasts through a crash once its folder is synced.
        rc = 0;
        DosState::Drive* dv = st.drive(a.drive);
        dv->names.forget(da);
        dv->names.forget(db);
        ::fsync(db);
        // The inode numbers tell whether the file changed folders; only then does the source
        // folder need a sync of its own. The sync results do not alter the return value, as the
        // rename has already taken place.
        struct stat sa, sbd;
        if (::fstat(da, &sa) == 0 && ::fstat(db, &sbd) == 0 && sa.st_ino != sbd.st_ino) ::fsync(da);
    }
    if (da >= 0) ::close(da);
    if (db >= 0) ::close(db);
    return rc;
}

// Syncs what has reached the host file. Bytes in a stream's buffer are not among it, so a stream
// needs dfflush first.
int commit(DosState& st, int h) {
    int* fd = fd_of(st, h);
    if (!fd) {
        st.error = kErrInvalidHandle;
        return -1;
    }
    // NUL and other files that cannot be synced have nothing to wait for.
    if (::fsync(*fd) != 0 && errno != EINVAL && errno != EROFS) {
        st.error = dos_error_of(errno);
        return -1;
    }
    return 0;
}

// ---- Streams -------------------------------------------------------------------------------

namespace {

// Writes out the buffer and empties it even on failure: with base 1000 and 300 bytes of which 200
// go out, base becomes 1200, the other 100 are dropped and `error` is set. The flag persists, so
// later calls return false even with nothing to write.
bool flush_write(DFILE* f) {
    if (f->dir != DFILE::Dir::Write || f->len == 0) return !f->error;
    size_t done = 0;
    while (done < f->len) {
        int w =
            write(*f->st, f->handle, f->buf.data() + done, static_cast<unsigned>(f->len - done));
        if (w <= 0) {
            if (w == 0) f->st->error = kErrDiskFull;
            f->error = true;
            break;
        }
        done += static_cast<size_t>(w);
    }
    f->base += static_cast<long>(done);
    f->len = 0;
    return !f->error;
}

// Leaves the current direction so that the handle's position is the stream's position.
bool settle(DFILE* f) {
    if (f->dir == DFILE::Dir::Write) {
        bool ok = flush_write(f);
        f->dir = DFILE::Dir::None;
        return ok;
    }
    if (f->dir == DFILE::Dir::Read) {
        // Reading ahead leaves the handle beyond the stream: with base 0, 4096 bytes buffered and
        // 10 consumed, the handle stands at 4096 and is moved back to 10. A write that follows
        // then lands where the reader stopped.
        long here = f->base + static_cast<long>(f->pos);
        lseek(*f->st, f->handle, here, SEEK_SET_);
        f->base = here;
        f->pos = f->len = 0;
        f->dir = DFILE::Dir::None;
    }
    return true;
}

// Must succeed before get_raw or put_raw touch the buffer, which serves both directions. It
// settles the old direction itself, so callers can switch between reading and writing without a
// seek.
bool start(DFILE* f, DFILE::Dir d) {
    if (f->dir == d) return true;
    // A direction the mode does not allow sets `error` and not `eof`, so the caller can tell a
    // refused read from the end of the file.
    if ((d == DFILE::Dir::Read && !f->can_read) || (d == DFILE::Dir::Write && !f->can_write)) {
        f->error = true;
        f->st->error = kErrAccessDenied;
        return false;
    }
    settle(f);
    f->base = lseek(*f->st, f->handle, 0, SEEK_CUR_);
    if (f->base < 0) f->base = 0;
    f->dir = d;
    return true;
}

// A full buffer is flushed only when one more byte arrives: 4096 bytes stay in memory until the
// 4097th.
bool put_raw(DFILE* f, uint8_t c) {
    if (f->len == f->buf.size() && !flush_write(f)) return false;
    f->buf[f->len++] = c;
    return true;
}

// The next raw byte, -1 at the end; `consume` false only looks at it.
int get_raw(DFILE* f, bool consume) {
    // While reading, base + pos is the stream's position, so base moves past the used-up buffer
    // before the refill. Peeking can refill too, which lets dfgetc see an LF that falls just
    // beyond the buffer.
    if (f->pos == f->len) {
        f->base += static_cast<long>(f->len);
        f->pos = f->len = 0;
        int got = read(*f->st, f->handle, f->buf.data(), static_cast<unsigned>(f->buf.size()));
        if (got < 0) {
            f->error = true;
            return -1;
        }
        if (got == 0) return -1;
        f->len = static_cast<size_t>(got);
    }
    return consume ? f->buf[f->pos++] : f->buf[f->pos];
}

}  // namespace

DFILE* fdopen(DosState& st, int h, const char* mode) {
    if (!mode || !std::strchr("rwa", mode[0]) || !fd_of(st, h)) {
        st.error = mode ? kErrInvalidHandle : kErrInvalidFunction;
        return nullptr;
    }
    bool plus = std::strchr(mode, '+') != nullptr;
    auto f = std::make_unique<DFILE>();
    f->st = &st;
    f->handle = h;
    f->can_read = mode[0] == 'r' || plus;
    f->can_write = mode[0] != 'r' || plus;
    f->text = std::strchr(mode, 'b') == nullptr;
    f->buf.resize(kStreamBuf);
    DFILE* raw = f.get();
    st.streams.push_back(std::move(f));
    return raw;
}

DFILE* fopen(DosState& st, const char* path, const char* mode) {
    if (!mode || !std::strchr("rwa", mode[0])) {
        st.error = kErrInvalidFunction;
        return nullptr;
    }
    bool plus = std::strchr(mode, '+') != nullptr;
    int h;
    switch (mode[0]) {
        case 'r':
            h = open_flags(st, path, plus ? O_RDWR_ : O_RDONLY_, false, false, false);
            break;
        case 'w':
            h = open_flags(st, path, plus ? O_RDWR_ : O_WRONLY_, true, true, false);
            break;
        default:
            h = open_flags(st, path, plus ? O_RDWR_ : O_WRONLY_, true, false, true);
            break;
    }
    if (h < 0) return nullptr;
    return fdopen(st, h, mode);
}

// In the reading direction nothing is discarded and only the error flag is reported. A null stream
// is an error here, not a request to flush them all.
int fflush(DFILE* f) {
    if (!f) return -1;
    if (f->dir == DFILE::Dir::Write) return flush_write(f) ? 0 : -1;
    return f->error ? -1 : 0;
}

// The order matters: flush while the handle is open, close it, then erase the entry, which
// destroys `f`. The stream is gone even when the result is -1.
int fclose(DFILE* f) {
    if (!f) return -1;
    DosState& st = *f->st;
    int rc = fflush(f) == 0 ? 0 : -1;
    if (close(st, f->handle) != 0) rc = -1;
    for (auto it = st.streams.begin(); it != st.streams.end(); ++it) {
        if (it->get() == f) {
            st.streams.erase(it);
            break;
        }
    }
    return rc;
}

// Streams go first, since closing their handles beneath them would lose buffered output. Each
// fclose removes its entry, which ends the loop; the second loop then closes handles opened
// without a stream.
void flush_all(DosState& st) {
    while (!st.streams.empty()) fclose(st.streams.back().get());
    for (size_t h = kFirstHandle; h < st.handles.size(); ++h)
        if (st.handles[h] >= 0) close(st, static_cast<int>(h));
}

}  // namespace pc::dos

// ---- The stream calls of pc.h (they need no machine: the stream knows its DOS) ---------------

using pc::dos::get_raw;
using pc::dos::put_raw;
using pc::dos::start;

int dfgetc(DFILE* f) {
    // Once `eof` is set no more is read until dfseek clears it, so text after a Ctrl-Z stays out
    // of reach of plain reading.
    if (!f || f->eof || !start(f, DFILE::Dir::Read)) return -1;
    int c = get_raw(f, true);
    if (c < 0) {
        f->eof = !f->error;
        return -1;
    }
    if (f->text) {
        if (c == 0x1A) {
            --f->pos;  // Ctrl-Z stays: the text ends here
            f->eof = true;
            return -1;
        }
        // The LF is only looked at first, so a CR followed by something else is returned as it is
        // and the next byte is not lost.
        if (c == '\r' && get_raw(f, false) == '\n') c = get_raw(f, true);
    }
    return c;
}

size_t dfread(void* buf, size_t size, size_t count, DFILE* f) {
    if (!f || size == 0 || count == 0) return 0;
    uint8_t* out = static_cast<uint8_t*>(buf);
    size_t want = size * count;
    // Catches a product that wrapped around, which would otherwise pass for a small request.
    if (want / size != count) return 0;
    size_t got = 0;
    if (!f->text && !f->eof && start(f, DFILE::Dir::Read)) {
        // Binary: whole runs out of the buffer.
        while (got < want) {
            // The peek fills the buffer without consuming, so the run below has at least one byte.
            // With full refills, a request for 5000 bytes on a fresh stream copies 4096 and then
            // 904.
            if (get_raw(f, false) < 0) {
                f->eof = !f->error;
                break;
            }
            size_t n = std::min(want - got, f->len - f->pos);
            std::memcpy(out + got, f->buf.data() + f->pos, n);
            f->pos += n;
            got += n;
        }
        return got / size;
    }
    while (got < want) {
        int c = dfgetc(f);
        if (c < 0) break;
        out[got++] = static_cast<uint8_t>(c);
    }
    // Only whole items count: 10 bytes with a size of 4 give 2, although the two extra bytes were
    // consumed and stored as well.
    return got / size;
}

// Returns the byte as 0 to 255, so 0xFF is not mistaken for the -1 of a failure. Success means the
// byte is buffered; a full disk may show only at a later flush.
int dfputc(int c, DFILE* f) {
    if (!f || !start(f, DFILE::Dir::Write)) return -1;
    uint8_t b = static_cast<uint8_t>(c);
    if (f->text && b == '\n' && !put_raw(f, '\r')) return -1;
    if (!put_raw(f, b)) return -1;
    return b;
}

// Goes byte by byte through dfputc for the sake of text mode. The result counts the caller's items
// and not the added CRs; a failure at byte 10 with a size of 4 gives 2.
size_t dfwrite(const void* buf, size_t size, size_t count, DFILE* f) {
    if (!f || size == 0 || count == 0) return 0;
    const uint8_t* in = static_cast<const uint8_t*>(buf);
    size_t n = size * count;
    if (n / size != count) return 0;
    for (size_t i = 0; i < n; ++i)
        if (dfputc(in[i], f) < 0) return i / size;
    return count;
}

int dfputs(const char* s, DFILE* f) {
    if (!s) return -1;
    size_t n = std::strlen(s);
    return dfwrite(s, 1, n, f) == n ? static_cast<int>(n) : -1;
}

// Formats twice, first to measure and then into a string of that size plus the terminator, which
// is not written. The first pass uses up `ap`, hence the copy. The result is the length before LF
// is expanded.
int dfprintf(DFILE* f, const char* fmt, ...) {
    if (!f || !fmt) return -1;
    va_list ap;
    va_start(ap, fmt);
    va_list ap2;
    va_copy(ap2, ap);
    int n = std::vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    if (n < 0) {
        va_end(ap2);
        return -1;
    }
    std::string s(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(s.data(), s.size(), fmt, ap2);
    va_end(ap2);
    return dfwrite(s.data(), 1, static_cast<size_t>(n), f) == static_cast<size_t>(n) ? n : -1;
}

int dfflush(DFILE* f) {
    return pc::dos::fflush(f);
}
int dfclose(DFILE* f) {
    return pc::dos::fclose(f);
}

int dfseek(DFILE* f, long offset, int whence) {
    if (!f) return -1;
    long target;
    // Worked out from the stream's position, as the handle is ahead of it after buffered reading:
    // with 10 bytes consumed, an offset of 5 leads to 15.
    if (whence == SEEK_CUR_) {
        target = dftell(f);
        if (target < 0) return -1;
        target += offset;
        whence = SEEK_SET_;
    } else {
        target = offset;
    }
    // Buffered output has to reach the file before the seek, or it would be written at the new
    // position and SEEK_END would miss it.
    if (!pc::dos::settle(f)) return -1;
    long r = pc::dos::lseek(*f->st, f->handle, target, whence);
    if (r < 0) return -1;
    f->base = r;
    // A successful seek lifts the end of file, including one caused by Ctrl-Z; the error flag is
    // left as it is.
    f->eof = false;
    return 0;
}

// Counts bytes of the file and not characters delivered: after reading A and LF from a text
// holding A, CR, LF, the result is 3.
long dftell(DFILE* f) {
    if (!f) return -1;
    if (f->dir == DFILE::Dir::Read) return f->base + static_cast<long>(f->pos);
    if (f->dir == DFILE::Dir::Write) return f->base + static_cast<long>(f->len);
    return pc::dos::lseek(*f->st, f->handle, 0, SEEK_CUR_);
}

// This is the DOS handle, not the host descriptor. Reading or writing through it bypasses the
// stream's buffer.
int dffileno(DFILE* f) {
    return f ? f->handle : -1;
}

int dferror(DFILE* f) {
    return f && f->error ? 1 : 0;
}
// Becomes true only once a read has run into the end or a Ctrl-Z, not when the last byte is
// delivered.
int dfeof(DFILE* f) {
    return f && f->eof ? 1 : 0;
}
