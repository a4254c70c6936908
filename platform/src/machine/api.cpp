// The program-facing functions of pc.h that belong to the machine itself: boot, ports, memory,
// interrupts, BIOS calls, keyboard input and time.
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dos/dos_state.h"
#include "host/link.h"
#include "input/script.h"
#include "machine/bios.h"
#include "machine/command_line.h"
#include "machine/confine.h"
#include "machine/machine.h"
#include "pc/pc.h"
#include "sound/sound_kit.h"

using pc::M;
using pc::Machine;
using pc::Vga;
using pc::WaitKind;

namespace {

std::string folder_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? "/" : path.substr(0, slash);
}

std::string real_path(const std::string& p) {
    char buf[PATH_MAX];
    return ::realpath(p.c_str(), buf) ? std::string(buf) : std::string();
}

bool beneath(const std::string& path, const std::string& folder) {
    return !folder.empty() &&
           (folder == "/" || path.compare(0, folder.size() + 1, folder + "/") == 0);
}

// Confines the process to the machine's drive before the program runs (see confine.h). Where
// the kernel cannot, or only partly, the program runs anyway and says so once (a program
// started by another one was told by its parent).
void confine(const Machine& m, const char* name) {
    const pc::MachineConfig& cfg = m.config();
    pc::ConfinePaths paths;
    // An archive's drive is read through the descriptor opened at start; a program started
    // from it opens the archive again, to read it.
    if (m.dos->c.is_archive)
        paths.read_only.push_back(m.dos->c.root);
    else
        paths.drive = m.dos->c.root;
    // The program itself and the pack's programs (the files themselves: a drive that holds
    // them runs nothing else); their folders are read.
    const std::string self = real_path("/proc/self/exe");
    paths.programs.push_back(self);
    paths.read_only.push_back(folder_of(self));
    // The window and sound module, loaded when first needed (host.cpp looks in these).
    for (const char* modules : {"/modules", "/../modules"}) {
        std::string folder = real_path(folder_of(self) + modules);
        if (!folder.empty()) paths.read_only.push_back(folder);
    }
    for (const auto& program : m.dos->commands.pack_programs) {
        std::string file = real_path(program.second);
        if (file.empty()) continue;
        paths.programs.push_back(file);
        paths.read_only.push_back(folder_of(file));  // its drive Z:
    }
    if (!cfg.dosemu.empty()) {
        std::string emulator = real_path(pc::find_program(cfg.dosemu[0], cfg.env("PATH")));
        if (!emulator.empty()) paths.programs.push_back(emulator);
    }
    if (m.dos->has_z) paths.read_only.push_back(m.dos->z.root);
    // Each file the scripts write (this program's, and a child's own) is allowed by itself.
    auto add_outputs = [&](const pc::Script& script) {
        for (const std::string& out : script.outputs()) {
            std::string folder = real_path(folder_of(out));
            if (folder.empty()) continue;
            std::string file = (folder == "/" ? "" : folder) + "/" + out.substr(out.rfind('/') + 1);
            if (!beneath(file, paths.drive)) paths.files.push_back(file);
        }
    };
    if (m.script()) add_outputs(*m.script());
    if (cfg.child_script && !cfg.child_script->empty()) {
        std::string err;
        if (auto child = pc::Script::load(*cfg.child_script, &err)) add_outputs(*child);
        std::string script = real_path(*cfg.child_script);
        if (!script.empty()) paths.read_only.push_back(script);
    }
    if (cfg.audio.kind == pc::AudioSetting::Kind::Wav) {
        std::string folder = real_path(folder_of(cfg.audio.wav_path));
        const std::string& wav = cfg.audio.wav_path;
        if (!folder.empty())
            paths.files.push_back((folder == "/" ? "" : folder) + "/" +
                                  wav.substr(wav.rfind('/') + 1));
    }
    // What the display and sound libraries read of the user's own settings, and the sockets
    // of the display and sound servers.
    auto user_path = [&](std::vector<std::string>* to, const char* var, const char* below) {
        const char* v = cfg.env(var);
        if (v && *v == '/') to->push_back(std::string(v) + below);
    };
    user_path(&paths.user_read, "XAUTHORITY", "");
    for (const char* below : {"/.Xauthority", "/.asoundrc", "/.config/pulse", "/.fonts",
                              "/.config/fontconfig", "/.cache/fontconfig", "/.dosbox"})
        user_path(&paths.user_read, "HOME", below);
    user_path(&paths.user_read, "XDG_RUNTIME_DIR", "");
    paths.sockets = {"/tmp/.X11-unix", "/run/pulse"};
    for (const char* below : {"/pulse", "/pipewire-0"})
        user_path(&paths.sockets, "XDG_RUNTIME_DIR", below);
    for (int fd = 0; fd <= 2 && paths.terminal.empty(); fd++)
        if (::isatty(fd))
            if (const char* tty = ::ttyname(fd)) paths.terminal = tty;
    std::string why;
    pc::ConfineResult r = pc::confine_process(paths, &why);
    if (r != pc::ConfineResult::Confined && cfg.parent_fd < 0) {
        static bool said = false;
        if (!said && r == pc::ConfineResult::Partly)
            std::fprintf(stderr, "%s: confined as far as this kernel goes (%s)\n", name,
                         why.c_str());
        else if (!said)
            std::fprintf(stderr, "%s: not confined to the drive (%s); running anyway\n", name,
                         why.c_str());
        said = true;
    }
}

}  // namespace

