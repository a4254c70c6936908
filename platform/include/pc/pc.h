// The virtual PC: what a real-mode DOS program of ours sees of the machine.
//
// Programs talk to the machine only through this header: I/O ports, the first megabyte of
// memory (conventional memory, the BIOS data area, video memory at A000h/B800h, the ROM),
// BIOS interrupts, DOS services and conio-style console functions. Nothing here touches the
// host directly; a program includes no SDL or libc I/O.
//
// pc_run() reads the machine's settings (the PC_* variables), boots the machine, calls the
// program's entry point and shuts it down: the text left on the screen is printed to the host
// terminal, open files are flushed. The calls below run on that machine.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#define far
#define huge
#define near

// ---- Machine lifetime -----------------------------------------------------------------------

struct PcProgram {
    const char* name;    // "ORMVIEW", used in messages
    unsigned image_kib;  // the size of the program's load image in conventional memory
    // For --help: the command ("ormview"; default: the name in lower case), its arguments
    // ("[FOLDER | FILE] [MASK]") and one line on what it does.
    const char* command = nullptr;
    const char* usage = nullptr;
    const char* summary = nullptr;
    // The status the program ends with when all went well; in a window any other keeps the
    // last screen in sight until a key.
    int usual_status = 0;
    // For --help when the program is started by its own file name (ORMVIEW.EXE), not as the
    // command: its arguments there ("[MASK [FILE]]"; default: none).
    const char* exe_usage = nullptr;
    // The program takes host folders and files: a first argument that is a host path (it has a
    // slash, names a folder, or names a file by a name DOS cannot hold) makes its folder drive
    // C:, and the arguments become the DOS ones: MASK and the DOS name of the file to open.
    bool host_paths = false;
    // The window's icon: icon_size x icon_size RGB bytes (none when null).
    const unsigned char* icon_rgb = nullptr;
    int icon_size = 0;
};

// Boots the machine, runs prog(argc, argv) as the DOS program and returns its exit status.
// Before that the host command line is read: --help and --version are answered at once, an
// unknown option ends with status 2, and "--" ends the options; the rest goes to the program.
int pc_run(int argc, char** argv, int (*prog)(int, char**), const PcProgram& info);

// Ends the program with the given status (DOS function 4Ch). Does not return.
[[noreturn]] void dos_exit(int status);

// Lets the machine deliver pending hardware events (keyboard interrupts, window events) and
// sleeps until the next event or display frame. Loops that poll flags set by an interrupt
// handler call it on every pass that found nothing to do.
void idle();

// Milliseconds of machine time since boot (virtual in headless runs).
uint32_t pc_millis();

// ---- Ports and interrupts -------------------------------------------------------------------

uint8_t inp(uint16_t port);
void outp(uint16_t port, uint8_t value);
uint16_t inpw(uint16_t port);
void outpw(uint16_t port, uint16_t value);  // low byte to port, high byte to port + 1

using isr_t = void (*)();
isr_t getvect(int vector);
void setvect(int vector, isr_t handler);
void disable();  // CLI
void enable();   // STI

// ---- Memory ---------------------------------------------------------------------------------

uint8_t peekb(uint16_t seg, uint16_t off);
void pokeb(uint16_t seg, uint16_t off, uint8_t value);
uint16_t peek(uint16_t seg, uint16_t off);  // little-endian word
void poke(uint16_t seg, uint16_t off, uint16_t value);

// Block transfers between a program buffer and machine memory (video memory included); each is
// one call however large, and goes through the current write path of the video adapter.
void vmemcpy(uint16_t seg, uint16_t off, const void* src, unsigned n);
void vmemset(uint16_t seg, uint16_t off, uint8_t value, unsigned n);
void vmemget(void* dst, uint16_t seg, uint16_t off, unsigned n);

// The text layer of a graphics mode: the text a program drew, with the pixel rectangle it
// covers and its colours (DAC indices), declared after the pixels are shown. Each call replaces
// the layer; a mode set clears it, and a run whose pixels change afterwards is dropped. Where
// the picture is too small for such text to be read (a terminal's cells), it is shown as
// characters; a window and screenshots show the pixels only.
struct PcTextRun {
    int16_t x, y, w, h;  // pixels of the mode
    uint8_t fg, bg;
    const char* text;  // code page 437, up to 255 characters
};
void video_text_layer(const PcTextRun* runs, int count);

