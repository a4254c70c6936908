// The host command line of a program: the options every command answers (--help, --version)
// before the machine starts, and the arguments that go on to the DOS program.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "pc/pc.h"

namespace pc {

struct CommandLine {
    bool run = true;  // false: the command is answered; end with `status`
    int status = 0;
    std::vector<char*> args;        // argv for the program: argv[0], then its own arguments
    std::string drive;              // a host folder given as drive C: ("" none)
    std::deque<std::string> words;  // the arguments made here, which `args` points into
};

// Reads argv: --help/-h and --version print to stdout and end with 0; any other argument that
// starts with '-' is an unknown option (one line on stderr, status 2); "--" ends the options.
CommandLine parse_command_line(int argc, char** argv, const PcProgram& info);

// For a program that takes host paths (PcProgram::host_paths): a first argument that is a
// host folder or file (it has a slash, names a folder, or names a file by a name DOS cannot
// hold) is turned into the DOS arguments, MASK [FILE]:
//   FOLDER [MASK]   the folder is drive C:, the mask as given (default: none, i.e. "*.*")
//   FILE [MASK]     its folder is drive C:, FILE's DOS name is opened, the mask as given or *.*
//   FILE FILE...    the first is opened and the mask lists exactly the files given; where no
//                   mask of 12 characters can, the mask is *.* and a line on stderr says that
//                   the others are listed in the folder. Files in another folder are named.
// Other arguments are the DOS ones and stay as they are. A path that names nothing, or a
// folder beside files, ends the command: one line on stderr, status 2.
void take_host_paths(CommandLine* cl, const PcProgram& info);

// The DOS mask, at most 12 characters, that matches exactly the names `chosen` among `listed`
// (the files of one folder); "" when none does.
std::string mask_for(const std::vector<std::string>& chosen,
                     const std::vector<std::string>& listed);

// The command that starts the program ("ormview"; default: its name in lower case).
std::string command_name(const PcProgram& info);

// "ormview 1.2.0 (git 0123456789ab)": the command, the project's version and the commit of a
// build from a checkout.
std::string version_line(const PcProgram& info);

}  // namespace pc
