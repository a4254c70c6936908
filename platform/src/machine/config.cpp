// Reading and checking the settings: the one place the platform looks at the environment.
#include "machine/config.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "input/script.h"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace pc {

namespace {

// Always returns false, so a failed check is one statement, `return bad(...)`. The text reads like
// "PC_EMS=2: expected 0 (no expanded memory) or 1".
bool bad(std::string* err, const char* name, const std::string& value, const std::string& allowed) {
    *err = std::string(name) + "=" + value + ": " + allowed;
    return false;
}

bool parse_audio(const std::string& s, AudioSetting* out) {
    if (s.empty() || s == "auto") {
        out->kind = AudioSetting::Kind::Auto;
    } else if (s == "none") {
        out->kind = AudioSetting::Kind::None;
    } else if (s == "host") {
        out->kind = AudioSetting::Kind::Host;
    } else if (s.rfind("wav:", 0) == 0 && s.size() > 4) {
        out->kind = AudioSetting::Kind::Wav;
        out->wav_path = s.substr(4);
    } else {
        return false;
    }
    return true;
}

// A WAV file can be written at `path`: its folder exists and can be written, and what is there
// already is a regular file that can be written (a FIFO or a device would hang or swallow the
// sound). Nothing is created here.
bool wav_creatable(const std::string& path, std::string* why) {
    size_t slash = path.rfind('/');
    // "out/a.wav" gives "out". For "/a.wav" the slash is at 0, and one character is kept so that
    // the folder is "/" and not empty.
    std::string dir = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        *why = "the folder " + dir + " does not exist";
        return false;
    }
    // `st` still holds the folder's data from the check above, so the mode is cleared; 0 then
    // means that no file exists at the path.
    if (::stat(path.c_str(), &st) != 0) st.st_mode = 0;  // not there yet
    if (st.st_mode != 0 && !S_ISREG(st.st_mode)) {
        *why = std::string(S_ISDIR(st.st_mode)    ? "a folder"
                           : S_ISFIFO(st.st_mode) ? "a FIFO"
                                                  : "a device") +
               ", not a file to write the sound to";
        return false;
    }
    // An existing file needs only its own write permission. A new one needs write and search
    // permission on the folder.
    if (st.st_mode != 0 ? ::access(path.c_str(), W_OK) != 0
                        : ::access(dir.c_str(), W_OK | X_OK) != 0) {
        *why = "the file cannot be created (no write permission)";
        return false;
    }
    return true;
}

// Only puts the current folder in front: "." parts and links are not resolved. An empty path, or a
// failing getcwd(), gives the path back unchanged.
std::string absolute(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd)) return path;
    return std::string(cwd) + "/" + path;
}

// The program `name` names: a path to an executable file, or the first executable of that name
// in the folders of `path_var`; "" when there is none.
std::string find_program(const std::string& name, const char* path_var) {
    auto executable = [](const std::string& p) {
        struct stat st;
        // The regular-file test is needed because a folder with search permission passes X_OK as
        // well.
        return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
    };
    // A name with a slash is not searched for and comes back as given, not made absolute.
    if (name.find('/') != std::string::npos) return executable(name) ? name : std::string();
    std::string dirs = path_var ? path_var : "/usr/local/bin:/usr/bin:/bin";
    size_t from = 0;
    // The comparison includes the end so that an empty last entry counts: after "/bin:" `from` is
    // 5, the length, and the empty entry stands for the current folder.
    while (from <= dirs.size()) {
        size_t colon = dirs.find(':', from);
        std::string dir =
            dirs.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
        std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (executable(candidate)) return absolute(candidate);
        if (colon == std::string::npos) break;
        from = colon + 1;
    }
    return {};
}

}  // namespace

