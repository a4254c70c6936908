// One headless run of ORMVIEW per test: a fresh drive folder (`dir_`) inside a folder of its own
// (`root_`) that holds the script, the dumps and the program's output (stdout.txt, stderr.txt),
// kept when the test fails.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "testkit/testkit.h"

class OrmviewRun : public testing::Test {
  protected:
    void SetUp() override {
        run_dir_.emplace();
        root_ = run_dir_->path();
        dir_ = root_ / "c";
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { run_dir_.reset(); }

    // Runs `exe` headless on the script in `cwd` (the drive folder unless given), with `env`
    // (NAME=value words separated by blanks; a value may be quoted with '') and one optional
    // argument; returns its exit status.
    int run_ormview(const std::string& script, const std::string& env, const std::string& arg = "",
                    const std::string& exe = ORMVIEW_EXE, const std::filesystem::path& cwd = {}) {
        testkit::ExeOptions o;
        if (!arg.empty()) o.args.push_back(arg);
        o.cwd = cwd.empty() ? dir_ : cwd;
        const testkit::ExeRun r = testkit::RunExe(exe, script, testkit::Words(env), o, &*run_dir_);
        run_dir_->write("stdout.txt", r.out);
        run_dir_->write("stderr.txt", r.err);
        return r.status;
    }

    std::optional<testkit::Scratch> run_dir_;
    std::filesystem::path root_;
    std::filesystem::path dir_;
};
