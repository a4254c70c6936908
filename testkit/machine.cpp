/*
 * Runs a callable as a machine's program inside the test process. RunInMachine leaves the machine
 * to pc_run, while RunOnHost builds one around the caller's host; both adjust a copy of the
 * config.
 */
#include "machine/machine.h"

#include "machine/config.h"
#include "pc/pc.h"
#include "testkit/core.h"

namespace testkit {
namespace {

// run_current captures nothing, so it finds the callable here.
std::function<int()>* current = nullptr;

int run_current(int, char**) {
    return (*current)();
}

}  // namespace

int RunInMachine(const pc::MachineConfig& config, std::function<int()> fn, const char* name,
                 unsigned image_kib) {
    pc::MachineConfig cfg = config;
    if (cfg.display.empty()) cfg.display = "headless";
    // Kept and put back after the run, so that fn may itself call RunInMachine.
    std::function<int()>* outer = current;
    current = &fn;
    std::string arg0 = name;
    char* argv[] = {arg0.data(), nullptr};
    const int status = pc_run(1, argv, run_current, {name, image_kib}, cfg);
    current = outer;
    return status;
}

int RunOnHost(const pc::MachineConfig& config, std::unique_ptr<pc::Host> host,
              std::function<int()> fn, const char* name, unsigned image_kib) {
    pc::MachineConfig cfg = config;
    cfg.image_kib = image_kib;
    cfg.program_name = name;
    cfg.argv0 = name;
    cfg.print_screen_at_exit = false;
    cfg.audio.kind = pc::AudioSetting::Kind::None;
    int status = 0;
    try {
        pc::Machine m(cfg, std::move(host));
        // Catching fn's exit while m is alive lets shutdown still run; the outer catch takes an
        // exit from the constructor or shutdown, whose status replaces fn's.
        try {
            status = fn();
        } catch (const pc::ProgramExit& e) {
            status = e.status;
        }
        m.shutdown();
    } catch (const pc::ProgramExit& e) {
        status = e.status;
    }
    return status;
}

}  // namespace testkit