int pc_run(int argc, char** argv, int (*prog)(int, char**), const PcProgram& info) {
    pc::CommandLine cl = pc::parse_command_line(argc, argv, info);
    if (!cl.run) return cl.status;
    pc::take_host_paths(&cl, info);
    if (!cl.run) return cl.status;
    argc = static_cast<int>(cl.args.size()) - 1;
    argv = cl.args.data();
    pc::MachineConfig cfg;
    std::string err;
    if (!pc::MachineConfig::from_env(&cfg, &err)) {
        std::fprintf(stderr, "%s: %s\n", info.name, err.c_str());
        return 2;
    }
    if (!cl.drive.empty()) {
        cfg.drive = cl.drive;
        cfg.start_at_root = true;
    }
    return pc_run(argc, argv, prog, info, cfg);
}

int pc_run(int argc, char** argv, int (*prog)(int, char**), const PcProgram& info,
           const pc::MachineConfig& config) {
    pc::MachineConfig cfg = config;
    // In a window the sound library's set-up runs beside the window's. A headless run does
    // without: there it would only move the wait, and a program without music would wait for
    // it at its end.
    if (cfg.display == "window" || (cfg.display.empty() && cfg.display_present))
        pc::start_sound_library_warm_up();
    cfg.image_kib = info.image_kib;
    cfg.program_name = info.name;
    cfg.argv0 = argc > 0 && argv[0] ? argv[0] : info.name;
    // A file-size limit makes writes fail, as a full disk does, instead of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    std::string err;
    std::unique_ptr<pc::Host> host;
    if (cfg.parent_fd >= 0) {
        // Started by a machine: its display, keys, clock and sound are ours.
        host = pc::open_parent_link(cfg.parent_fd, info.name, &err);
        if (!host) {
            std::fprintf(stderr, "%s: %s; running on its own display\n", info.name, err.c_str());
            err.clear();
        }
    }
    if (!host) {
        pc::HostOptions options(cfg.display, info.name, cfg.display_present, cfg.video_driver_set,
                                {!cfg.script_path.empty(), cfg.term_graphics, cfg.term,
                                 cfg.colorterm, cfg.vte_version});
        options.integer_scale = cfg.integer_scale;
        options.x11_display = cfg.x11_display;
        options.wayland_display = cfg.wayland_display;
        options.window_class = pc::command_name(info);
        options.icon_rgb = info.icon_rgb;
        options.icon_size = info.icon_size;
        host = pc::make_host(options, &err);
    }
    if (!host) {
        std::fprintf(stderr, "%s\n", err.c_str());
        return 2;
    }
    // A run on the real clock that will sound through the host's device loads the window and
    // sound module now, before the confinement.
    if (cfg.audio.kind == pc::AudioSetting::Kind::Host ||
        (cfg.audio.kind == pc::AudioSetting::Kind::Auto && host->realtime() && !host->handoff()))
        pc::load_window_module();
    // Started by a machine (over the link, or in the page by the program before it): its
    // display, keys, clock and sound are ours.
    if (const pc::link::Handoff* start = host->handoff()) {
        if (cfg.audio.kind != pc::AudioSetting::Kind::None)
            cfg.audio.kind =
                start->audio ? pc::AudioSetting::Kind::Host : pc::AudioSetting::Kind::None;
        cfg.print_screen_at_exit = false;  // the screen stays the parent's
    }
    int status = 0;
    try {
        Machine m(cfg, std::move(host));
        if (cfg.confine) confine(m, info.name);
        try {
            status = prog(argc, argv);
        } catch (const pc::ProgramExit& e) {
            status = e.status;
        }
        m.shutdown();
        // Ended with a failure in a window: what it said stays in sight until a key.
        if (status != info.usual_status) m.linger(status);
    } catch (const pc::ProgramExit& e) {
        status = e.status;  // the machine could not start, or ended while shutting down
    }
#if defined(__EMSCRIPTEN__)
    // In a page, main() returns into the browser's event loop once it has waited, and nothing
    // would end the module: the end (and its status) is told to the page here.
    std::exit(status);
#endif
    // The sound library's thread still sets the library up or opens a module nobody will hear:
    // the process ends without waiting for it, and without running the destructors of static
    // objects (the library's among them) while it works.
    if (pc::sound_library_busy()) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

void dos_exit(int status) {
    throw pc::ProgramExit{status};
}

void idle() {
    Machine& m = M();
    m.wait_until(m.next_retrace_ns(), WaitKind::Poll, true);
}

uint32_t pc_millis() {
    return static_cast<uint32_t>(M().now_ns() / 1'000'000);
}

void delay(unsigned ms) {
    Machine& m = M();
    m.wait_until(m.now_ns() + static_cast<int64_t>(ms) * 1'000'000, WaitKind::Timed, false);
}

// ---- ports and interrupts -------------------------------------------------------------------

uint8_t inp(uint16_t port) {
    return M().port_in(port);
}
void outp(uint16_t port, uint8_t value) {
    M().port_out(port, value);
}
uint16_t inpw(uint16_t port) {
    uint8_t lo = inp(port);
    return static_cast<uint16_t>(lo | inp(static_cast<uint16_t>(port + 1)) << 8);
}
void outpw(uint16_t port, uint16_t value) {
    outp(port, value & 0xFF);
    outp(static_cast<uint16_t>(port + 1), value >> 8);
}

isr_t getvect(int vector) {
    return M().vector(vector);
}
void setvect(int vector, isr_t handler) {
    M().set_vector(vector, handler);
}
void disable() {
    M().set_interrupts(false);
}
void enable() {
    M().set_interrupts(true);
}

// ---- memory ---------------------------------------------------------------------------------

static uint32_t linear(uint16_t seg, uint16_t off) {
    return (static_cast<uint32_t>(seg) << 4) + off;
}

static bool in_video(uint32_t a, uint32_t n) {
    return a >= 0xA0000 && a + n <= 0xC0000;
}

static bool in_tick_count(uint32_t a) {
    return a >= 0x46C && a <= 0x470;
}

uint8_t peekb(uint16_t seg, uint16_t off) {
    Machine& m = M();
    m.service();
    uint32_t a = linear(seg, off);
    if (in_tick_count(a)) m.tick_read(a);
    return m.read8(a);
}

void pokeb(uint16_t seg, uint16_t off, uint8_t value) {
    Machine& m = M();
    m.service();
    m.write8(linear(seg, off), value);
}

uint16_t peek(uint16_t seg, uint16_t off) {
    Machine& m = M();
    m.service();
    uint32_t a = linear(seg, off);
    if (in_tick_count(a)) m.tick_read(a);
    return static_cast<uint16_t>(m.read8(a) | m.read8(a + 1) << 8);
}

void poke(uint16_t seg, uint16_t off, uint16_t value) {
    Machine& m = M();
    m.service();
    uint32_t a = linear(seg, off);
    m.write8(a, value & 0xFF);
    m.write8(a + 1, value >> 8);
}

void vmemcpy(uint16_t seg, uint16_t off, const void* src, unsigned n) {
    Machine& m = M();
    m.service();
    uint32_t a = linear(seg, off);
    const uint8_t* s = static_cast<const uint8_t*>(src);
    if (in_video(a, n)) {
        m.vga.write_block(a, s, n);
        m.video_touched();
    } else if (a + n <= 0xA0000) {
        std::memmove(m.mem() + a, s, n);
    } else {
        for (unsigned i = 0; i < n; i++) m.write8(a + i, s[i]);
    }
}

void vmemset(uint16_t seg, uint16_t off, uint8_t value, unsigned n) {
    Machine& m = M();
    m.service();
    uint32_t a = linear(seg, off);
    if (in_video(a, n)) {
        m.vga.fill(a, value, n);
        m.video_touched();
    } else if (a + n <= 0xA0000) {
        std::memset(m.mem() + a, value, n);
    } else {
        for (unsigned i = 0; i < n; i++) m.write8(a + i, value);
    }
}

void vmemget(void* dst, uint16_t seg, uint16_t off, unsigned n) {
    Machine& m = M();
    m.service();
    uint32_t a = linear(seg, off);
    uint8_t* d = static_cast<uint8_t*>(dst);
    if (in_video(a, n)) {
        m.vga.read_block(a, d, n);
    } else if (a + n <= Machine::kMemSize) {
        std::memmove(d, m.mem() + a, n);
    } else {
        for (unsigned i = 0; i < n; i++) d[i] = m.read8(a + i);
    }
}

void video_text_layer(const PcTextRun* runs, int count) {
    Machine& m = M();
    m.service();
    std::vector<Vga::LayerRun> layer;
    for (int i = 0; runs && i < std::min(count, 256); ++i) {
        const PcTextRun& r = runs[i];
        if (r.w <= 0 || r.h <= 0 || !r.text) continue;
        layer.push_back(Vga::LayerRun{r.x, r.y, r.w, r.h, r.fg, r.bg,
                                      std::string(r.text, strnlen(r.text, 255))});
    }
    m.vga.set_text_layer(std::move(layer));
    m.video_touched();
}

// MK_FP, FP_SEG and FP_OFF live with the DOS memory services (dos_api.cpp).

// ---- BIOS -----------------------------------------------------------------------------------

int int86x(int intno, REGS* in, REGS* out, SREGS* segs) {
    Machine& m = M();
    m.service();
    REGS r = *in;
    SREGS none{};
    SREGS* s = segs ? segs : &none;
    r.x.cflag = 0;
    switch (intno) {
        case 0x10:
            pc::bios_int10(m, &r, s);
            m.video_touched();
            break;
        case 0x16:
            pc::bios_int16(m, &r);
            break;
        case 0x1A:
            if (r.h.ah == 0x00) {  // read the tick count and the midnight flag (which it clears)
                m.tick_read(0x46C);
                r.x.dx = m.bda16(0x6C);
                r.x.cx = m.bda16(0x6E);
                r.h.al = m.bda8(0x70);
                m.set_bda8(0x70, 0);
            } else if (r.h.ah == 0x01) {  // set the tick count
                m.update_ticks();
                m.set_bda16(0x6C, r.x.dx);
                m.set_bda16(0x6E, r.x.cx);
                m.set_bda8(0x70, 0);
            }
            break;
        case 0x21:
            pc::dos_int21(m, &r, s);
            break;
        default:
            break;
    }
    *out = r;
    return r.x.ax;
}

int int86(int intno, REGS* in, REGS* out) {
    return int86x(intno, in, out, nullptr);
}

int bioskey(int cmd) {
    REGS r{};
    r.h.ah = static_cast<uint8_t>(cmd);
    int86(0x16, &r, &r);
    if (cmd == 1) return (r.x.flags & 0x40) ? 0 : r.x.ax;
    if (cmd == 2) return r.h.al;
    return r.x.ax;
}

// ---- conio keyboard -------------------------------------------------------------------------

int getch() {
    Machine& m = M();
    m.service();
    if (m.kbd.getch_pending >= 0) {
        int c = m.kbd.getch_pending;
        m.kbd.getch_pending = -1;
        return c;
    }
    uint16_t key = 0;
    while (!m.kbd.bios_next(false, true, &key)) m.wait_until(INT64_MAX, WaitKind::Key, true);
    uint8_t ascii = key & 0xFF;
    if (ascii == 0) {
        m.kbd.getch_pending = key >> 8;
        return 0;
    }
    return ascii;
}

int kbhit() {
    Machine& m = M();
    if (m.kbd.getch_pending >= 0) return 1;
    return bioskey(1) != 0 || !M().kbd.bios_buffer_empty();
}
