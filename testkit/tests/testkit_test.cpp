// The kit's own promises: a program's run folder stays for a look when its test fails and goes
// when it passes; a program gets the environment and the terminal it is given.
#include "testkit/testkit.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

// Started by RunFolderIsKeptOnlyWhenItsTestFails in a process of its own.
TEST(KitChild, RunsAProgram) {
    const char* mode = getenv("TESTKIT_CHILD");
    if (!mode) GTEST_SKIP() << "run by Kit.RunFolderIsKeptOnlyWhenItsTestFails";
    const testkit::ExeRun r = testkit::RunExe("/bin/true", "wait 1\n");
    std::printf("run folder: %s\n", r.dir.path().c_str());
    if (std::string(mode) == "fail") ADD_FAILURE() << "failing as asked";
}

TEST(Kit, RunFolderIsKeptOnlyWhenItsTestFails) {
    for (const std::string mode : {"pass", "fail"}) {
        SCOPED_TRACE(mode);
        testkit::ExeOptions o;
        o.args = {"--gtest_filter=KitChild.RunsAProgram"};
        const testkit::ExeRun child =
            testkit::RunExe(fs::read_symlink("/proc/self/exe"), "", {"TESTKIT_CHILD=" + mode}, o);
        const size_t at = child.out.find("run folder: ");
        ASSERT_NE(at, std::string::npos) << child.out << child.err;
        const fs::path dir = child.out.substr(at + 12, child.out.find('\n', at) - (at + 12));
        if (mode == "pass") {
            EXPECT_EQ(child.status, 0);
            EXPECT_FALSE(fs::exists(dir));
        } else {
            EXPECT_EQ(child.status, 1);
            EXPECT_TRUE(fs::exists(dir / "run.script"));
            EXPECT_NE(child.err.find("kept for a look: " + dir.string()), std::string::npos)
                << child.err;
            fs::remove_all(dir);
        }
    }
}

TEST(Kit, ProgramsGetTheEnvironmentAndTerminalAskedFor) {
    setenv("TESTKIT_INHERITED", "yes", 1);
    struct Case {
        std::vector<std::string> env;
        bool clean;
        std::string out;
    } cases[] = {
        // In order: a later value of a name wins, a name alone removes it.
        {{"A=1", "B=2", "A=3", "B"}, true, "PC_DISPLAY=headless\nA=3\n"},
        {{"PC_DISPLAY=terminal"}, true, "PC_DISPLAY=terminal\n"},
    };
    for (const Case& c : cases) {
        testkit::ExeOptions o;
        o.clean_env = c.clean;
        EXPECT_EQ(testkit::RunExe("/usr/bin/env", "", c.env, o).out, c.out);
    }
    const std::string inherited = "\n" + testkit::RunExe("/usr/bin/env", "key a\n", {"HOME"}).out;
    EXPECT_NE(inherited.find("\nTESTKIT_INHERITED=yes\n"), std::string::npos);
    EXPECT_NE(inherited.find("\nPC_SCRIPT="), std::string::npos);
    EXPECT_EQ(inherited.find("\nHOME="), std::string::npos);
    unsetenv("TESTKIT_INHERITED");

    // A pseudo-terminal of the size asked for; without one, stdin is no terminal.
    testkit::ExeOptions tty;
    tty.args = {"size"};
    tty.terminal_cols = 100;
    tty.terminal_rows = 37;
    const testkit::ExeRun on = testkit::RunExe("/bin/stty", "", {}, tty);
    EXPECT_EQ(on.status, 0);
    EXPECT_EQ(on.out, "37 100\r\n");
    tty.terminal_cols = tty.terminal_rows = 0;
    EXPECT_NE(testkit::RunExe("/bin/stty", "", {}, tty).status, 0);
}

TEST(Kit, TextDumpsAsRowsOfCodePoints) {
    EXPECT_EQ(testkit::TextRows("A \xE2\x96\x80\n\xC3\xA4\n"),
              (std::vector<std::u32string>{U"A \u2580", U"\u00E4"}));
    EXPECT_EQ(testkit::TextRows("last row\n\nend"),
              (std::vector<std::u32string>{U"last row", U"", U"end"}));
}
