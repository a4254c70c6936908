// What Enter on a file of the browser runs: the pack's own programs, told by their content
// (under any name), run as host programs; every other host executable is refused with a line
// and the key prompt; a DOS program goes to the DOS emulator. Confined, as a user runs it.
#include <sys/stat.h>

#include <fstream>

#include "ormview_run.h"
#include "testkit/testkit.h"

namespace fs = std::filesystem;

namespace {

class PackPrograms : public OrmviewRun {};

TEST_F(PackPrograms, OnlyThePacksOwnProgramsRunOnTheHost) {
    const std::string boglenet = testkit::ReadFile(fs::path(PACK) / "BOGLENET.EXE");
    std::string changed = boglenet;
    changed[changed.size() / 2] ^= 0x01;
    const std::string elf = testkit::ReadFile(CONFINE_PROBE);
    const std::string refused = " is not a program of this pack and is not run.";
    struct Case {
        const char* name;
        std::string content;
        std::string line;       // on the screen before the key prompt
        bool runs;              // it (or the emulator) left its mark in the drive
        std::string keys = "";  // into the program that runs
    } cases[] = {
        {"README.EXE", "#!/bin/sh\necho ran > ran.txt\n", std::string("README.EXE") + refused,
         false},
        {"README.EXE", elf, std::string("README.EXE") + refused, false},
        {"BOGLENET.EXE", changed, std::string("BOGLENET.EXE") + refused, false},
        {"FORM.EXE", boglenet, "uploading it at The Bog Hole, 612-555-0143.", true,
         "key Space\nwait 100\nkey Space\ntype ok\nkey F10\n"},
        {"GAME.COM", "\xB4\x4C\xCD\x21", "", true},
    };
    // The emulator leaves its mark; so does the probe (as README.EXE) and the form (its form).
    std::ofstream(root_ / "emu.sh") << "#!/bin/sh\necho ran > ran.txt\n";
    fs::permissions(root_ / "emu.sh", fs::perms::owner_all);
    const std::string env = "PC_EMS=0 PC_CONFINE=1 PC_DOSEMU=" + (root_ / "emu.sh").string() +
                            " PROBE_REPORT=" + (dir_ / "ran.txt").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        std::ofstream(dir_ / c.name, std::ios::binary) << c.content;
        fs::permissions(dir_ / c.name, fs::perms::owner_all);
        // The file is the only entry: Space answers the start-up wait, Enter runs it.
        ASSERT_EQ(run_ormview("key Space\nkey Enter\nwait 300\n" + c.keys +
                                  "wait 500\ntext prompt.txt\nkey Space\nwait 300\n"
                                  "text back.txt\nkey Esc\n",
                              env),
                  0)
            << testkit::ReadFile(root_ / "stderr.txt");
        const std::string prompt = testkit::ReadFile(root_ / "prompt.txt");
        const size_t at = prompt.find("Press any key to return to OrmenView...");
        ASSERT_NE(at, std::string::npos) << prompt;
        if (!c.line.empty()) {
            EXPECT_LT(prompt.find(c.line), at) << prompt;
        }
        const bool marked = fs::exists(dir_ / "ran.txt") || fs::exists(dir_ / "BN-APP.TXT");
        EXPECT_EQ(marked, c.runs);
        EXPECT_NE(testkit::ReadFile(root_ / "back.txt").find("sauce title"), std::string::npos)
            << "the browser is back";
    }
}

}  // namespace
