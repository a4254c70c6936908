// The DOS calls of pc.h on the current machine, the machine's DOS set-up, INT 21h and far
// pointers into machine memory.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "dos/dos_state.h"
#include "machine/machine.h"

namespace {
// Joins the DOS-style calls to the current machine. The free functions mostly fetch that machine's
// DosState through D() and pass it to the pc::dos routines, while dos_int21 offers a few services
// through registers instead. dos_create must have built the state first, since D() dereferences it
// unchecked. Low memory is split at set-up: the image area that dos_static_alloc hands out, then
// the heap behind farmalloc and INT 21h. MK_FP turns segment and offset into host pointers, and
// FP_SEG and FP_OFF turn them back.
constexpr uint32_t kVideoStart = 0xA0000;
// Exclusive end of the 64 KiB graphics window. MK_FP gives null for everything from here up to
// kRomStart.
constexpr uint32_t kVideoEnd = 0xB0000;
constexpr uint32_t kRomStart = 0xC0000;
}  // namespace

namespace pc {
namespace {

DosState& D() {
    return *M().dos;
}

// Machine time 0 of a headless run, so that dates are the same on every run.
constexpr int64_t kHeadlessBootUnix = 820497600;  // 1996-01-01 12:00:00 UTC

// Carry lives in two places, cflag and bit 0 of flags, and both must agree; setting it turns flags
// 0x0202 into 0x0203 and leaves the other bits alone.
void set_carry(REGS* r, bool on) {
    r->x.cflag = on ? 1 : 0;
    r->x.flags = static_cast<uint16_t>(on ? (r->x.flags | 1) : (r->x.flags & ~1));
}

// Makes the host folder `dir` (real) C:'s current directory when it lies below the root.
void start_in(DosState& st, const std::string& dir) {
    const std::string& root = st.c.root;
    // The closing slash keeps a root /a/dos from matching /a/dosgames. A root of "/" already ends
    // in one, and a second would match nothing.
    std::string prefix = root == "/" ? "/" : root + "/";
    if (dir.compare(0, prefix.size(), prefix) != 0 || dir.size() == prefix.size()) return;
    std::vector<std::string> dos_dirs, host_dirs;
    std::string rel;
    size_t from = prefix.size();
    while (from < dir.size()) {
        size_t slash = dir.find('/', from);
        if (slash == std::string::npos) slash = dir.size();
        std::string part = dir.substr(from, slash - from);
        std::string name = dos::dos_name_of(st.c.names, st.c.root_fd, rel, part);
        // A folder without a DOS name abandons the whole move. The current directory is stored
        // only after the loop, so it is never left half set.
        if (name.empty()) return;
        dos_dirs.push_back(name);
        host_dirs.push_back(part);
        // rel is the host path walked so far, below the root. For Games/My Maze the first name is
        // looked up in "" and the second in "Games".
        rel += (rel.empty() ? "" : "/") + part;
        from = slash + 1;
    }
    // The two lists run in parallel: the same index is the same folder, once in DOS spelling and
    // once in the host's.
    st.c.cwd_dos = dos_dirs;
    st.c.cwd_host = host_dirs;
}

}  // namespace

std::unique_ptr<DosState> dos_create(Machine& m, const char* argv0) {
    DosConfig cfg;
    const MachineConfig& mc = m.config();
    char cwd[PATH_MAX];
    // The configured drive wins, then the host's current folder, and "." only if that cannot be
    // read.
    cfg.root = !mc.drive.empty() ? mc.drive : (::getcwd(cwd, sizeof cwd) ? cwd : ".");
    char exe[PATH_MAX];
    // readlink writes no terminating NUL, so one byte is held back for it. argv0 serves only when
    // the link cannot be read.
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        exe[n] = '\0';
        cfg.exe_path = exe;
    } else if (argv0) {
        cfg.exe_path = argv0;
    }
    cfg.mem = m.mem();
    cfg.image_kib = m.config().image_kib;
    // First byte above the program image, which starts at linear 0x0800. With 64 KiB of image this
    // is 0x10800, and the heap gets 0xA0000 - 0x10800 = 0x8F800 bytes unless convmem_kib sets its
    // size.
    uint32_t first = 0x0800 + cfg.image_kib * 1024u;
    cfg.heap_bytes = m.config().convmem_kib ? m.config().convmem_kib * 1024u
                     : first < 0xA0000      ? 0xA0000 - first
                                            : 0;
    cfg.commands = {mc.environment, mc.comspec,        mc.child_script, mc.dosemu, {},
                    mc.dosbox,      mc.display_present};
    std::string why;
    auto st = dos_create(cfg, &why);
    if (!st) {
        std::fprintf(stderr, "%s: PC_DRIVE=%s: expected a directory or an archive file (%s)\n",
                     mc.program_name.c_str(), mc.drive.c_str(), why.c_str());
        return nullptr;
    }
    // A damaged archive shows what could be read, and says so once.
    if (!why.empty()) std::fprintf(stderr, "%s: %s\n", cfg.root.c_str(), why.c_str());
    // Normally this works out to 0x0800, the start of the image area. An image reaching past
    // 0xA0000 makes both bounds 0xA0000, so dos_static_alloc then has no room and returns null.
    st->image_next = first > 0xA0000 ? 0xA0000 : first - cfg.image_kib * 1024u;
    st->image_end = first > 0xA0000 ? 0xA0000 : first;
    // Started in a folder inside the drive: that folder is C:'s current directory, as DOS
    // would have it after a CD there.
    char here[PATH_MAX];
    // start_in compares path text, so links and dots must be resolved first. If realpath fails,
    // the current directory stays as it was.
    if (!mc.start_at_root && ::realpath(".", here)) start_in(*st, here);
    st->machine = &m;
    return st;
}

