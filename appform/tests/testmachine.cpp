#include "testmachine.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "pc/pc.h"

namespace {
std::function<void()>* current_body = nullptr;

int Prog(int, char**) {
    (*current_body)();
    return 0;
}
}  // namespace

std::string FreshDir(const std::string& name) {
    auto dir = std::filesystem::temp_directory_path() /
               ("bogle_" + std::to_string(::getpid()) + "_" + name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

void CopyFixture(const std::string& fixture, const std::string& dir, const std::string& dosName) {
    std::filesystem::copy_file(std::string(BOGLE_TESTDATA) + "/" + fixture, dir + "/" + dosName,
                               std::filesystem::copy_options::overwrite_existing);
}

int RunOnMachine(const std::string& dir, const std::string& script, std::function<void()> body,
                 pc::MachineConfig cfg) {
    std::filesystem::create_directories(dir);
    const auto old = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    cfg.display = "headless";
    if (!script.empty()) {
        std::ofstream(dir + "/test.scr") << script;
        cfg.script_path = dir + "/test.scr";
    }
    current_body = &body;
    char name[] = "BOGLETEST";
    char* argv[] = {name, nullptr};
    const int status = pc_run(1, argv, Prog, {"BOGLETEST", 64}, cfg);
    current_body = nullptr;
    std::filesystem::current_path(old);
    return status;
}
