// A machine in a real window, for the window benchmarks and tests.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "machine/machine.h"

namespace testkit {

// The window host's options for `name`, with the displays of the test's environment (DISPLAY,
// WAYLAND_DISPLAY, SDL_VIDEODRIVER), as a program's configuration would give them.
pc::HostOptions WindowOptions(const std::string& name);

// A machine on the window host, the current one: `name` in its messages (NAME.EXE its argv[0]),
// no screen printed at its end, `script_path` ("": none) its script, and with `presents` given,
// the frames shown counted there (and each handed to `on_present`, when given). nullptr when no
// window can be opened.
std::unique_ptr<pc::Machine> WindowMachine(const std::string& name, int* presents = nullptr,
                                           const std::string& script_path = "",
                                           std::function<void(const pc::Frame&)> on_present = {});

}  // namespace testkit