void dos_shutdown(Machine& m) {
    if (m.dos) dos::flush_all(*m.dos);
}

// AH picks the service. Carry is cleared up front, so a branch touches it only to report failure,
// with the error code in AX. Segment registers matter only to function 49h, which treats a null s
// as a bad block.
void dos_int21(Machine& m, REGS* r, SREGS* s) {
    set_carry(r, false);
    switch (r->h.ah) {
        case 0x19:  // current drive: C:
            r->h.al = 2;
            break;
        case 0x2A:
        case 0x2C: {
            time_t t;
            struct tm tm;
            if (m.host().realtime()) {
                t = ::time(nullptr);
                localtime_r(&t, &tm);
            } else {
                // Whole seconds of machine time are added to the fixed start, so 90,000,000,000 ns
                // reads as 12:01:30. gmtime_r keeps the host's time zone out of it.
                t = static_cast<time_t>(kHeadlessBootUnix + m.now_ns() / 1000000000);
                gmtime_r(&t, &tm);
            }
            if (r->h.ah == 0x2A) {
                // struct tm counts years from 1900 and months from 0, while the registers carry
                // the full year and months 1 to 12. Weekdays need no change, Sunday being 0 in
                // both.
                r->x.cx = static_cast<uint16_t>(tm.tm_year + 1900);
                r->h.dh = static_cast<uint8_t>(tm.tm_mon + 1);
                r->h.dl = static_cast<uint8_t>(tm.tm_mday);
                r->h.al = static_cast<uint8_t>(tm.tm_wday);
            } else {
                // One hundredth is 10,000,000 ns, so 1,230,000,000 ns gives 123 and then 23. On
                // the host's clock it is 0, because time() yields whole seconds.
                int64_t cs = m.host().realtime() ? 0 : (m.now_ns() / 10000000) % 100;
                r->h.ch = static_cast<uint8_t>(tm.tm_hour);
                r->h.cl = static_cast<uint8_t>(tm.tm_min);
                r->h.dh = static_cast<uint8_t>(tm.tm_sec);
                r->h.dl = static_cast<uint8_t>(cs);
            }
            break;
        }
        case 0x30:  // version 5.0
            // AL holds the major version and AH the minor one.
            r->x.ax = 0x0005;
            r->x.bx = 0;
            r->x.cx = 0;
            break;
        case 0x48: {  // allocate BX paragraphs -> AX = segment
            void* p = m.dos ? m.dos->heap.alloc(static_cast<unsigned long>(r->x.bx) * 16) : nullptr;
            if (!p) {
                // A failed request reports the largest free block in BX, capped to fit 16 bits;
                // programs ask for FFFFh paragraphs just to learn this.
                unsigned long big = m.dos ? m.dos->heap.largest_paras() : 0;
                r->x.bx = static_cast<uint16_t>(big > 0xFFFF ? 0xFFFF : big);
                r->x.ax = kErrNoMemory;
                set_carry(r, true);
            } else {
                // Only the segment goes back, so the heap has to hand out blocks that begin on a
                // 16-byte boundary.
                r->x.ax = FP_SEG(p);
            }
            break;
        }
        case 0x49:  // free the block at ES
            if (!s || !m.dos || !m.dos->heap.free(m.mem() + static_cast<uint32_t>(s->es) * 16)) {
                r->x.ax = 9;  // invalid memory block address
                set_carry(r, true);
            }
            break;
        case 0x4C:
            // Leaves by exception, unwinding the program's own frames up to whoever catches
            // ProgramExit; AL is the exit code.
            throw ProgramExit{r->h.al};
        case 0x68:  // commit the file of handle BX
            if (!m.dos || dos::commit(*m.dos, r->x.bx) != 0) {
                r->x.ax = static_cast<uint16_t>(m.dos->error);
                set_carry(r, true);
            }
            break;
        default:
            r->x.ax = kErrInvalidFunction;
            set_carry(r, true);
            break;
    }
}

}  // namespace pc

