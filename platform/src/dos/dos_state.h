// DOS of the virtual PC: a host directory presented as drive C:, file handles and streams,
// directory search, the command interpreter and the far heap in conventional memory.
//
// Everything lives in one DosState so that several machines can exist in one process. The
// functions in namespace pc::dos take the state explicitly; the pc.h entry points forward to
// the state of the current machine.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "pc/pc.h"

namespace pc {

class Machine;
struct DosState;

// ---- DOS error codes (INT 21h, AX after a failed call) --------------------------------------
enum DosError : int {
    kErrInvalidFunction = 0x01,
    kErrFileNotFound = 0x02,
    kErrPathNotFound = 0x03,
    kErrTooManyFiles = 0x04,
    kErrAccessDenied = 0x05,
    kErrInvalidHandle = 0x06,
    kErrNoMemory = 0x08,
    kErrInvalidFormat = 0x0B,
    kErrInvalidDrive = 0x0F,
    kErrNoMoreFiles = 0x12,
    kErrSharingViolation = 0x20,
    kErrWriteFault = 0x1D,
    kErrGeneralFailure = 0x1F,
    kErrDiskFull = 0x27,
    kErrFileExists = 0x50,
};

// dos_system: the command named a DOS program (MZ executable, or a COM file that is no native
// executable) and no DOS emulator is configured (PC_DOSEMU) or installed (DOSBox).
constexpr int kDosProgramNotRunnable = -2;
// dos_system: the command named a host executable (ELF, a script, anything the host would run)
// that is no program of this pack: it is not run.
constexpr int kNotAPackProgram = -3;
// dos_system: the command named a DOS program, and DOSBox has no display to show it on (a
// terminal without one).
constexpr int kDosProgramNeedsDisplay = -4;
// dos_system: the command named a DOS program inside an archive as the drive, which DOSBox
// cannot mount.
constexpr int kDosProgramInArchive = -5;

namespace dos {

class Archive;

// The file beside a pack's programs that lists them: lines of "SHA256HEX  NAME", NAME a path
// relative to the file's folder.
inline constexpr const char* kProgramManifest = ".programs.sha256";
// The programs the manifest in `folder` lists, with their paths in `folder`; none when it is
// missing or unreadable (a line that is not a digest and a relative name is skipped).
std::vector<std::pair<std::string, std::string>> read_program_manifest(const std::string& folder);
// The SHA-256 (hex) of what `fd` reads from its start; empty when it cannot be read.
std::string file_digest(int fd);

// One entry of a host directory as DOS lists it.
struct DirEntry {
    std::string dos;   // "README.TXT", "LONGNA~1.TXT", "." or ".."
    std::string host;  // the host name ("." and ".." for those)
    uint8_t attrib = 0;
    uint16_t ftime = 0;
    uint16_t fdate = 0;
    uint32_t size = 0;
};

// The DOS names of the host names of one directory, in input order: names that fit 8.3 become
// upper case; the others, and names whose upper-case form is taken, get BASE~N.EXT. The result
// depends only on the set of names (they are processed in sorted order).
std::vector<std::string> dos_names_for(const std::vector<std::string>& host_names);

// The DOS names of one host directory, kept while the directory's modification time stays the
// same (and dropped at once when this DOS creates or deletes a file in it). DOS sees regular
// files, directories, and symbolic links to either that stay beneath the drive root; the rest
// (FIFOs, sockets, devices, links that lead out) have names too, so that they keep what they
// take, but are `blocked`: never listed, opened or replaced.
struct FolderNames {
    struct Entry {
        std::string host;
        std::string dos;
        bool dir = false;
        bool link = false;
        bool blocked = false;
        bool dangling = false;  // a link inside the drive to nothing: a name that is free
    };
    std::vector<Entry> entries;  // sorted by DOS name
    bool readable = true;        // false: the folder could not be listed (entries is empty)
    std::unordered_map<std::string, uint32_t> by_dos;
    dev_t dev = 0;
    ino_t ino = 0;
    timespec mtime{};
    const Entry* find(const std::string& dos) const {
        auto it = by_dos.find(dos);
        return it == by_dos.end() ? nullptr : &entries[it->second];
    }
};

class NameCache {
  public:
    // The names of the directory `rel` beneath `root_fd` (nullptr when it cannot be opened
    // there). With `dir_fd`, the directory's descriptor is left open for the caller.
    std::shared_ptr<const FolderNames> get(int root_fd, const std::string& rel,
                                           int* dir_fd = nullptr);
    // Drops the names of the directory open as `dir_fd` (after a create or a delete in it).
    void forget(int dir_fd);

