// Runs a piece of engine code as the DOS program of a fresh headless machine.
#pragma once

#include <functional>
#include <string>

#include "machine/config.h"

// Runs body on a new headless machine whose C: root is dir (created when missing) with the
// given script (lines of PC_SCRIPT commands; none when empty) and the other settings of cfg;
// returns the program's exit status.
int RunOnMachine(const std::string& dir, const std::string& script, std::function<void()> body,
                 pc::MachineConfig cfg = {});

// A fresh empty directory of the running test (removed after it unless it failed).
std::string FreshDir(const std::string& name);

// Copies a file made at build time into dir under the DOS name.
void CopyFixture(const std::string& fixture, const std::string& dir, const std::string& dosName);
