/*
 * Prepares folders and fixture files for engine tests and runs a test body on a headless machine
 * whose drive is such a folder, steered by an optional script file.
 */
#include "testmachine.h"

#include <filesystem>
#include <fstream>

#include "testkit/testkit.h"

std::string FreshDir(const std::string& name) {
    return testkit::TestFolder(name).string();
}

void CopyFixture(const std::string& fixture, const std::string& dir, const std::string& dosName) {
    std::filesystem::copy_file(std::string(BOGLE_TESTDATA) + "/" + fixture, dir + "/" + dosName,
                               std::filesystem::copy_options::overwrite_existing);
}

int RunOnMachine(const std::string& dir, const std::string& script, std::function<void()> body,
                 pc::MachineConfig cfg) {
    std::filesystem::create_directories(dir);
    cfg.display = "headless";
    cfg.drive = dir;
    if (!script.empty()) {
        // Shots land beside the script, in the drive folder.
        cfg.script_path = dir + "/test.scr";
        // The temporary stream closes at the end of this statement, so the script is complete on
        // disk before the machine starts.
        std::ofstream(cfg.script_path) << script;
    }
    return testkit::RunInMachine(cfg, std::move(body), "BOGLETEST", 64);
}