    // A drive that is an archive: its folders' names come from the archive's index (then
    // `root_fd` is not used and no descriptor is left open).
    void set_archive(std::shared_ptr<Archive> archive) { archive_ = std::move(archive); }
    Archive* archive() const { return archive_.get(); }

  private:
    std::map<std::pair<dev_t, ino_t>, std::shared_ptr<const FolderNames>> folders_;
    std::shared_ptr<Archive> archive_;
    std::unordered_map<std::string, std::shared_ptr<const FolderNames>> archive_folders_;
};

// The entries of directory `rel` beneath `root_fd` with their DOS names, "." and ".." first
// unless `is_root`, then sorted by DOS name. A file is read-only when it has no write
// permission, more than one hard link, or the whole drive is read-only. When the directory
// cannot be read (no read permission, a path too long for the host) only "." and ".." are
// there, and `unreadable` (when given) is set.
std::vector<DirEntry> list_dir(NameCache& names, int root_fd, const std::string& rel, bool is_root,
                               bool read_only, bool* unreadable = nullptr);
// The same for a host directory taken as a drive root of its own.
std::vector<DirEntry> list_dir(const std::string& host_dir, bool is_root);

// DOS wildcard match of `mask` against the 8.3 name `name` (as findfirst does it: FCB-style
// fields, '*' fills the rest of its field, '?' also matches the end of a field).
bool wildcard_match(const char* mask, const char* name);

// The DOS name under which directory `rel` beneath `root_fd` lists `host_name` ("" when it
// holds no such name).
std::string dos_name_of(NameCache& names, int root_fd, const std::string& rel,
                        const std::string& host_name);

// DOS date and time words of a host time (seconds since 1970, converted as UTC).
void dos_datetime(int64_t unix_seconds, uint16_t* ftime, uint16_t* fdate);

// A path resolved on a drive.
struct Resolved {
    int drive = 2;                       // 2 = C:, 25 = Z:
    std::vector<std::string> dos_dirs;   // DOS names of the parent directories from the root
    std::vector<std::string> host_dirs;  // their host names
    std::string dos_name;                // last component ("" for the root itself)
    std::string host_name;               // its host name (for a new file: the name to create)
    bool exists = false;
    bool is_dir = false;
    bool blocked = false;             // the name stands for something DOS may not use
    std::string host_parent() const;  // host path of the parent directory
    std::string host_path() const;    // host path of the whole thing
    std::string rel_parent() const;   // the parent beneath the root ("" for the root)
    std::string rel_path() const;     // the whole thing beneath the root
    std::string root;                 // host root of the drive
    int root_fd = -1;                 // its descriptor: every host access goes through it
    Archive* archive = nullptr;       // or the archive the drive is (then there is no root_fd)
    bool read_only = false;           // the drive takes no writes
};

// Opens the file `r` names with open(2) `flags`: beneath the drive's root descriptor, or as an
// in-memory copy of an archive's entry (an archive takes no writes: EROFS).
int open_resolved(const Resolved& r, int flags, mode_t mode = 0);

// Resolves a DOS path: drive, absolute or relative, "." and "..", case-insensitive components
// (truncated to 8.3 as DOS does). The last component need not exist; the parents must. False
// with st.error set (path not found, invalid drive, invalid name).
bool resolve(DosState& st, const char* path, Resolved* out);

// Normalises one name to DOS 8.3 upper case; false when it has a character DOS refuses, is
// empty, or has more than one dot. Wildcards are refused unless `allow_wild`.
bool normalize_name(const std::string& in, std::string* out, bool allow_wild);

// ---- Handles ------------------------------------------------------------------------------
int open(DosState& st, const char* path, int mode);
int creat(DosState& st, const char* path);
// INT 21h 5Bh: creates a file that is not there yet; anything of the name (a file, folder,
// link, FIFO) fails with kErrFileExists and is left alone.
int creatnew(DosState& st, const char* path);
// INT 21h 5Ah: creates a file of a new, unique name in the folder `dir` names ("" or ending in
// a backslash); the name, 8 hex digits, is appended to `dir`. Names that are taken (by
// anything) are skipped.
int creattemp(DosState& st, std::string* dir);
// Opens with host flags (O_APPEND, O_CREAT, O_TRUNC in addition to the access mode);
// `exclusive` creates only a name that is not there (O_EXCL).
int open_flags(DosState& st, const char* path, int access, bool create, bool truncate, bool append,
               bool exclusive = false);
int read(DosState& st, int h, void* buf, unsigned n);
int write(DosState& st, int h, const void* buf, unsigned n);
long lseek(DosState& st, int h, long off, int whence);
long filelength(DosState& st, int h);
int close(DosState& st, int h);
int unlink(DosState& st, const char* path);
// Renames a file; an existing file of the new name (not read-only, no folder) is replaced in
// the same step, and the folder is synced so that the new name lasts.
int rename(DosState& st, const char* from, const char* to);
// Writes the handle's data through to the disk (fsync).
int commit(DosState& st, int h);

// ---- Streams ------------------------------------------------------------------------------
DFILE* fopen(DosState& st, const char* path, const char* mode);
// A stream over an open handle (mode as fopen's; "w" does not truncate).
DFILE* fdopen(DosState& st, int h, const char* mode);
int fclose(DFILE* f);
int fflush(DFILE* f);
void flush_all(DosState& st);

// ---- Directories, environment, programs -------------------------------------------------------
int findfirst(DosState& st, const char* mask, ffblk* blk, int attrib);
int findnext(DosState& st, ffblk* blk);
int chdir(DosState& st, const char* path);
int getcwd(DosState& st, char* buf, int buflen);
const char* env_value(DosState& st, const char* name);
const char* progpath(DosState& st);
int system(DosState& st, const char* cmdline);

// ---- Far heap -------------------------------------------------------------------------------
// A first-fit allocator over paragraphs of machine memory. Every block has a one-paragraph
// header in front of its data (kept on the host side, so a program cannot corrupt the chain).
class FarHeap {
  public:
    void init(uint8_t* mem, uint32_t first_linear, uint32_t end_linear);
    void* alloc(unsigned long nbytes);
    bool free(void* p);                   // false for a pointer that is no block of this heap
    unsigned long coreleft() const;       // all free bytes, headers of free blocks included
    unsigned long largest_paras() const;  // the largest block farmalloc can give, paragraphs
    uint32_t first_linear() const { return first_para_ * 16; }
    uint32_t end_linear() const { return end_para_ * 16; }

