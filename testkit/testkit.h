// The tests' own kit: what core.h has, and scratch folders kept when a test fails, programs run
// as a user runs them in a run folder of their own, and machine configurations for tests.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "testkit/core.h"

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

// ---- Programs run as a user runs them -------------------------------------------------------

struct ExeOptions {
    std::vector<std::string> args;  // the program's arguments
    // Where the program starts; default: the run folder's "c", made empty (the drive folder).
    std::filesystem::path cwd;
    long file_size_limit = -1;  // RLIMIT_FSIZE in bytes (writes past it fail), -1 none
    bool clean_env = false;     // the environment is only what RunExe sets and `env`
    // Both above 0: in a pseudo-terminal of that size (see Command), its output in `out`.
    int terminal_cols = 0, terminal_rows = 0;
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
// pipes or its terminal, say): StartExe starts it, FinishExe collects its output and waits for
// its end. The program's output waits in the pipes until FinishExe; keep it below the 64 KiB
// they hold.
struct ExeProcess : Process {
    ExeRun run;
};
ExeProcess StartExe(const std::string& exe, const std::string& script,
                    const std::vector<std::string>& env = {}, const ExeOptions& options = {},
                    const Scratch* run_dir = nullptr);
ExeRun FinishExe(ExeProcess&& p);

// ---- Programs run in a machine in the test process ------------------------------------------

// The configuration the settings in `env` ("PC_VESA=none", ...) give, headless unless they say
// otherwise; a failure of the test when one is refused.
pc::MachineConfig ConfigFrom(const std::vector<std::string>& env);

// A headless configuration with `script` as its input script (written into dir as
// "machine.script"; none when script is empty) and dir as drive C:.
pc::MachineConfig HeadlessConfig(const Scratch& dir, const std::string& script = "");

}  // namespace testkit
