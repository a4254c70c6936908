// --help, --version and unknown options of every command, answered before the machine boots.
#include "machine/command_line.h"

#include <pc/romfont.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "dos/dos_state.h"

namespace pc {

// Both must point to real strings: version_line() appends the first and reads the first character
// of the second.
extern const char* const kPackVersion;
extern const char* const kPackCommit;

namespace {

std::string command_of(const PcProgram& info) {
    return command_name(info);
}

// The settings every program reads, as the manual pages describe them at length.
constexpr const char* kSettings =
    "Settings (environment variables):\n"
    "  PC_DISPLAY=window|terminal|headless\n"
    "                                a window where a display is, else this terminal, or none\n"
    "  PC_TERM_GRAPHICS=kitty|sixel|blocks  graphics modes in the terminal (default: detected)\n"
    "  PC_SCALE=integer              whole-number window scaling, square pixels\n"
    "  PC_AUDIO=host|none|wav:PATH   where sound goes (default: host in a window)\n"
    "  PC_DRIVE=DIR                  the folder that is drive C: (default: the current one)\n"
    "  PC_SCRIPT=FILE                keys to type and screens to save, one command a line\n"
    "  PC_CHILD_SCRIPT=FILE          the script of a program started from ORMVIEW\n"
    "  PC_VESA=none|SPEC             the SuperVGA card (VBE version, memory, modes)\n"
    "  PC_CPU=486|386+387|...        the processor\n"
    "  PC_CONVMEM=KIB  PC_EMS=0      conventional memory; no expanded memory\n"
    "  PC_DOSEMU=COMMAND             a DOS emulator for real DOS programs\n";

// A path that ends in a slash gives "", which print_help() treats like the command's own name.
std::string base_name(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// The help of the command, or, started by its own file name (ORMVIEW.EXE), of the executable.
void print_help(const PcProgram& info, const char* argv0) {
    std::string cmd = command_of(info);
    const std::string called = argv0 ? base_name(argv0) : cmd;
    // The comparison keeps case, so a program whose command is ormview prints the executable's
    // help when it is started as ORMVIEW.EXE.
    if (called == cmd || called.empty()) {
        std::printf("Usage: %s %s\n", cmd.c_str(), info.usage ? info.usage : "[FOLDER]");
        if (info.summary) std::printf("%s\n", info.summary);
        std::printf(
            "\n"
            "Drive C: is FOLDER, or the current folder when none is given; the files the\n"
            "program writes land there. The pack's own folder is a read-only drive beside it.\n");
    } else {
        std::printf("Usage: %s%s%s\n", called.c_str(), info.exe_usage ? " " : "",
                    info.exe_usage ? info.exe_usage : "");
        std::printf(
            "\n"
            "The DOS program itself; the command %s starts it. Drive C: is PC_DRIVE, or the\n"
            "current folder%s;\nthe program's own folder is a read-only drive beside it.\n",
            cmd.c_str(), info.host_paths ? " (or the folder of the FOLDER or FILE given)" : "");
    }
    std::printf(
        "\n"
        "Options:\n"
        "  -h, --help     show this help and exit\n"
        "  --version      show the version and exit\n"
        "\n"
        "%s"
        "\n"
        "Keys in the window: Alt+Enter switches full screen on and off.\n"
        "The manual: man %s\n",
        kSettings, cmd.c_str());
}

}  // namespace

std::string command_name(const PcProgram& info) {
    if (info.command) return info.command;
    std::string c = info.name ? info.name : "pc";
    // The cast to unsigned char matters: tolower() is undefined for a negative char other than
    // EOF.
    for (char& ch : c) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return c;
}

std::string version_line(const PcProgram& info) {
    std::string line = command_of(info) + " " + kPackVersion;
    // An empty commit string leaves the parenthesis out, so the line is then just the command and
    // the version.
    if (*kPackCommit) line += std::string(" (git ") + kPackCommit + ")";
    return line;
}

// The result keeps pointers into argv and copies no text, so argv must outlive it. Options count
// wherever they stand before "--", and the first one that answers ends the reading: "ormview DIR
// --help" prints the help. Such an early return leaves `args` without its closing null, so `args`
// is complete only while `run` is true.
CommandLine parse_command_line(int argc, char** argv, const PcProgram& info) {
    CommandLine cl;
    if (argc > 0) cl.args.push_back(argv[0]);
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        // A lone "-" is an ordinary argument. After "--" everything is, so "-- -x" passes -x on.
        if (!options || a[0] != '-' || a[1] == 0) {
            cl.args.push_back(argv[i]);
            continue;
        }
        if (std::strcmp(a, "--") == 0) {
            options = false;
        } else if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
            print_help(info, argc > 0 ? argv[0] : nullptr);
            cl.run = false;
            return cl;
        } else if (std::strcmp(a, "--version") == 0) {
            std::printf("%s\n%s\n", version_line(info).c_str(), kRomFontCredit);
            cl.run = false;
            return cl;
        } else {
            std::string cmd = command_of(info);
            std::fprintf(stderr, "%s: unknown option %s (see %s --help)\n", cmd.c_str(), a,
                         cmd.c_str());
            cl.run = false;
            cl.status = 2;
            return cl;
        }
    }
    // The closing null is part of the contract with take_host_paths(), which leaves the last entry
    // out when it reads the arguments.
    cl.args.push_back(nullptr);
    return cl;
}

