/*
 * Opens a machine on the window host, using the display settings found in the environment.
 * WindowMachine makes the host from WindowOptions, wraps it in a CountingHost when presents are to
 * be counted, and gives the machine ownership of the result.
 */
#include "testkit/window_machine.h"

#include <cstdlib>

#include "host/host.h"
#include "testkit/counting_host.h"

namespace testkit {

pc::HostOptions WindowOptions(const std::string& name) {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A display variable that is set but empty counts as no display, whereas SDL_VIDEODRIVER
    // counts as soon as it is set.
    pc::HostOptions o("window", name, (x11 && *x11) || (wayland && *wayland),
                      std::getenv("SDL_VIDEODRIVER") != nullptr);
    o.x11_display = x11 ? x11 : "";
    o.wayland_display = wayland ? wayland : "";
    return o;
}

std::unique_ptr<pc::Machine> WindowMachine(const std::string& name, int* presents,
                                           const std::string& script_path,
                                           std::function<void(const pc::Frame&)> on_present) {
    std::string err;
    std::unique_ptr<pc::Host> host = pc::make_host(WindowOptions(name), &err);
    if (!host) return nullptr;
    // Without a counter there is no wrapper, and on_present is then never called.
    if (presents)
        host = std::make_unique<CountingHost>(std::move(host), presents, std::move(on_present));
    pc::MachineConfig cfg;
    cfg.display = "window";
    cfg.program_name = name;
    cfg.argv0 = name + ".EXE";
    cfg.print_screen_at_exit = false;
    cfg.script_path = script_path;
    return std::make_unique<pc::Machine>(cfg, std::move(host));
}

}  // namespace testkit
