// The machine's configuration: every setting, read from the environment once when pc_run
// starts (MachineConfig::from_env) and checked there. Nothing else in the platform reads the
// environment; tests build a configuration directly and pass it to pc_run.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pc/pc.h"
#include "video/vga.h"

namespace pc {

// PC_AUDIO: the sound kit's output.
struct AudioSetting {
    enum class Kind { Auto, None, Host, Wav };
    Kind kind = Kind::Auto;  // Auto: the host's audio output on the real clock, else none
    std::string wav_path;    // Kind::Wav
};

// PC_CPU: the processor a program probes.
struct CpuProfile {
    bool host = true;  // on an x86-64 host: alignment check and coprocessor of the real processor
    int gen = 4;       // 1 = 8086/8088, 2 = 80286, 3 = 80386, 4 = 80486
    int fpu = 4;       // 0 = none, 1 = 8087, 2 = 80287, 3 = 80387, 4 = 80487/built-in
    // "8086", "286", "386", "486sx", "486" (and their aliases), optionally "+8087", "+287",
    // "+387", "+487"; any case. "" is the host's processor. False for an unknown name.
    static bool parse(const std::string& name, CpuProfile* out);
};

struct MachineConfig {
    // ---- the settings -------------------------------------------------------------------
    std::string display;                      // PC_DISPLAY: "", "headless", "window", "terminal"
    std::string script_path;                  // PC_SCRIPT: the input script ("" none)
    std::optional<std::string> child_script;  // PC_CHILD_SCRIPT: a child program's script
    VesaProfile vesa;                         // PC_VESA
    unsigned convmem_kib = 0;                 // PC_CONVMEM (0: 640 KiB less the program image)
    std::string drive;                        // PC_DRIVE: C:'s root ("" the current directory)
    bool integer_scale = false;               // PC_SCALE=integer: whole-number window scaling
    AudioSetting audio;                       // PC_AUDIO
    bool ems = true;                          // PC_EMS: expanded memory present
    CpuProfile cpu;                           // PC_CPU
    std::vector<std::string> dosemu;          // PC_DOSEMU: the DOS emulator's command words
    std::string dosbox;  // without PC_DOSEMU: DOSBox's path when PATH has it ("" none)
    std::optional<std::string> comspec;  // COMSPEC: the command interpreter (a DOS path)
    // PC_CONFINE: Landlock confinement to the drive (from_env: on unless PC_CONFINE=0; a
    // configuration built otherwise only with PC_CONFINE=1).
    bool confine = false;
    int parent_fd = -1;  // PC_PARENT_FD: the link to the parent machine's display (-1 none)
    // PC_TERM_GRAPHICS: "", "kitty", "sixel", "octants", "sextants", "blocks"
    std::string term_graphics;

    // ---- the host's environment ---------------------------------------------------------
    bool display_present = false;              // DISPLAY or WAYLAND_DISPLAY names a display
    std::string x11_display, wayland_display;  // DISPLAY and WAYLAND_DISPLAY ("" unset)
    bool video_driver_set = false;             // SDL_VIDEODRIVER chooses SDL's video driver
    std::string term, colorterm;               // TERM and COLORTERM: what the terminal is and shows
    std::string vte_version;                   // VTE_VERSION: a VTE terminal's version (7800: 0.78)
    // The environment as the process got it ("NAME=value"): DOS's environment, and what a
    // child program starts with.
    std::vector<std::string> environment;

    // ---- the program (from PcProgram and argv) -----------------------------------------------
    unsigned image_kib = 64;
    std::string program_name = "PC";
    std::string argv0;  // the program's argv[0]
    // The drive was given as a host folder on the command line: C: starts at its root, not in
    // the host's current folder.
    bool start_at_root = false;
    bool print_screen_at_exit = true;

    // Reads every setting from the process environment; false with one line in err naming the
    // variable, its value and what it allows.
    static bool from_env(MachineConfig* cfg, std::string* err);
    // Reads the settings from `env` ("NAME=value" entries, a null-terminated array).
    static bool from_environment(const char* const* env, MachineConfig* cfg, std::string* err);
    // The value of NAME in `environment`, nullptr when it is not set.
    const char* env(const char* name) const;
};

// The words of a command line separated by blanks and tabs (no quoting).
std::vector<std::string> split_words(const std::string& s);

}  // namespace pc

// Runs a program as pc_run(argc, argv, prog, info) does, on a machine with the settings of
// `config` instead of those of the environment (tests build several machines in one process).
int pc_run(int argc, char** argv, int (*prog)(int, char**), const PcProgram& info,
           const pc::MachineConfig& config);
