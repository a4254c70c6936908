// ormart: renders ANSI, PCBoard, TundraDraw, ADF, IDF, XBin and BIN pictures to PNG, prints their
// SAUCE records and plays them to a terminal at modem speed.
#include <pc/romfont.h>

#include <cstdio>
#include <string>

#include "ormart.h"

namespace pc {
// The build's version and commit (made by cmake/version.cmake).
extern const char* const kPackVersion;
extern const char* const kPackCommit;
}  // namespace pc
namespace {

const char kUsage[] =
    "usage: ormart render [OPTIONS] FILE...    write a PNG of each picture\n"
    "       ormart info [--json] FILE...       print the SAUCE record of each file\n"
    "       ormart cat [OPTIONS] FILE...       play pictures to the terminal\n"
    "       ormart --help | --version\n"
    "\n"
    "'ormart COMMAND --help' lists the options of a command; 'man ormart' tells more.\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return ormart::kExitUsage;
    }
    const std::string cmd = argv[1];
    if (cmd == "--help" || cmd == "-h") {
        std::fputs(kUsage, stdout);
        return ormart::kExitOk;
    }
    if (cmd == "--version") {
        std::printf("ormart %s", pc::kPackVersion);
        if (*pc::kPackCommit) std::printf(" (git %s)", pc::kPackCommit);
        std::printf("\n%s\n", pc::kRomFontCredit);
        return ormart::kExitOk;
    }
    if (cmd == "render") return ormart::render_main(argc - 1, argv + 1);
    if (cmd == "info") return ormart::info_main(argc - 1, argv + 1);
    if (cmd == "cat") return ormart::cat_main(argc - 1, argv + 1);
    ormart::complain("unknown command '" + cmd + "' (render, info or cat)");
    std::fputs(kUsage, stderr);
    return ormart::kExitUsage;
}
