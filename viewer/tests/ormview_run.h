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
        const testkit::ExeRun r = testkit::RunExe(exe, script, words(env), o, &*run_dir_);
        run_dir_->write("stdout.txt", r.out);
        run_dir_->write("stderr.txt", r.err);
        return r.status;
    }

    static std::vector<std::string> words(const std::string& s) {
        std::vector<std::string> out;
        std::string w;
        bool quoted = false, any = false;
        for (char c : s) {
            if (c == '\'') {
                quoted = !quoted;
                any = true;
            } else if ((c == ' ' || c == '\t') && !quoted) {
                if (any) out.push_back(w);
                w.clear();
                any = false;
            } else {
                w += c;
                any = true;
            }
        }
        if (any) out.push_back(w);
        return out;
    }

    std::optional<testkit::Scratch> run_dir_;
    std::filesystem::path root_;
    std::filesystem::path dir_;
};
