// DOSBox's configuration and messages for one run of a DOS program (see dosbox.h).
#include "dos/dosbox.h"

namespace pc::dos {

namespace {

// DOSBox's shell takes a line as it comes: a line end would start another command, and a path
// is quoted as a whole.
bool plain(const std::string& s, bool quoted) {
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F || (quoted && c == '"')) return false;
    return true;
}

}  // namespace

std::string dosbox_config(const DosboxRun& run) {
    if (!plain(run.root, true) || !plain(run.program, false) || run.program.empty()) return {};
    std::string folder;
    for (const std::string& d : run.dirs) {
        if (!plain(d, false) || d.find(' ') != std::string::npos) return {};
        folder += "\\" + d;
    }
    std::string command = run.program;
    for (const std::string& a : run.args) {
        if (!plain(a, false)) return {};
        command += " " + a;
    }

    std::string c;
    c += "[sdl]\n";
    c += "fullscreen=false\n";
    c += "output=surface\n";
    c += "autolock=false\n";
    c += "[dosbox]\n";
    c += "language=" + run.messages_path + "\n";
    c += "[render]\n";
    c += "aspect=false\n";
    c += "[mixer]\n";
    c += std::string("nosound=") + (run.quiet ? "true" : "false") + "\n";
    c += "rate=" + std::to_string(run.rate) + "\n";
    c += "[midi]\n";
    c += "mpu401=none\n";
    c += "mididevice=none\n";
    c += "[dos]\n";
    c += "keyboardlayout=" + run.keyboard + "\n";
    c += "[autoexec]\n";
    c += "@echo off\n";
    c += "mount c \"" + run.root + "\" > nul\n";
    c += "c:\n";
    c += "cd " + (folder.empty() ? std::string("\\") : folder) + "\n";
    c += command + "\n";
    c += "exit\n";
    return c;
}

std::string dosbox_messages() {
    // A message is its name after a colon, its lines, and a line holding a dot.
    return ":SHELL_STARTUP_BEGIN\n.\n:SHELL_STARTUP_END\n.\n";
}

}  // namespace pc::dos
