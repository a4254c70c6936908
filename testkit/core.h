// What the tests share with the benchmarks and the test programs, without GoogleTest: programs
// started as a user starts them, programs run in a machine inside this process, and readers of
// the files the machine writes.
#pragma once

#include <termios.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace pc {
struct MachineConfig;
class Host;
}  // namespace pc

namespace testkit {

// ---- Programs started as a user starts them -------------------------------------------------

struct Command {
    std::string exe;
    std::vector<std::string> args;  // the program's arguments
    // Changes to this process's environment, in order: "NAME=value" sets, "NAME" unsets.
    std::vector<std::string> env;
    bool clean_env = false;     // start from an empty environment instead of this one's
    std::filesystem::path cwd;  // where the program starts; "": this process's folder
    long file_size_limit = -1;  // RLIMIT_FSIZE in bytes (writes past it fail), -1 none
    // When both are above 0: the program runs in a new pseudo-terminal of that many columns
    // and rows (its controlling terminal, and its stdin, stdout and stderr). Otherwise stdin is
    // empty and stdout and stderr go to pipes.
    int terminal_cols = 0, terminal_rows = 0;
};

struct Process {
    int pid = -1;              // -1 when it could not be started
    int out = -1, err = -1;    // the read ends of its stdout and stderr pipes
    int terminal = -1;         // the pseudo-terminal's own side (read: output, write: typing)
    termios terminal_modes{};  // the pseudo-terminal's settings before the program started
};

struct Ended {
    int status = -1;         // exit status; 128 + the signal when one ended it; -1 when not started
    std::string out, err;    // with a terminal, `out` holds everything it showed
    double cpu_seconds = 0;  // user and system time of the program
};

// Starts cmd.exe with fork and exec; no shell is involved. The program's output waits in the
// pipes until FinishProcess; keep it below the 64 KiB they hold while it runs.
Process StartProcess(const Command& cmd);
// Reads the program's output to its end and waits for the program's end (closing the
// terminal, when it has one).
Ended FinishProcess(Process&& p);

// ---- Programs run in a machine in this process ----------------------------------------------

// Runs fn as the DOS program of a new machine with the settings of config (headless unless
// config says otherwise) and returns the program's exit status: fn's value, 0 when fn returns
// nothing, or the status of dos_exit. `name` and `image_kib` are the program's (its messages,
// its load image).
int RunInMachine(const pc::MachineConfig& config, std::function<int()> fn,
                 const char* name = "TEST", unsigned image_kib = 64);

// As RunInMachine, on the caller's host (a RealClockHost, say) with no sound output and no
// screen printed at the end.
int RunOnHost(const pc::MachineConfig& config, std::unique_ptr<pc::Host> host,
              std::function<int()> fn, const char* name = "TEST", unsigned image_kib = 64);

template <class F>
requires std::is_void_v<std::invoke_result_t<F&>>
int RunInMachine(const pc::MachineConfig& config, F&& fn, const char* name = "TEST",
                 unsigned image_kib = 64) {
    return RunInMachine(config, std::function<int()>([&fn]() {
                            fn();
                            return 0;
                        }),
                        name, image_kib);
}

// ---- Files -----------------------------------------------------------------------------------

// The bytes of a file, "" (none) when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);
std::vector<uint8_t> ReadBytes(const std::filesystem::path& path);

// The rows of a text dump (UTF-8, a row a line) as code points, so that columns index cells. A
// sequence cut off at the end gives what it has.
std::vector<std::u32string> TextRows(std::string_view utf8);

struct Image {
    int width = 0, height = 0;
    std::vector<uint32_t> rgb;  // 0xRRGGBB, row by row
    uint32_t at(int x, int y) const { return rgb[static_cast<size_t>(y) * width + x]; }
};
// Reads a PNG as 8-bit RGB; false when it cannot be read or is not valid throughout (a chunk's
// CRC, the image data's zlib stream, any chunk up to IEND), as strict readers refuse it.
bool ReadPng(const std::filesystem::path& path, Image* out);

struct Wav {
    int rate = 0, channels = 0, bits = 0;
    std::vector<int16_t> samples;  // interleaved, as stored
    size_t frames() const { return channels ? samples.size() / channels : 0; }
    // (left + right) / 2 of frame i of a stereo file, or the sample of a mono one.
    int mono(size_t i) const;
};
// Reads a 16-bit PCM WAV file; false when it is not one or its data chunk does not match its
// length.
bool ReadWav(const std::filesystem::path& path, Wav* out);

// A small Extended Module (XM, one empty pattern): a module the module library reads, of a type
// the sound kit does not play.
std::vector<uint8_t> XmModule();

}  // namespace testkit