  private:
    struct Block {
        uint32_t para;   // first paragraph (the header)
        uint32_t paras;  // size in paragraphs including the header
        bool used;
    };
    uint8_t* mem_ = nullptr;
    uint32_t first_para_ = 0;
    uint32_t end_para_ = 0;
    std::vector<Block> blocks_;  // sorted by para, covering the arena without gaps
};

}  // namespace dos

// What the command interpreter and the DOS environment see.
struct DosCommands {
    std::vector<std::string> environment;     // "NAME=value": DOS's and a child's environment
    std::optional<std::string> comspec;       // COMSPEC
    std::optional<std::string> child_script;  // a child's PC_SCRIPT (it never gets the parent's)
    std::vector<std::string> dosemu;          // the DOS emulator command, empty when none
    // The pack's own programs, the only host executables that run: SHA-256 (hex) and the host
    // path of the pack's copy, which is what runs for any byte-identical file.
    std::vector<std::pair<std::string, std::string>> pack_programs;
    std::string dosbox;            // else DOSBox's path, empty when none
    bool display_present = false;  // a display to show a window on
    int unwatched_limit_s = 30;    // a DOS program run with nobody watching ends within this long
};

// Where the drive root and the program come from.
struct DosConfig {
    std::string root;         // host directory of C:\ (made absolute and real), or an archive
    std::string exe_path;     // host path of the running executable
    uint8_t* mem = nullptr;   // conventional memory of the machine (at least 0xA0000 bytes)
    uint32_t heap_bytes = 0;  // size of the far heap arena
    unsigned image_kib = 64;  // the program's load image (placed below the heap)
    DosCommands commands;
};

struct DosState {
    DosState() = default;
    ~DosState();
    DosState(const DosState&) = delete;
    DosState& operator=(const DosState&) = delete;