namespace {

// A word of a mask: `names`' parts (base or extension) with the characters they share and
// '?' elsewhere ('?' also matches the end of a part).
std::string common_part(const std::vector<std::string>& parts) {
    size_t len = 0;
    for (const std::string& p : parts) len = std::max(len, p.size());
    std::string r;
    for (size_t i = 0; i < len; ++i) {
        char c = i < parts[0].size() ? parts[0][i] : '?';
        for (const std::string& p : parts)
            if (i >= p.size() || p[i] != c) c = '?';
        r += c;
    }
    return r;
}

// The longest common beginning: it starts as the first part and can only shrink, so DATA1 and
// DATA2 give DATA, and parts with nothing in common give "". The list must not be empty;
// mask_for() returns before this when nothing is chosen.
std::string prefix_of(const std::vector<std::string>& parts) {
    std::string r = parts[0];
    for (const std::string& p : parts) {
        size_t n = 0;
        while (n < r.size() && n < p.size() && r[n] == p[n]) ++n;
        r.resize(n);
    }
    return r;
}

std::string with_ext(const std::string& base, const std::string& ext) {
    // Names without an extension give a mask without a dot, such as READ*.
    return ext.empty() ? base : base + "." + ext;
}

bool is_host_path(const std::string& word) {
    // A word with a slash counts even if nothing exists there, so that a mistyped path is reported
    // by take_host_paths() and does not reach the DOS program as a mask.
    if (word.find('/') != std::string::npos) return true;
    struct stat sb;
    if (::stat(word.c_str(), &sb) != 0) return false;
    if (S_ISDIR(sb.st_mode)) return true;
    std::string dos;
    // An existing file whose name normalize_name() accepts stays a DOS argument; only a name it
    // turns down makes the word a host path.
    return !dos::normalize_name(word, &dos, true);
}

// An archive by its first bytes: ZIP, 7z, RAR, CAB, ARJ, LHA/LZH, a tar (compressed or not).
bool is_archive_file(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rbe");
    if (!f) return false;
    // 262 bytes reach just to the end of the tar mark, five characters at offset 257.
    unsigned char h[262] = {};
    size_t n = std::fread(h, 1, sizeof h, f);
    std::fclose(f);
    auto at = [&](size_t off, const char* magic, size_t len) {
        // Checking the bytes read first keeps a short file from being compared with the zeros that
        // fill the rest of the buffer.
        return n >= off + len && std::memcmp(h + off, magic, len) == 0;
    };
    // Lengths are given because some marks contain or end in a NUL. The xz mark is written as two
    // literals since the '7' would otherwise be read as another digit of the \xFD escape. The LHA
    // test wants "-l" at offset 2 and the closing '-' at offset 6, as in "-lh5-".
    return at(0, "PK\x03\x04", 4) || at(0, "PK\x05\x06", 4) || at(0, "PK\x07\x08", 4) ||
           at(0, "7z\xBC\xAF\x27\x1C", 6) || at(0, "Rar!\x1A\x07", 6) || at(0, "MSCF", 4) ||
           at(0, "\x60\xEA", 2) || (at(2, "-l", 2) && n >= 7 && h[6] == '-') ||
           at(0, "\x1F\x8B", 2) || at(0, "BZh", 3) ||
           at(0,
              "\xFD"
              "7zXZ\x00",
              6) ||
           at(257, "ustar", 5);
}

// Returns nothing, so that a caller can report and leave in one statement, `return refuse(...)`.
// The arguments stay as they are; `run` tells the caller of the whole step to stop.
void refuse(CommandLine* cl, const PcProgram& info, const std::string& what) {
    std::fprintf(stderr, "%s: %s\n", command_of(info).c_str(), what.c_str());
    cl->run = false;
    cl->status = 2;
}

std::string folder_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    // "/a/b" gives "/a"; "/a" gives "/" and not an empty string.
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

// Builds five candidate masks, from close to loose, and tries each on the whole listing; one fits
// only if it matches the chosen names and no others. With A1.TXT and A2.TXT chosen beside B.DOC,
// A?.TXT fits, the shorter *.TXT replaces it, and *.* fails because it takes B.DOC too.
std::string mask_for(const std::vector<std::string>& chosen,
                     const std::vector<std::string>& listed) {
    if (chosen.empty()) return "";
    std::vector<std::string> bases, exts;
    for (const std::string& n : chosen) {
        // The name is split at its first dot; without one, substr(0, npos) takes the whole name as
        // the base.
        size_t dot = n.find('.');
        bases.push_back(n.substr(0, dot));
        exts.push_back(dot == std::string::npos ? "" : n.substr(dot + 1));
    }
    // As a set, order and repeated names do not matter. A chosen name that is not in the listing
    // can never be matched, so the result is then "".
    const std::set<std::string> want(chosen.begin(), chosen.end());
    const std::string ext = common_part(exts);
    std::string star_ext = ext;
    for (const std::string& e : exts)
        if (e != exts[0]) star_ext = "*";
    const std::string candidates[] = {
        with_ext(common_part(bases), ext),
        with_ext(prefix_of(bases) + "*", ext),
        with_ext(prefix_of(bases) + "*", star_ext),
        with_ext("*", ext),
        "*.*",
    };
    // The shortest that fits (the browser shows a mask's first five characters).
    std::string best;
    for (const std::string& mask : candidates) {
        // 12 characters are a full DOS name, 8 + 1 + 3. At equal length the earlier candidate
        // stays.
        if (mask.size() > 12 || (!best.empty() && mask.size() >= best.size())) continue;
        std::set<std::string> got;
        for (const std::string& n : listed)
            if (dos::wildcard_match(mask.c_str(), n.c_str())) got.insert(n);
        if (got == want) best = mask;
    }
    return best;
}

// `ormview PACK.ZIP [NAME]`: the archive is drive C:, NAME (its DOS name, or a host name of
// the archive's top folder) the file opened first.
void take_archive(CommandLine* cl, const PcProgram& info, const std::vector<std::string>& in) {
    char real[PATH_MAX];
    if (!::realpath(in[0].c_str(), real)) return refuse(cl, info, in[0] + ": no such file");
    if (in.size() > 2) return refuse(cl, info, in[0] + ": one file of the archive at most");
    std::string open_first;
    if (in.size() == 2) {
        // The archive is opened as a drive just to look NAME up; this state is gone at the end of
        // the block, and only the name found is kept.
        DosConfig cfg;
        cfg.root = real;
        std::string why;
        std::unique_ptr<DosState> st = dos_create(cfg, &why);
        if (!st) return refuse(cl, info, in[0] + ": " + why);
        dos::Resolved r;
        std::string path = in[1];
        std::replace(path.begin(), path.end(), '/', '\\');
        // The DOS path is tried first and may lead into subfolders. The host name is the fallback,
        // compared without regard to case.
        if (dos::resolve(*st, path.c_str(), &r) && r.exists && !r.is_dir) {
            open_first = path;
        } else {
            for (const dos::DirEntry& e : dos::list_dir(st->c.names, -1, "", true, true))
                if (strcasecmp(e.host.c_str(), in[1].c_str()) == 0) open_first = e.dos;
        }
        if (open_first.empty()) return refuse(cl, info, in[1] + ": no such file in " + in[0]);
    }
    cl->drive = real;
    // Taken out before the list is replaced. It exists because in[0] was read from the entry after
    // it.
    char* argv0 = cl->args[0];
    cl->args = {argv0};
    if (!open_first.empty()) {
        // The program expects MASK before FILE, so the mask that lists everything has to go in
        // front of the name. Without a NAME the program gets no arguments at all.
        for (const std::string& w : {std::string("*.*"), open_first}) {
            cl->words.push_back(w);
            cl->args.push_back(cl->words.back().data());
        }
    }
    cl->args.push_back(nullptr);
}

void take_host_paths(CommandLine* cl, const PcProgram& info) {
    std::vector<std::string> in;
    // Skips argv[0] and the closing null, so parse_command_line() must have finished with `run`
    // true. The words are copied since `args` is rebuilt below.
    for (size_t i = 1; i + 1 < cl->args.size(); ++i) in.emplace_back(cl->args[i]);
    if (!info.host_paths || in.empty()) return;
    struct stat first {};
    // The regular-file test comes before the file is opened: opening a FIFO to read its first
    // bytes would block. An archive is recognised even under a plain DOS name such as PACK.ZIP,
    // which is_host_path() alone would leave to DOS.
    const bool archive =
        ::stat(in[0].c_str(), &first) == 0 && S_ISREG(first.st_mode) && is_archive_file(in[0]);
    if (!archive && !is_host_path(in[0])) return;

    // An archive is the drive itself; a second word names one of its files to open.
    if (archive) return take_archive(cl, info, in);

    // The folders and files, then at most one mask.
    size_t n = 0;
    while (n < in.size() && is_host_path(in[n])) ++n;
    // in[n] may be the mask; anything after it is too much. For "dir/a.txt *.TXT x" n is 1, and x
    // is the word reported.
    if (in.size() > n + 1)
        return refuse(cl, info, in[n + 1] + ": one MASK at most, after the paths");
    const std::string mask = n < in.size() ? in[n] : "";
    std::string folder;
    std::vector<std::string> files;  // DOS names, in the order given
    std::vector<std::string> elsewhere;
    std::vector<std::string> listed;
    for (size_t i = 0; i < n; ++i) {
        struct stat sb;
        char real[PATH_MAX];
        if (::stat(in[i].c_str(), &sb) != 0 || !::realpath(in[i].c_str(), real))
            return refuse(cl, info, in[i] + ": no such file or folder");
        if (S_ISDIR(sb.st_mode)) {
            // A folder must be the only path, so the loop can end here with `files` empty, which
            // selects the folder case below.
            if (n > 1) return refuse(cl, info, in[i] + ": a folder, or files; not both");
            folder = real;
            break;
        }
        if (!S_ISREG(sb.st_mode)) return refuse(cl, info, in[i] + ": not a file or folder");
        const std::string path = real;
        // Folder and name come from the resolved path, so a symbolic link stands for its target:
        // the target's folder becomes the drive.
        const std::string dir = folder_of(path);
        const std::string name = path.substr(path.rfind('/') + 1);
        // The first file settles the folder. Its listing, without subfolders and hidden files, is
        // what mask_for() later tests its masks on.
        if (folder.empty()) {
            folder = dir;
            for (const dos::DirEntry& e : dos::list_dir(folder, true))
                if (!(e.attrib & (FA_DIREC | FA_HIDDEN))) listed.push_back(e.dos);
        } else if (dir != folder) {
            // Not an error: the file is left out here and named on stderr once the arguments are
            // built.
            elsewhere.push_back(in[i]);
            continue;
        }
        std::string dos_name;
        for (const dos::DirEntry& e : dos::list_dir(folder, true))
            if (e.host == name) dos_name = e.dos;
        if (dos_name.empty()) return refuse(cl, info, in[i] + ": a file DOS cannot open here");
        // A file given twice is kept once, and the order holds, so files[0] is still the first one
        // given.
        if (std::find(files.begin(), files.end(), dos_name) == files.end())
            files.push_back(dos_name);
    }

    // The drive and the arguments change only from here on, after the last possible refusal.
    cl->drive = folder;
    char* argv0 = cl->args[0];
    cl->args.clear();
    cl->args.push_back(argv0);
    auto add = [&](const std::string& w) {
        cl->words.push_back(w);
        // `words` is a deque because push_back() does not move its earlier strings; in a vector
        // they could move and leave these pointers dangling. A copy of the CommandLine would still
        // point into the original's words.
        cl->args.push_back(cl->words.back().data());
    };
    const std::string cmd = command_of(info);
    if (files.empty()) {
        if (!mask.empty()) add(mask);
    } else {
        std::string m = mask;
        // A mask given by the user is kept as it is, even if it does not cover all the files. A
        // single file needs no search and gets *.* below.
        if (m.empty() && files.size() > 1) {
            m = mask_for(files, listed);
            if (m.empty()) {
                std::fprintf(stderr,
                             "%s: %zu files given: %s is opened first; the others are listed "
                             "with the rest of its folder\n",
                             cmd.c_str(), files.size(), files[0].c_str());
            }
        }
        add(m.empty() ? "*.*" : m);
        add(files[0]);
    }
    for (const std::string& e : elsewhere)
        std::fprintf(stderr, "%s: %s is not in the folder of the first file: not listed\n",
                     cmd.c_str(), e.c_str());
    cl->args.push_back(nullptr);
}

}  // namespace pc