// Runs of blanks count as one separator and no empty word results. Quotes have no meaning here:
// dosbox -c "a b" gives four words, two of them with a quote mark in them.
std::vector<std::string> split_words(const std::string& s) {
    std::vector<std::string> words;
    std::string cur;
    for (char c : s) {
        if (c == ' ' || c == '\t') {
            if (!cur.empty()) words.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) words.push_back(cur);
    return words;
}

// The first entry with the name wins. The '=' must follow directly, so PC_EMS does not find
// PC_EMS2=1. The pointer leads into `environment` and holds only until that list changes; null
// means not set, while "" means set to nothing.
const char* MachineConfig::env(const char* name) const {
    size_t n = std::strlen(name);
    for (const std::string& e : environment) {
        if (e.size() > n && e[n] == '=' && e.compare(0, n, name) == 0) return e.c_str() + n + 1;
    }
    return nullptr;
}

bool MachineConfig::from_env(MachineConfig* cfg, std::string* err) {
#if defined(__EMSCRIPTEN__)
    // In the browser the program's file system holds the drive alone: there is nothing outside
    // it to keep the program from.
    cfg->confine = false;
#else
    cfg->confine = true;  // a program started from the shell is confined unless PC_CONFINE=0
#endif
    // The default for `confine` has to be set before this call, which overwrites it when
    // PC_CONFINE is 0 or 1.
    return from_environment(environ, cfg, err);
}

// Stops at the first setting that fails, with the reason in `err`; what was read before it stays
// in `cfg`, so a config is complete only after true. Settings that are absent keep the value `cfg`
// came with.
bool MachineConfig::from_environment(const char* const* envp, MachineConfig* cfg,
                                     std::string* err) {
    // The copy comes first because each lookup below goes through env(), which searches this list
    // and not the process environment.
    cfg->environment.clear();
    for (const char* const* e = envp; e && *e; ++e) cfg->environment.emplace_back(*e);
    auto get = [&](const char* name) { return cfg->env(name); };

    if (const char* d = get("PC_DISPLAY")) {
        cfg->display = d;
#if defined(__EMSCRIPTEN__)
        if (!cfg->display.empty() && cfg->display != "headless" && cfg->display != "web")
            return bad(err, "PC_DISPLAY", d, "expected web or headless");
#else
        if (!cfg->display.empty() && cfg->display != "headless" && cfg->display != "window" &&
            cfg->display != "terminal")
            return bad(err, "PC_DISPLAY", d, "expected headless, window or terminal");
#endif
    }
    if (const char* s = get("PC_SCRIPT")) {
        // Checked here, read once by the machine.
        std::string why;
        // An empty value skips the check and stores an empty path.
        if (*s && !Script::check_file(s, &why)) return bad(err, "PC_SCRIPT", s, why);
        cfg->script_path = s;
    }
    if (const char* s = get("PC_CHILD_SCRIPT"); s && *s) {
        // The child starts in another folder: it is given the script's absolute path.
        std::string path = absolute(s);
        std::string why;
        // The loaded script is dropped at once; loading it here only brings its errors out before
        // the machine starts, and just the path is kept.
        if (!Script::load(path, &why)) return bad(err, "PC_CHILD_SCRIPT", s, why);
        cfg->child_script = path;
    }
    if (const char* v = get("PC_VESA")) {
        std::string why;
        if (!VesaProfile::parse(v, &cfg->vesa, &why)) {
            // bad() puts the name in front itself, so the 9 characters of "PC_VESA: " are cut from
            // the parser's message.
            if (why.rfind("PC_VESA: ", 0) == 0) why.erase(0, 9);
            return bad(err, "PC_VESA", v, why);
        }
    }
    if (const char* c = get("PC_CONVMEM")) {
        char* end = nullptr;
        unsigned long v = std::strtoul(c, &end, 10);
        // strtoul() itself accepts a sign and a leading space, and wraps a negative number around
        // to a positive one, so these are refused by their first character. `*end` refuses
        // trailing text, as in "640K".
        if (end == c || *end != 0 || v == 0 || v > 640 || *c == '-' || *c == '+' || *c == ' ')
            return bad(err, "PC_CONVMEM", c, "expected KiB between 1 and 640");
        cfg->convmem_kib = static_cast<unsigned>(v);
    }
    if (const char* d = get("PC_DRIVE"); d && *d) {
        struct stat st;
        // For a file only its kind is checked here, not whether it is an archive.
        if (::stat(d, &st) != 0 || !(S_ISDIR(st.st_mode) || S_ISREG(st.st_mode)))
            return bad(err, "PC_DRIVE", d,
                       "expected a directory or an archive file, and there is none");
        cfg->drive = d;
    }
    if (const char* s = get("PC_SCALE"); s && *s) {
        if (std::strcmp(s, "integer") != 0 && std::strcmp(s, "sharp") != 0)
            return bad(err, "PC_SCALE", s, "expected integer (or sharp, the default)");
        cfg->integer_scale = std::strcmp(s, "integer") == 0;
    }
    if (const char* a = get("PC_AUDIO")) {
        if (!parse_audio(a, &cfg->audio))
            return bad(err, "PC_AUDIO", a, "expected none, host or wav:PATH");
        std::string why;
        // Only a WAV target is checked ahead; the other kinds name no file.
        if (cfg->audio.kind == AudioSetting::Kind::Wav && !wav_creatable(cfg->audio.wav_path, &why))
            return bad(err, "PC_AUDIO", a, why);
    }
    if (const char* e = get("PC_EMS"); e && *e) {
        if (std::strcmp(e, "0") != 0 && std::strcmp(e, "1") != 0)
            return bad(err, "PC_EMS", e, "expected 0 (no expanded memory) or 1");
        cfg->ems = *e == '1';
    }
    if (const char* c = get("PC_CPU")) {
        if (!CpuProfile::parse(c, &cfg->cpu))
            return bad(err, "PC_CPU", c,
                       "expected 8086, 286, 386, 486sx or 486, optionally with +8087, +287, "
                       "+387 or +487");
    }
    if (const char* e = get("PC_DOSEMU")) {
        cfg->dosemu = split_words(e);
        // Only the first word is looked up, in the PATH of the given environment; the rest are its
        // arguments. A value of blanks alone gives no words and counts as no emulator named.
        if (!cfg->dosemu.empty() && find_program(cfg->dosemu[0], get("PATH")).empty())
            return bad(
                err, "PC_DOSEMU", e,
                "expected a DOS emulator command, and there is no program " + cfg->dosemu[0]);
    }
    // Without one named, DOS programs go to DOSBox where it is installed.
    if (cfg->dosemu.empty()) cfg->dosbox = find_program("dosbox", get("PATH"));
    // Set by a machine for a program it starts: the link to its display (see host/link.h).
    if (const char* l = get("PC_PARENT_FD"); l && *l) {
        char* end = nullptr;
        long fd = std::strtol(l, &end, 10);
        struct stat st;
        // Descriptors 0 to 2 are the standard streams, so a link starts at 3, the number
        // run_child() passes. fstat() fails on a descriptor that is not open, and the mode check
        // then demands a socket.
        if (*end != 0 || fd < 3 || fd > 65535 || ::fstat(static_cast<int>(fd), &st) != 0 ||
            !S_ISSOCK(st.st_mode))
            return bad(err, "PC_PARENT_FD", l, "expected the link socket a parent program passes");
        cfg->parent_fd = static_cast<int>(fd);
    }
    if (const char* c = get("COMSPEC")) {
        // At most 127 characters, and an empty value is an error here instead of counting as not
        // set.
        bool ok = *c != 0 && std::strlen(c) < 128;
        for (const char* p = c; *p; ++p) {
            unsigned char ch = static_cast<unsigned char>(*p);
            if (ch < 0x20 || std::strchr("\"*?<>|", ch)) ok = false;
        }
        if (!ok)
            return bad(err, "COMSPEC", c,
                       "expected the DOS path of the command interpreter (no * ? < > | \")");
        cfg->comspec = c;
    }
    if (const char* g = get("PC_TERM_GRAPHICS")) {
        cfg->term_graphics = g;
        if (cfg->term_graphics != "kitty" && cfg->term_graphics != "sixel" &&
            cfg->term_graphics != "blocks" && cfg->term_graphics != "sextants" &&
            cfg->term_graphics != "octants")
            return bad(err, "PC_TERM_GRAPHICS", g,
                       "expected kitty, sixel, octants, sextants or blocks");
    }
    if (const char* c = get("PC_CONFINE"); c && *c) {
        if (std::strcmp(c, "0") != 0 && std::strcmp(c, "1") != 0)
            return bad(err, "PC_CONFINE", c, "expected 0 (no confinement) or 1");
        // Past the check the value is exactly "0" or "1", so its first character decides.
        cfg->confine = *c == '1';
    }

    const char* x11 = get("DISPLAY");
    const char* wayland = get("WAYLAND_DISPLAY");
    // A variable that is set but empty does not count as a display.
    cfg->display_present = (x11 && *x11) || (wayland && *wayland);
    cfg->x11_display = x11 ? x11 : "";
    cfg->wayland_display = wayland ? wayland : "";
    // Here being set is enough, even to an empty value.
    cfg->video_driver_set = get("SDL_VIDEODRIVER") != nullptr;
    if (const char* t = get("TERM")) cfg->term = t;
    if (const char* c = get("COLORTERM")) cfg->colorterm = c;
    if (const char* v = get("VTE_VERSION")) cfg->vte_version = v;
    return true;
}

}  // namespace pc
