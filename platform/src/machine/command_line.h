// The host command line of a program: the options every command answers (--help, --version)
// before the machine starts, and the arguments that go on to the DOS program.
#pragma once

#include <string>
#include <vector>

#include "pc/pc.h"

namespace pc {

struct CommandLine {
    bool run = true;  // false: the command is answered; end with `status`
    int status = 0;
    std::vector<char*> args;  // argv for the program: argv[0], then its own arguments
};

// Reads argv: --help/-h and --version print to stdout and end with 0; any other argument that
// starts with '-' is an unknown option (one line on stderr, status 2); "--" ends the options.
CommandLine parse_command_line(int argc, char** argv, const PcProgram& info);

// "ormview 1.2.0 (git 0123456789ab)": the command, the project's version and the commit of a
// build from a checkout.
std::string version_line(const PcProgram& info);

}  // namespace pc
