/*
 * Runs a std::function as the main function of pc_run, which is given a plain function pointer, by
 * leaving the function's address in a file-level pointer for run_current.
 */
#include "machine/config.h"
#include "pc/pc.h"
#include "testkit/core.h"

namespace testkit {
namespace {

std::function<int()>* current = nullptr;

int run_current(int, char**) {
    return (*current)();
}

}  // namespace

int RunInMachine(const pc::MachineConfig& config, std::function<int()> fn, const char* name,
                 unsigned image_kib) {
    pc::MachineConfig cfg = config;
    if (cfg.display.empty()) cfg.display = "headless";
    // Put back after the run, so that a call made from inside fn leaves the enclosing run its own
    // function.
    std::function<int()>* outer = current;
    current = &fn;
    std::string arg0 = name;
    char* argv[] = {arg0.data(), nullptr};
    const int status = pc_run(1, argv, run_current, {name, image_kib}, cfg);
    current = outer;
    return status;
}

}  // namespace testkit