    struct Drive {
        std::string root;  // host path, real (of the archive file, for an archive)
        int root_fd = -1;  // opened once; every path of the drive resolves beneath it
        bool read_only = false;
        bool is_archive = false;  // names.archive() holds the tree; read-only
        std::vector<std::string> cwd_dos;
        std::vector<std::string> cwd_host;
        dos::NameCache names;
    };
    Drive c;
    Drive z;  // the executable's own folder when it lies outside C: (read-only)
    bool has_z = false;
    std::string progpath;

    std::vector<int> handles;  // DOS handle -> host fd, -1 when free
    std::vector<std::unique_ptr<DFILE>> streams;

    struct Search {
        std::vector<dos::DirEntry> hits;
        size_t next = 0;
    };
    std::map<uint32_t, Search> searches;
    uint32_t next_search_id = 1;

    DosCommands commands;
    int error = 0;           // dos_errno: the DOS error code of the last call that failed
    uint32_t temp_name = 0;  // the next name creattemp tries (0: not chosen yet)
    // The program's load image: its static data, given out by dos_static_alloc from the bottom.
    uint32_t image_next = 0, image_end = 0;
    std::map<const void*, uint32_t> statics;  // each owner's buffer in the image
    dos::FarHeap heap;
    Machine* machine = nullptr;

    Drive* drive(int n) { return n == 25 && has_z ? &z : n == 2 ? &c : nullptr; }
};

// Builds the DOS of a machine from an explicit configuration (tests use this directly). A root
// that is an archive file becomes a read-only drive of the archive's tree; one that cannot be
// read as an archive gives nullptr with *error set (and a damaged one *error's warning).
std::unique_ptr<DosState> dos_create(const DosConfig& cfg, std::string* error = nullptr);
// The machine's DOS: drive root from PC_DRIVE or the host's current directory, the far heap
// in the machine's conventional memory sized from PC_CONVMEM or the program image, the command
// interpreter and environment from the machine's configuration.
std::unique_ptr<DosState> dos_create(Machine& m, const char* argv0);
// Flushes and closes every open stream and handle.
void dos_shutdown(Machine& m);
// INT 21h: the functions that take no pointers into program memory.
void dos_int21(Machine& m, REGS* r, SREGS* s);

}  // namespace pc

// A buffered stream over a DOS handle.
struct DFILE {
    pc::DosState* st = nullptr;
    int handle = -1;
    bool can_read = false;
    bool can_write = false;
    bool text = true;
    bool eof = false;
    bool error = false;
    enum class Dir { None, Read, Write } dir = Dir::None;
    std::vector<uint8_t> buf;
    size_t pos = 0;  // next byte to read (reading)
    size_t len = 0;  // bytes in buf
    long base = 0;   // file offset of buf[0]
};
