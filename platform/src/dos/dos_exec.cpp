// The DOS of a machine: creation, the environment, the program's own path and the command
// interpreter, which starts native host programs directly (no shell ever sees a name).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "dos/dos_host.h"
#include "dos/dos_state.h"
#include "dos/dosbox.h"
#include "dos/sha256.h"
#include "host/host.h"
#include "machine/config.h"
#if !defined(__EMSCRIPTEN__)
#include "dos/dos_archive.h"
#endif
#include "machine/confine.h"
#include "machine/machine.h"

namespace pc {

namespace {

// Conventional memory below the program: the vector table, BIOS data, DOS itself and the PSP.
constexpr uint32_t kDosEnd = 0x0700;
constexpr uint32_t kPspSize = 0x100;
constexpr uint32_t kConvEnd = 0xA0000;

std::string real_path(const std::string& p) {
    char buf[PATH_MAX];
    return ::realpath(p.c_str(), buf) ? std::string(buf) : std::string();
}

std::string dirname_of(const std::string& p) {
    size_t slash = p.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : p.substr(0, slash);
}

// What a DOS emulator is given besides its arguments.
struct EmulatorIo {
    std::vector<std::string> env;          // set in its environment ("NAME=value")
    std::vector<std::pair<int, int>> fds;  // descriptors it inherits: (ours, its number)
    bool quiet = false;                    // its output goes to /dev/null
    int limit_s = 0;                       // above 0: it is ended after this many seconds
    std::string name;                      // what it runs, for the line when it is ended
};

// Runs argv (argv[0] is looked up in PATH when `search`: the DOS emulator), in `cwd`, and waits
// for it. A native program runs through the machine, which lends it the screen; the emulator
// shows a window of its own, so the machine's steps aside meanwhile. (Without a machine, as in
// tests of the DOS layer alone, a program just runs.) Either starts without the terminal (see
// start_child).
int spawn_wait(DosState& st, const std::vector<std::string>& args, const std::string& cwd,
               bool search, const EmulatorIo& io = {}) {
    const DosCommands& dos = st.commands;
    // A program of ours goes on with this program's script, through the link; one with a
    // script of its own (PC_CHILD_SCRIPT) is given that one.
    std::vector<std::string> env_store;
    for (const std::string& e : dos.environment) {
        if (e.rfind("PC_SCRIPT=", 0) == 0 || e.rfind("PC_PARENT_FD=", 0) == 0 ||
            e.rfind("PC_CONVMEM=", 0) == 0)
            continue;
        env_store.push_back(e);
    }
    if (dos.child_script) env_store.push_back("PC_SCRIPT=" + *dos.child_script);
    // A child of an archive's drive opens the same archive as its C:.
    if (st.c.is_archive) {
        std::erase_if(env_store, [](const std::string& e) { return e.rfind("PC_DRIVE=", 0) == 0; });
        env_store.push_back("PC_DRIVE=" + st.c.root);
    }
    // As DOS gives a program it loads, the child has the memory this one leaves free.
    if (st.heap.end_linear() > st.heap.first_linear())
        env_store.push_back("PC_CONVMEM=" +
                            std::to_string(std::max(1ul, st.heap.largest_paras() * 16 / 1024)));
    for (const std::string& e : io.env) {
        std::string name = e.substr(0, e.find('=') + 1);
        std::erase_if(env_store, [&](const std::string& x) { return x.rfind(name, 0) == 0; });
        env_store.push_back(e);
    }
    Machine* m = Machine::current();
    if (!search && m) {
        int status = m->run_child(args, cwd, env_store);
        if (status == -1) st.error = kErrFileNotFound;
        return status;
    }
#if defined(__EMSCRIPTEN__)
    // The page runs only modules of ours: no DOS emulator, no other program.
    (void)cwd;
    st.error = kErrFileNotFound;
    return -1;
#else
    if (m) m->host().child_running(true);
    Child child;
    bool started = start_child(args, cwd, env_store, search, -1, &child, io.fds, io.quiet);
    if (started && io.limit_s > 0 && child.pidfd >= 0) {
        // Nobody can type to it: one that waits for a key would wait for ever.
        pollfd p{child.pidfd, POLLIN, 0};
        int r;
        while ((r = ::poll(&p, 1, io.limit_s * 1000)) < 0 && errno == EINTR) {
        }
        if (r == 0) {
            std::fprintf(stderr,
                         "%s ran %d s without a display, where no key reaches it, and was ended\n",
                         io.name.c_str(), io.limit_s);
            ::kill(child.pid, SIGKILL);
        }
    }
    int status = started ? wait_child(&child) : -1;
    if (m) m->host().child_running(false);
    if (!started || status == -1) {
        st.error = kErrFileNotFound;
        return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
#endif
}

std::string host_cwd(DosState& st) {
    // A program started from an archive runs in the archive's folder; its C: is the archive.
    if (st.c.is_archive) return dirname_of(st.c.root);
    std::string p = st.c.root;
    for (const std::string& d : st.c.cwd_host) p += (p.back() == '/' ? "" : "/") + d;
    return p;
}

enum class Kind { None, Pack, Foreign, Dos, Bad };

// What a file of the drive is. A pack program (its content listed in the manifest) runs as the
// pack's own copy, whose path goes to `pack_copy`; a DOS program goes to the emulator; any other
// host executable (ELF, a script, a module of the page) never runs.
Kind program_kind(DosState& st, const dos::Resolved& r, std::string* pack_copy) {
    int fd = dos::open_resolved(r, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return Kind::None;
    struct stat sb;
    if (::fstat(fd, &sb) != 0 || !S_ISREG(sb.st_mode)) {
        ::close(fd);
        return Kind::None;
    }
    unsigned char head[4] = {};
    ssize_t n = ::pread(fd, head, sizeof head, 0);
    if (n >= 2 && ((head[0] == 'M' && head[1] == 'Z') || (head[0] == 'Z' && head[1] == 'M'))) {
        ::close(fd);
        return Kind::Dos;
    }
    const std::string digest = st.commands.pack_programs.empty() ? "" : dos::file_digest(fd);
    ::close(fd);
    for (const auto& [sum, path] : st.commands.pack_programs) {
        if (digest.empty() || sum != digest) continue;
        // The pack's copy runs, and only while it is still what the manifest says.
        int own = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
        if (own < 0) continue;
        bool same = dos::file_digest(own) == sum;
        ::close(own);
        if (!same) continue;
        *pack_copy = path;
        return Kind::Pack;
    }
    if (n >= 4 && std::memcmp(head,
                              "\x7F"
                              "ELF",
                              4) == 0)
        return Kind::Foreign;
    if (n >= 2 && head[0] == '#' && head[1] == '!') return Kind::Foreign;
    // In the browser our programs are WebAssembly modules.
    if (n >= 4 && std::memcmp(head, "\0asm", 4) == 0) return Kind::Foreign;
    size_t dot = r.dos_name.rfind('.');
    std::string ext = dot == std::string::npos ? "" : r.dos_name.substr(dot + 1);
    // DOS loads any .COM as a program image; an .EXE without its MZ header is no program.
    return ext == "COM" ? Kind::Dos : ext == "EXE" ? Kind::Bad : Kind::None;
}

// The name DOSBox gives the program `r` in its folder: a host name that is a DOS name as it is.
std::string dosbox_name(const dos::Resolved& r) {
    std::string as_dos, upper = r.host_name;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    bool plain = dos::normalize_name(r.host_name, &as_dos, false) && as_dos == upper;
    return plain ? as_dos : r.dos_name;
}

#if defined(__EMSCRIPTEN__)

}  // namespace
}  // namespace pc

extern "C" {
// Runs DOSBox in the page (asynchronous) on the files of the host folder `folder` and below,
// mounted as its C:, with the configuration `config`; the files it wrote are copied back into
// `folder` unless `read_only`. Returns 0 when DOSBox ended, or kDosProgramNotRunnable when the
// page could not start it.
int pc_web_run_dos(const char* folder, const char* config, int read_only);
}

namespace pc {
namespace {

// The DOS program `r` in the page's DOSBox: its folder is C: there, and the current folder.
int run_dos_in_page(DosState& st, const dos::Resolved& r, const std::vector<std::string>& words) {
    dos::DosboxRun run;
    run.root = ".";
    run.program = dosbox_name(r);
    run.args.assign(words.begin() + 1, words.end());
    // No sound (the page plays none of DOSBox's), and DOSBox's own messages: the page's DOSBox
    // (the npm package's build) fails on reading a messages file of ours.
    run.quiet = true;
    std::string config = dos::dosbox_config(run);
    if (config.empty()) {
        st.error = kErrFileNotFound;
        return -1;
    }
    int status = pc_web_run_dos(r.host_parent().c_str(), config.c_str(), r.read_only ? 1 : 0);
    // DOSBox drew on the page's canvas: the machine's screen is shown again whole.
    if (Machine* m = Machine::current()) m->video_touched();
    return status;
}

#else

// A pipe's read end at 10 or above (above the numbers a child is given) holding `text`.
int pipe_holding(const std::string& text) {
    int p[2];
    if (::pipe2(p, O_CLOEXEC) != 0) return -1;
    int r = ::fcntl(p[0], F_DUPFD_CLOEXEC, 10);
    ::close(p[0]);
    // Far less than a pipe holds: written whole before the reader starts.
    bool ok =
        r >= 0 && ::write(p[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(p[1]);
    if (!ok && r >= 0) ::close(r);
    return ok ? r : -1;
}

// The DOS program `r` in DOSBox (at `dosbox`): C: is the drive, the program's folder the current
// one. On the machine's window where it lets DOSBox draw inside it, else in DOSBox's own
// window over it; with nobody watching, without a display or sound device.
int run_dosbox(DosState& st, const dos::Resolved& r, const std::vector<std::string>& words,
               const std::string& cwd) {
    // DOSBox mounts host folders: an archive's files have none.
    if (st.c.is_archive) return kDosProgramInArchive;
    Machine* m = Machine::current();
    ChildDisplay shown = m ? m->host().child_display() : ChildDisplay{};
    if (shown.kind == ChildDisplay::Kind::None) {
        if (!st.commands.display_present) return kDosProgramNeedsDisplay;
        shown.kind = ChildDisplay::Kind::Window;
    }
    dos::DosboxRun run;
    run.root = r.root;
    run.dirs = r.dos_dirs;
    run.program = dosbox_name(r);
    run.args.assign(words.begin() + 1, words.end());
    run.quiet = shown.kind == ChildDisplay::Kind::Dummy;
    run.rate = kAudioRate;
    run.messages_path = "/proc/self/fd/4";
    std::string config = dos::dosbox_config(run);
    int conf_fd = config.empty() ? -1 : pipe_holding(config);
    int messages_fd = config.empty() ? -1 : pipe_holding(dos::dosbox_messages());
    int status = -1;
    if (config.empty()) {
        st.error = kErrFileNotFound;
        if (m) m->host().child_running(false);
    } else if (conf_fd >= 0 && messages_fd >= 0) {
        EmulatorIo io;
        io.fds = {{conf_fd, 3}, {messages_fd, 4}};
        io.quiet = true;
        if (shown.kind == ChildDisplay::Kind::Dummy) {
            io.env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
            io.limit_s = st.commands.unwatched_limit_s;
            io.name = r.dos_name;
        } else {
            if (!shown.wm_class.empty())
                io.env.push_back("SDL_VIDEO_X11_WMCLASS=" + shown.wm_class);
            if (shown.placed)
                io.env.push_back("SDL_VIDEO_WINDOW_POS=" + std::to_string(shown.x) + "," +
                                 std::to_string(shown.y));
        }
        status = spawn_wait(st, {st.commands.dosbox, "-conf", "/proc/self/fd/3"}, cwd, true, io);
    } else {
        st.error = kErrGeneralFailure;
        if (m) m->host().child_running(false);
    }
    if (conf_fd >= 0) ::close(conf_fd);
    if (messages_fd >= 0) ::close(messages_fd);
    return status;
}

#endif

}  // namespace

DosState::~DosState() {
    dos::flush_all(*this);
    if (c.root_fd >= 0) ::close(c.root_fd);
    if (z.root_fd >= 0) ::close(z.root_fd);
}

std::unique_ptr<DosState> dos_create(const DosConfig& cfg, std::string* error) {
    auto st = std::make_unique<DosState>();
    st->c.root = real_path(cfg.root);
    if (st->c.root.empty()) st->c.root = real_path(".");
    struct stat root_sb {};
    if (::stat(st->c.root.c_str(), &root_sb) == 0 && S_ISREG(root_sb.st_mode)) {
#if defined(__EMSCRIPTEN__)
        if (error) *error = "an archive as the drive needs the native build";
        return nullptr;
#else
        // An archive as the drive: read once through one descriptor, nothing written.
        std::string why;
        int fd = ::open(st->c.root.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        std::shared_ptr<dos::Archive> archive = fd >= 0 ? dos::Archive::open(fd, &why) : nullptr;
        if (fd < 0) why = std::strerror(errno);
        if (fd >= 0) ::close(fd);
        if (!archive) {
            if (error) *error = why;
            return nullptr;
        }
        if (error) *error = archive->damage();
        st->c.is_archive = true;
        st->c.read_only = true;
        st->c.names.set_archive(std::move(archive));
#endif
    } else {
        st->c.root_fd = ::open(st->c.root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    st->handles.assign(5, -1);
    st->commands = cfg.commands;

    std::string exe = real_path(cfg.exe_path);
    // The pack's programs are listed beside the running one.
    if (st->commands.pack_programs.empty() && !cfg.exe_path.empty())
        st->commands.pack_programs =
            dos::read_program_manifest(dirname_of(exe.empty() ? cfg.exe_path : exe));
    const std::string& root = st->c.root;
    bool in_c = !exe.empty() && (root == "/" || exe.compare(0, root.size() + 1, root + "/") == 0);
    if (in_c) {
        // Walk down from the root, naming each component as its directory lists it.
        std::string rel = exe.substr(root == "/" ? 1 : root.size() + 1);
        std::string dir;
        std::string dos = "C:";
        size_t from = 0;
        while (from <= rel.size()) {
            size_t slash = rel.find('/', from);
            std::string part =
                rel.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
            dos += "\\" + dos::dos_name_of(st->c.names, st->c.root_fd, dir, part);
            dir += (dir.empty() ? "" : "/") + part;
            if (slash == std::string::npos) break;
            from = slash + 1;
        }
        st->progpath = dos;
    } else if (!exe.empty()) {
        // The program's own folder: its data files are read from there, nothing is written.
        st->has_z = true;
        st->z.root = dirname_of(exe);
        st->z.root_fd = ::open(st->z.root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        st->z.read_only = true;
        st->progpath = "Z:\\" + dos::dos_name_of(st->z.names, st->z.root_fd, "",
                                                 exe.substr(exe.rfind('/') + 1));
    }

    if (cfg.mem) {
        uint32_t first = kDosEnd + kPspSize + cfg.image_kib * 1024u;
        if (first > kConvEnd) first = kConvEnd;
        first = (first + 15) & ~15u;
        uint64_t end = static_cast<uint64_t>(first) + cfg.heap_bytes;
        if (end > kConvEnd) end = kConvEnd;
        st->heap.init(cfg.mem, first, static_cast<uint32_t>(end));
    }
    return st;
}

namespace dos {

const char* env_value(DosState& st, const char* name) {
    if (!name || std::strchr(name, '=')) return nullptr;
    size_t n = std::strlen(name);
    for (const std::string& e : st.commands.environment) {
        if (e.size() > n && e[n] == '=' && e.compare(0, n, name) == 0) return e.c_str() + n + 1;
    }
    if (std::strcmp(name, "COMSPEC") == 0) return "C:\\COMMAND.COM";
    return nullptr;
}

std::string file_digest(int fd) {
    Sha256 sha;
    static thread_local std::vector<uint8_t> buf(1 << 16);
    for (off_t at = 0;;) {
        ssize_t n = ::pread(fd, buf.data(), buf.size(), at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return {};
        if (n == 0) break;
        sha.update(buf.data(), static_cast<size_t>(n));
        at += n;
    }
    return Sha256::hex(sha.finish());
}

std::vector<std::pair<std::string, std::string>> read_program_manifest(const std::string& folder) {
    std::vector<std::pair<std::string, std::string>> out;
    std::FILE* f = std::fopen((folder + "/" + kProgramManifest).c_str(), "re");
    if (!f) return out;
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        // "DIGEST  NAME" (as sha256sum writes it; "DIGEST *NAME" for its binary mode).
        if (s.size() < 67 || s[64] != ' ' || (s[65] != ' ' && s[65] != '*')) continue;
        std::string digest = s.substr(0, 64), name = s.substr(66);
        if (digest.find_first_not_of("0123456789abcdef") != std::string::npos || name.empty() ||
            name[0] == '/')
            continue;
        out.emplace_back(digest, folder + "/" + name);
    }
    std::fclose(f);
    return out;
}

const char* progpath(DosState& st) {
    return st.progpath.c_str();
}

int system(DosState& st, const char* cmdline) {
    std::vector<std::string> words = split_words(cmdline ? cmdline : "");
    if (words.empty()) {
        st.error = kErrFileNotFound;
        return -1;
    }
    std::string cwd = host_cwd(st);

    // A COMSPEC that names a pack program of the drive interprets the line itself.
    if (st.commands.comspec) {
        Resolved r;
        std::string copy;
        if (resolve(st, st.commands.comspec->c_str(), &r) && r.exists && !r.is_dir &&
            program_kind(st, r, &copy) == Kind::Pack)
            return spawn_wait(st, {copy, "/C", cmdline}, cwd, false);
    }

    // The built-in interpreter: the first word names a program, the others are its arguments.
    std::string name = words[0];
    size_t last_sep = name.find_last_of("\\/:");
    std::string file = last_sep == std::string::npos ? name : name.substr(last_sep + 1);
    std::vector<std::string> candidates;
    if (file.find('.') != std::string::npos)
        candidates = {name};
    else
        candidates = {name + ".COM", name + ".EXE"};
    for (const std::string& c : candidates) {
        Resolved r;
        if (!resolve(st, c.c_str(), &r) || !r.exists || r.is_dir) continue;
        std::string host = r.host_path();
        std::string copy;
        switch (program_kind(st, r, &copy)) {
            case Kind::Pack: {
                std::vector<std::string> args = words;
                args[0] = copy;
                return spawn_wait(st, args, cwd, false);
            }
            case Kind::Foreign:
                return kNotAPackProgram;
            case Kind::Dos: {
                std::vector<std::string> emu = st.commands.dosemu;
#if defined(__EMSCRIPTEN__)
                if (emu.empty()) return run_dos_in_page(st, r, words);
#else
                if (emu.empty() && !st.commands.dosbox.empty())
                    return run_dosbox(st, r, words, cwd);
#endif
                if (emu.empty()) return kDosProgramNotRunnable;
                emu.push_back(host);
                for (size_t i = 1; i < words.size(); ++i) emu.push_back(words[i]);
                return spawn_wait(st, emu, cwd, true);
            }
            case Kind::Bad:
                st.error = kErrInvalidFormat;
                return -1;
            case Kind::None:
                break;
        }
    }
    st.error = kErrFileNotFound;
    return -1;
}

}  // namespace dos
}  // namespace pc
