// The tests' own kit: scratch folders, programs run as a user runs them, programs run in a machine
// inside the test process, and readers of the PNG and WAV files the machine writes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace pc {
struct MachineConfig;
}

namespace testkit {

// ---- Scratch folders ------------------------------------------------------------------------

// A new empty folder under the test temporary folder, named after the running test. It is
// removed with the last copy of the Scratch unless a test of the running test (or test suite,
// for a folder made outside a test) failed: then it is kept and its path printed.
class Scratch {
  public:
    Scratch();
    explicit Scratch(const std::string& tag);  // tag: a word in the folder's name

    const std::filesystem::path& path() const { return owner_->path; }
    std::filesystem::path operator/(const std::filesystem::path& rel) const { return path() / rel; }
    // Writes bytes to a file (its folders made as needed); the file's path.
    std::filesystem::path write(const std::filesystem::path& rel, std::string_view bytes) const;
    // The bytes of a file, "" when it cannot be read.
    std::string read(const std::filesystem::path& rel) const;

  private:
    struct Owner {
        std::filesystem::path path;
        ~Owner();
    };
    std::shared_ptr<Owner> owner_;
};

// A new Scratch folder that lasts until the running test ends.
std::filesystem::path TestFolder(const std::string& tag = "");

// The bytes of a file, "" when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

// ---- Programs run as a user runs them -------------------------------------------------------

struct ExeOptions {
    std::vector<std::string> args;  // the program's arguments
    // Where the program starts; default: the run folder's "c", made empty (the drive folder).
    std::filesystem::path cwd;
    long file_size_limit = -1;  // RLIMIT_FSIZE in bytes (writes past it fail), -1 none
};

struct ExeRun {
    int status = -1;  // exit status; 128 + the signal when one ended it; -1 when not started
    std::string out, err;
    // The run folder: the script (run.script) and what its shot, text and attr commands write.
    Scratch dir;
    std::filesystem::path drive() const { return dir / "c"; }  // the default start folder
};

// Runs exe headless (PC_DISPLAY=headless) on `script` (PC_SCRIPT commands; no PC_SCRIPT when
// empty) with the environment of the tests plus `env` ("NAME=value" sets, "NAME" unsets),
// stdin empty, stdout and stderr captured. No shell is involved. `run_dir` is the run folder to
// use (a new Scratch by default), so that files can be put into it first.
ExeRun RunExe(const std::string& exe, const std::string& script,
              const std::vector<std::string>& env = {}, const ExeOptions& options = {},
              const Scratch* run_dir = nullptr);

// The words of a command line: separated by blanks, '' quoting a part (no other shell rules).
std::vector<std::string> Words(const std::string& line);

// RunExe in two halves, for a test that talks to the program while it runs (through named
// pipes, say): StartExe starts it, FinishExe collects its output and waits for its end. The
// program's output waits in the pipes until FinishExe; keep it below the 64 KiB they hold.
struct ExeProcess {
    int pid = -1;
    int out = -1, err = -1;  // the read ends of its stdout and stderr
    ExeRun run;
};
ExeProcess StartExe(const std::string& exe, const std::string& script,
                    const std::vector<std::string>& env = {}, const ExeOptions& options = {},
                    const Scratch* run_dir = nullptr);
ExeRun FinishExe(ExeProcess&& p);

// ---- Programs run in a machine in the test process ------------------------------------------

// Runs fn as the DOS program of a new machine with the settings of config (headless unless
// config says otherwise) and returns the program's exit status: fn's value, 0 when fn returns
// nothing, or the status of dos_exit. `name` and `image_kib` are the program's (its messages,
// its load image).
int RunInMachine(const pc::MachineConfig& config, std::function<int()> fn,
                 const char* name = "TEST", unsigned image_kib = 64);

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

// The configuration the settings in `env` ("PC_VESA=none", ...) give, headless unless they say
// otherwise; a failure of the test when one is refused.
pc::MachineConfig ConfigFrom(const std::vector<std::string>& env);

// A headless configuration with `script` as its input script (written into dir as
// "machine.script"; none when script is empty) and dir as drive C:.
pc::MachineConfig HeadlessConfig(const Scratch& dir, const std::string& script = "");

// ---- Files the machine writes ---------------------------------------------------------------

struct Image {
    int width = 0, height = 0;
    std::vector<uint32_t> rgb;  // 0xRRGGBB, row by row
    uint32_t at(int x, int y) const { return rgb[static_cast<size_t>(y) * width + x]; }
};
// Reads a PNG as 8-bit RGB; false when it cannot be read.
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

}  // namespace testkit