// ---- pc.h -------------------------------------------------------------------------------------

using pc::D;

int dos_open(const char* path, int mode) {
    return pc::dos::open(D(), path, mode);
}
int dos_creat(const char* path) {
    return pc::dos::creat(D(), path);
}
int dos_creatnew(const char* path) {
    return pc::dos::creatnew(D(), path);
}
int dos_creattemp(char* path) {
    std::string dir = path ? path : "";
    int h = pc::dos::creattemp(D(), &dir);
    // The folder passed in is overwritten with the name of the created file, so the caller's
    // buffer needs room for the longer path and its NUL. On failure it is left untouched.
    if (h >= 0) std::memcpy(path, dir.c_str(), dir.size() + 1);
    return h;
}
DFILE* dfdopen(int handle, const char* mode) {
    return pc::dos::fdopen(D(), handle, mode);
}
int dos_read(int handle, void* buf, unsigned n) {
    return pc::dos::read(D(), handle, buf, n);
}

int dos_write(int handle, const void* buf, unsigned n) {
    if (handle == 1 || handle == 2) {  // standard output and error: the screen
        const char* s = static_cast<const char*>(buf);
        // A printf precision is an int, hence the cap, and the capped length is what the caller
        // gets back. The precision also means buf needs no NUL.
        int len = n > INT_MAX ? INT_MAX : static_cast<int>(n);
        if (handle == 1)
            dos_printf("%.*s", len, s);
        else
            dos_eprintf("%.*s", len, s);
        return len;
    }
    return pc::dos::write(D(), handle, buf, n);
}

long dos_lseek(int handle, long offset, int whence) {
    return pc::dos::lseek(D(), handle, offset, whence);
}
long dos_filelength(int handle) {
    return pc::dos::filelength(D(), handle);
}
int dos_close(int handle) {
    return pc::dos::close(D(), handle);
}
int dos_unlink(const char* path) {
    return pc::dos::unlink(D(), path);
}
int dos_rename(const char* oldpath, const char* newpath) {
    return pc::dos::rename(D(), oldpath, newpath);
}
int dos_commit(int handle) {
    return pc::dos::commit(D(), handle);
}
DFILE* dfopen(const char* path, const char* mode) {
    return pc::dos::fopen(D(), path, mode);
}

int findfirst(const char* mask, ffblk* blk, int attrib) {
    return pc::dos::findfirst(D(), mask, blk, attrib);
}
int findnext(ffblk* blk) {
    return pc::dos::findnext(D(), blk);
}
int dos_chdir(const char* path) {
    return pc::dos::chdir(D(), path);
}
int dos_getcwd(char* buf, int buflen) {
    return pc::dos::getcwd(D(), buf, buflen);
}
const char* dos_getenv(const char* name) {
    return pc::dos::env_value(D(), name);
}
const char* dos_progpath() {
    return pc::dos::progpath(D());
}
int dos_system(const char* cmdline) {
    pc::Machine& m = pc::M();
    int status = pc::dos::system(D(), cmdline);
    // Keys held when the child started were let go while it had the keyboard (its script or
    // the window's keys went to it).
    m.kbd.release_all(m.now_ns());
    return status;
}

