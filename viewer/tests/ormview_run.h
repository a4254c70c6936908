// One headless run of ORMVIEW per test: a fresh drive folder (`dir_`) inside a folder of its own
// (`root_`) that holds the script, the dumps and the program's output, kept when the test fails.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class OrmviewRun : public testing::Test {
  protected:
    void SetUp() override {
        const testing::TestInfo* t = testing::UnitTest::GetInstance()->current_test_info();
        root_ =
            std::filesystem::temp_directory_path() / ("ormview_" + std::to_string(::getpid()) +
                                                      "_" + t->test_suite_name() + "_" + t->name());
        std::filesystem::remove_all(root_);
        dir_ = root_ / "c";
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        if (!HasFailure()) std::filesystem::remove_all(root_);
    }

    // Runs `exe` headless on the script in `cwd` (the drive folder unless given), with `env`
    // (VAR=value words) and one optional argument; returns its exit status.
    int run_ormview(const std::string& script, const std::string& env, const std::string& arg = "",
                    const std::string& exe = ORMVIEW_EXE, const std::filesystem::path& cwd = {}) {
        std::ofstream(root_ / "run.script", std::ios::binary) << script;
        const std::string r = "'" + root_.string() + "/";
        const std::string cmd = "cd '" + (cwd.empty() ? dir_ : cwd).string() +
                                "' && env PC_DISPLAY=headless PC_SCRIPT=" + r + "run.script' " +
                                env + " '" + exe + "' " + (arg.empty() ? "" : "'" + arg + "'") +
                                " > " + r + "stdout.txt' 2> " + r + "stderr.txt'";
        const int st = std::system(cmd.c_str());
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }

    std::filesystem::path root_;
    std::filesystem::path dir_;
};