// A host pointer to machine memory. Valid for conventional memory, the BIOS data area and the
// ROM (font tables); for segment A000h it points at video memory as the chain-4 mode 13h sees it.
// Returns nullptr for addresses that cannot be reached directly (B800h text memory: use
// peekb/pokeb or the block calls).
void* MK_FP(uint16_t seg, uint16_t off);
// Segment and offset of a pointer into machine memory (normalised: offset 0..15); 0 otherwise.
uint16_t FP_SEG(const void* p);
uint16_t FP_OFF(const void* p);

// ---- BIOS -----------------------------------------------------------------------------------

struct WORDREGS {
    uint16_t ax, bx, cx, dx, si, di, cflag, flags;
    uint16_t bp;  // not in the byte overlay
};
struct BYTEREGS {
    uint8_t al, ah, bl, bh, cl, ch, dl, dh;
};
union REGS {
    WORDREGS x;
    BYTEREGS h;
};
struct SREGS {
    uint16_t es, cs, ss, ds;
};

// Software interrupts: 10h (video, VBE), 16h (keyboard), 1Ah (ticks), 21h (current drive, date
// and time, DOS version, memory blocks 48h/49h, exit 4Ch, commit 68h). Returns AX of the
// result.
int int86(int intno, REGS* in, REGS* out);
int int86x(int intno, REGS* in, REGS* out, SREGS* segs);

// INT 16h: cmd 0 reads a key (waits), 1 tests for one (0 = none), 2 returns the shift flags.
int bioskey(int cmd);

// ---- Console (conio) ------------------------------------------------------------------------

int getch();  // extended keys arrive as 0 followed by the scan code
int kbhit();
int putch(int c);
int cputs(const char* s);
int cprintf(const char* fmt, ...);
void gotoxy(int x, int y);  // 1-based
int wherex();
int wherey();
void clrscr();
void clreol();
void textattr(int attr);
void textcolor(int color);
void textbackground(int color);
enum { _NOCURSOR = 0, _SOLIDCURSOR = 1, _NORMALCURSOR = 2 };
void _setcursortype(int type);

// DOS standard output and standard error (the text screen; standard error is also copied to
// the host's standard error).
int dos_printf(const char* fmt, ...);
int dos_vprintf(const char* fmt, va_list ap);
int dos_puts(const char* s);  // adds a line end
int dos_eprintf(const char* fmt, ...);

// ---- DOS: files -----------------------------------------------------------------------------

enum { O_RDONLY_ = 0, O_WRONLY_ = 1, O_RDWR_ = 2 };
enum { SEEK_SET_ = 0, SEEK_CUR_ = 1, SEEK_END_ = 2 };

// Handle-level file access (INT 21h 3Ch-42h, 41h). Results are -1 on failure, with the DOS
// error code in dos_errno.
int* dos_errno_location();
#define dos_errno (*dos_errno_location())  // the current machine's
int dos_open(const char* path, int mode);
int dos_creat(const char* path);
// Creates a file only when nothing of the name is there (INT 21h 5Bh, create new file):
// otherwise -1 with dos_errno 50h (file exists), and what is there is left alone.
int dos_creatnew(const char* path);
// Creates a file of a new, unique name (INT 21h 5Ah, create temporary file): `path` names the
// folder ("" for the current one, else ending with a backslash) and has room for 9 more bytes;
// the name, 8 hex digits without an extension, is appended to it. Names already taken by
// anything are passed over.
int dos_creattemp(char* path);
int dos_read(int handle, void* buf, unsigned n);
int dos_write(int handle, const void* buf, unsigned n);
long dos_lseek(int handle, long offset, int whence);
long dos_filelength(int handle);
int dos_close(int handle);
int dos_unlink(const char* path);
// Renames a file within the drive (INT 21h 56h). Unlike DOS, an existing file of the new name
// is replaced in the same step (unless it is read-only or a folder), so a file written under a
// temporary name can take the place of the old one with no moment in which neither exists.
int dos_rename(const char* oldpath, const char* newpath);
// Writes everything written through the handle to the disk before returning (INT 21h 68h,
// commit file): 0, or -1 when the disk reports a failure.
int dos_commit(int handle);