// Draws on the same heap as INT 21h function 48h, so both compete for the same space.
void* farmalloc(unsigned long nbytes) {
    return D().heap.alloc(nbytes);
}
void farfree(void* block) {
    D().heap.free(block);
}
unsigned long farcoreleft() {
    return D().heap.coreleft();
}

// Gives each owner address one lasting block in the image area. Asking again with the same owner
// returns the first block, whatever nbytes says then; blocks are never given back.
void* dos_static_alloc(const void* owner, unsigned nbytes) {
    pc::DosState& st = D();
    auto known = st.statics.find(owner);
    if (known != st.statics.end()) return pc::M().mem() + known->second;
    // Rounds up to a paragraph, 0x0805 becoming 0x0810, so every block starts at offset 0 of a
    // segment.
    const uint32_t at = (st.image_next + 15) & ~15u;
    // The test of at against image_end must come before the subtraction, which is unsigned and
    // would wrap.
    if (nbytes == 0 || at > st.image_end || st.image_end - at < nbytes) return nullptr;
    st.image_next = at + nbytes;
    st.statics[owner] = at;
    return pc::M().mem() + at;
}

void* MK_FP(uint16_t seg, uint16_t off) {
    pc::Machine& m = pc::M();
    // The sum is not cut to 20 bits: FFFF:FFFF gives 0x10FFEF, above the first megabyte, rather
    // than wrapping to low memory.
    uint32_t linear = static_cast<uint32_t>(seg) * 16 + off;
    if (linear < kVideoStart || linear >= kRomStart) return m.mem() + linear;
    // With at least 64 KiB of video memory, each offset in the window stays inside the buffer.
    if (linear < kVideoEnd && m.vga.vram_size() >= kVideoEnd - kVideoStart) {
        m.video_pointer_out();  // the program may now draw without a port or BIOS call
        return m.vga.vram() + (linear - kVideoStart);
    }
    return nullptr;  // text memory and the rest of the adapter's window
}

namespace {

// Reverses MK_FP by finding which of the two buffers holds the pointer. The flag is needed because
// 0 is a valid linear address too.
uint32_t linear_of(const void* p, bool* ok) {
    pc::Machine& m = pc::M();
    const uint8_t* q = static_cast<const uint8_t*>(p);
    *ok = true;
    if (q >= m.mem() && q < m.mem() + pc::Machine::kMemSize)
        return static_cast<uint32_t>(q - m.mem());
    const uint8_t* v = m.vga.vram();
    // Both limits count: video memory past the first 64 KiB has no address in the window, and a
    // smaller buffer ends sooner.
    if (q >= v && q < v + (kVideoEnd - kVideoStart) && q < v + m.vga.vram_size())
        return kVideoStart + static_cast<uint32_t>(q - v);
    *ok = false;
    return 0;
}

}  // namespace

// Above FFFF0h (the HMA) only segment FFFFh reaches, with a larger offset.
uint16_t FP_SEG(const void* p) {
    bool ok;
    uint32_t l = linear_of(p, &ok);
    if (!ok) return 0;
    // The pair comes back normalised, not as it was given: MK_FP(0x1234, 0x0056) is linear 0x12396
    // and returns as 1239:0006.
    return l >= 0xFFFF0 ? 0xFFFF : static_cast<uint16_t>(l >> 4);
}

uint16_t FP_OFF(const void* p) {
    bool ok;
    uint32_t l = linear_of(p, &ok);
    if (!ok) return 0;
    // Must switch at the same address as FP_SEG, or the two halves would not fit together. Linear
    // 0x100000 becomes FFFF:0010.
    return static_cast<uint16_t>(l >= 0xFFFF0 ? l - 0xFFFF0 : l & 15);
}

// Gives the address of the field, so callers can assign to it as well as read it. It belongs to
// the current machine's state.
int* dos_errno_location() {
    return &D().error;
}
