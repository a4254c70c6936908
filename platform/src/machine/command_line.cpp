// --help, --version and unknown options of every command, answered before the machine boots.
#include "machine/command_line.h"

#include <pc/romfont.h>

#include <cctype>
#include <cstdio>
#include <cstring>

namespace pc {

extern const char* const kPackVersion;
extern const char* const kPackCommit;

namespace {

std::string command_of(const PcProgram& info) {
    if (info.command) return info.command;
    std::string c = info.name ? info.name : "pc";
    for (char& ch : c) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return c;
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

void print_help(const PcProgram& info) {
    std::string cmd = command_of(info);
    std::printf("Usage: %s %s\n", cmd.c_str(), info.usage ? info.usage : "[FOLDER]");
    if (info.summary) std::printf("%s\n", info.summary);
    std::printf(
        "\n"
        "Drive C: is FOLDER, or the current folder when none is given; the files the program\n"
        "writes land there. The pack's own folder is a read-only drive beside it.\n"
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

std::string version_line(const PcProgram& info) {
    std::string line = command_of(info) + " " + kPackVersion;
    if (*kPackCommit) line += std::string(" (git ") + kPackCommit + ")";
    return line;
}

CommandLine parse_command_line(int argc, char** argv, const PcProgram& info) {
    CommandLine cl;
    if (argc > 0) cl.args.push_back(argv[0]);
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (!options || a[0] != '-' || a[1] == 0) {
            cl.args.push_back(argv[i]);
            continue;
        }
        if (std::strcmp(a, "--") == 0) {
            options = false;
        } else if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
            print_help(info);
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
    cl.args.push_back(nullptr);
    return cl;
}

}  // namespace pc