// Buffered streams in the C runtime's manner. Modes "r", "w", "a", optional "+", and "b"
// (binary) or "t" (text, the default: LF is written as CR LF, CR LF read as LF).
struct DFILE;
DFILE* dfopen(const char* path, const char* mode);
DFILE* dfdopen(int handle, const char* mode);  // a stream over an open handle (no truncation)
size_t dfread(void* buf, size_t size, size_t count, DFILE* f);
size_t dfwrite(const void* buf, size_t size, size_t count, DFILE* f);
int dfgetc(DFILE* f);  // -1 at end of file
int dfputc(int c, DFILE* f);
int dfputs(const char* s, DFILE* f);
int dfprintf(DFILE* f, const char* fmt, ...);
int dfflush(DFILE* f);  // 0, or -1 when the data could not be written
int dfseek(DFILE* f, long offset, int whence);
long dftell(DFILE* f);
int dffileno(DFILE* f);  // the stream's DOS handle (flush first, then dos_commit)
int dferror(DFILE* f);
int dfeof(DFILE* f);
int dfclose(DFILE* f);  // 0, or -1 when buffered data could not be written

// ---- DOS: directories, environment, programs ------------------------------------------------

enum {
    FA_RDONLY = 0x01,
    FA_HIDDEN = 0x02,
    FA_SYSTEM = 0x04,
    FA_LABEL = 0x08,
    FA_DIREC = 0x10,
    FA_ARCH = 0x20,
};

struct ffblk {
    char ff_reserved[21];  // search state
    uint8_t ff_attrib;
    uint16_t ff_ftime;
    uint16_t ff_fdate;
    uint32_t ff_fsize;
    char ff_name[13];
};

// Directory search (INT 21h 4Eh/4Fh): 0 on a match, -1 when there is none (more).
int findfirst(const char* mask, ffblk* blk, int attrib);
int findnext(ffblk* blk);

int dos_chdir(const char* path);        // 0 or -1
int dos_getcwd(char* buf, int buflen);  // "C:\SUB"; 0 or -1
const char* dos_getenv(const char* name);

// The path under which the program was started, as DOS passes it ("C:\ORMVIEW.EXE").
const char* dos_progpath();

// Runs a command line through the command interpreter, in the current directory, and waits
// for it. The first word names the program (resolved through the drive, .COM then .EXE when
// it has no extension); the other words are its arguments and no character is shell syntax.
// Returns its exit status; -1 when it could not be started (no such program; dos_errno 0Bh,
// invalid format, for an .EXE without its MZ header); -2 when it is a DOS program (MZ
// executable, or a COM file that is no host executable) and no DOS emulator is named by
// PC_DOSEMU nor DOSBox installed; -3 when it is a host executable (ELF, a script) that is no
// program of this pack (only those run as host programs, recognised by their content); -4 when
// DOSBox would run it and there is no display to show it on (a terminal without one); -5 for a
// DOS program inside an archive as the drive. DOSBox runs a DOS program with C: at the drive's
// folder and the program's folder current; in the window of this program where the window
// system lets it draw there, else in its own. The child does not inherit PC_SCRIPT;
// PC_CHILD_SCRIPT, when set, becomes its script.
int dos_system(const char* cmdline);

// Millisecond delay.
void delay(unsigned ms);

// ---- DOS: far heap --------------------------------------------------------------------------

void* farmalloc(unsigned long nbytes);  // nullptr when the arena has no room
// A static buffer of the program: `nbytes` in its load image (where a real-mode program's data
// segment lies), paragraph-aligned, for the program's run, never taken from the far heap. The
// same `owner` (any address of the caller's) gets the same buffer again. nullptr when the image
// has no more room. For blocks a BIOS call fills through ES:DI.
void* dos_static_alloc(const void* owner, unsigned nbytes);
void farfree(void* block);
unsigned long farcoreleft();
