/*
 * Builds machine settings for tests, either by parsing NAME=value entries or by setting fields
 * directly.
 */
#include "machine/config.h"

#include <gtest/gtest.h>

#include "testkit.h"

namespace testkit {

pc::MachineConfig ConfigFrom(const std::vector<std::string>& env) {
    std::vector<const char*> entries;
    for (const std::string& e : env) entries.push_back(e.c_str());
    // Added after the caller's entries, so a PC_DISPLAY in env wins over this default.
    entries.push_back("PC_DISPLAY=headless");  // the first of a name counts
    entries.push_back(nullptr);
    pc::MachineConfig cfg;
    std::string err;
    // ADD_FAILURE records the failure without returning, so the caller still gets cfg and runs on.
    if (!pc::MachineConfig::from_environment(entries.data(), &cfg, &err))
        ADD_FAILURE() << "settings refused: " << err;
    return cfg;
}

pc::MachineConfig HeadlessConfig(const Scratch& dir, const std::string& script) {
    pc::MachineConfig cfg;
    cfg.display = "headless";
    cfg.drive = dir.path().string();
    // An empty script writes no file and leaves script_path at its default.
    if (!script.empty()) cfg.script_path = dir.write("machine.script", script).string();
    return cfg;
}

}  // namespace testkit
