// DOSBox as the DOS emulator of the command interpreter: what it is told for one run. Its
// configuration and messages reach it through pipes, so no file of the user's (and none of ours)
// is read or written for it.
#pragma once

#include <string>
#include <vector>

namespace pc::dos {

struct DosboxRun {
    std::string root;               // the drive's host folder, mounted as C:
    std::vector<std::string> dirs;  // the program's folder beneath C:\ (DOS names)
    std::string program;            // the program's DOS name
    std::vector<std::string> args;  // its arguments
    bool quiet = false;             // nobody watches or listens: no sound
    int rate = 44100;               // the mixer's rate
    std::string keyboard = "us";    // the keyboard layout
    std::string messages_path;      // where DOSBox reads its messages (dosbox_messages())
};

// DOSBox's configuration for one run: C: mounted at the drive's folder, the program's folder
// current, the program started with its arguments, DOSBox ended with it. "" when the run
// cannot be said to DOSBox's shell (a quote or control character in a path or argument).
std::string dosbox_config(const DosboxRun& run);

// DOSBox's messages as this run shows them: its start-up banner empty.
std::string dosbox_messages();

}  // namespace pc::dos
