// Programs started from the browser run on the viewer's own screen: one script drives the whole
// session, the program's last text stays on the screen with the key prompt after it, and the
// browser comes back after a key.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ormview_run.h"
#include "testkit/testkit.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        size_t end = l.find_last_not_of(' ');
        out.push_back(end == std::string::npos ? "" : l.substr(0, end + 1));
    }
    return out;
}

// The first row that holds `text`, -1 when none does.
int row_of(const std::vector<std::string>& rows, const std::string& text) {
    for (size_t r = 0; r < rows.size(); ++r)
        if (rows[r].find(text) != std::string::npos) return static_cast<int>(r);
    return -1;
}

class OneScreen : public OrmviewRun {
  protected:
    void SetUp() override {
        OrmviewRun::SetUp();
        for (const char* f : {"BOGLENET.EXE", "FONTLOW.DAT", "PALETTE.DAT", "NAME.3D", "BAR.3D",
                              "PYRE2.EXE", "ORMAPP.EXE"})
            fs::copy_file(fs::path(PACK) / f, dir_ / f);
    }
};

TEST_F(OneScreen, AProgramLeavesItsLastScreenAndThePromptFollowsIt) {
    // The list: BAR.3D, BOGLENET.EXE, FONTLOW.DAT, NAME.3D, ORMAPP.EXE, PALETTE.DAT, PYRE2.EXE.
    struct Case {
        const char* name;
        std::string keys;       // from the browser into the program and through it
        std::string last_line;  // the program's last line of text on the screen
        int status_after = 0;   // ORMVIEW's own
    };
    const Case cases[] = {
        {"BOGLENET",
         "key Down\nkey Enter\nwait 300\nkey Space\nwait 100\nkey Space\ntype ok\n"
         "key F10\n",
         "uploading it at The Bog Hole, 612-555-0143."},
        {"ORMAPP",
         "key Down Down Down Down\nkey Enter\nwait 300\ntype FORM.APP\nkey Enter\n" +
             [] {
                 std::string s;
                 for (int i = 0; i < 20; ++i) s += "key Enter\n";
                 return s;
             }() +
             "key Down Down Down Down Down Down\nkey Enter\nkey Space\n",
         "code by Lindorm, art by Sjöorm of Ormen"},
        {"PYRE2", "key End\nkey Enter\nwait 10875\nkey Space\nwait 1000\nkey Space\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string script = "key Space\nwait 300\n" + c.keys +
                             "wait 500\ntext prompt.txt\nkey Space\nwait 300\ntext back.txt\n"
                             "key Esc\n";
        ASSERT_EQ(run_ormview(script, "PC_EMS=0"), c.status_after)
            << testkit::ReadFile(root_ / "stderr.txt");
        std::vector<std::string> rows = lines_of(testkit::ReadFile(root_ / "prompt.txt"));
        int prompt = row_of(rows, "Press any key to return to OrmenView...");
        ASSERT_GE(prompt, 0) << testkit::ReadFile(root_ / "prompt.txt");
        if (!c.last_line.empty()) {
            // The prompt stands where the program left the cursor, after its last line.
            int last = row_of(rows, c.last_line);
            ASSERT_GE(last, 0) << testkit::ReadFile(root_ / "prompt.txt");
            EXPECT_GT(prompt, last) << testkit::ReadFile(root_ / "prompt.txt");
            for (int r = last + 1; r < prompt; ++r) EXPECT_EQ(rows[r], "") << "row " << r;
        }
        EXPECT_NE(testkit::ReadFile(root_ / "back.txt").find("sauce title"), std::string::npos)
            << "the browser is back";
        fs::remove(dir_ / "BN-APP.TXT");
        fs::remove(dir_ / "FORM.APP");
    }
}

// A program started from the browser gets the memory the viewer leaves free, as DOS gives it:
// with too little, BOGLENET says so on the same screen, and the prompt follows.
TEST_F(OneScreen, AChildGetsTheMemoryTheViewerLeavesFree) {
    struct Case {
        const char* convmem;
        const char* heap;  // BOGLENET's report
        bool enough;
    };
    const Case cases[] = {
        {"PC_CONVMEM=400", "Heap size: 0x35000", true},
        {"PC_CONVMEM=280", "Heap size: 0x17000", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.convmem);
        // With too little memory BOGLENET ends while it loads, before its first key.
        const std::string through =
            c.enough ? "key Space\nwait 200\nkey Space\ntype ok\nkey F10\nwait 500\n" : "";
        const std::string script =
            "key Space\nwait 300\nkey Down\nkey Enter\nwait 300\n"
            "text report.txt\n" +
            through + "text prompt.txt\nkey Space\nwait 300\nkey Esc\n";
        ASSERT_EQ(run_ormview(script, std::string("PC_EMS=0 ") + c.convmem), 0)
            << testkit::ReadFile(root_ / "stderr.txt");
        const std::string report = testkit::ReadFile(root_ / "report.txt");
        EXPECT_NE(report.find(c.heap), std::string::npos) << report;
        std::vector<std::string> rows = lines_of(testkit::ReadFile(root_ / "prompt.txt"));
        const int prompt = row_of(rows, "Press any key to return to OrmenView...");
        ASSERT_GE(prompt, 0) << testkit::ReadFile(root_ / "prompt.txt");
        const int said = row_of(rows, "BOGLENET needs more free memory to go on.");
        if (c.enough) {
            EXPECT_EQ(said, -1);
            EXPECT_TRUE(fs::exists(dir_ / "BN-APP.TXT"));
        } else {
            EXPECT_GE(said, 0) << testkit::ReadFile(root_ / "prompt.txt");
            EXPECT_GT(prompt, said);
            EXPECT_FALSE(fs::exists(dir_ / "BN-APP.TXT"));
        }
        fs::remove(dir_ / "BN-APP.TXT");
    }
}

TEST_F(OneScreen, TwoRunsOfTheSameSessionGiveTheSameBytes) {
    const std::string script =
        "key Space\nwait 300\nkey Down\nkey Enter\nwait 300\ntext report.txt\nkey Space\n"
        "wait 200\nshot intro.png\nkey Space\ntype ok\nkey F10\nwait 500\ntext prompt.txt\n"
        "key Space\nwait 300\ntext back.txt\nkey Esc\n";
    std::vector<std::string> runs[2];
    for (auto& r : runs) {
        ASSERT_EQ(run_ormview(script, "PC_EMS=0"), 0) << testkit::ReadFile(root_ / "stderr.txt");
        for (const char* f : {"report.txt", "intro.png", "prompt.txt", "back.txt", "stdout.txt"})
            r.push_back(testkit::ReadFile(root_ / f));
        r.push_back(testkit::ReadFile(dir_ / "BN-APP.TXT"));
        fs::remove(dir_ / "BN-APP.TXT");
    }
    EXPECT_EQ(runs[0], runs[1]);
    // The dumps were taken in the program: its report, then its graphics.
    EXPECT_NE(runs[0][0].find("BogleNet Application"), std::string::npos);
    EXPECT_EQ(runs[0][1].substr(1, 3), "PNG");
}

TEST_F(OneScreen, AProgramThatIsKilledLeavesTheViewerWithItsPrompt) {
    // A DOS program whose emulator is killed.
    std::ofstream(dir_ / "CRASH.EXE") << "MZ" << std::string(62, '\0');
    std::ofstream(root_ / "crash.sh") << "#!/bin/sh\nkill -9 $$\n";
    fs::permissions(root_ / "crash.sh", fs::perms::owner_all);
    // The list: BAR.3D, BOGLENET.EXE, CRASH.EXE, ...
    ASSERT_EQ(run_ormview("key Space\nwait 300\nkey Down Down\nkey Enter\nwait 300\n"
                          "text prompt.txt\nkey Space\nwait 300\ntext back.txt\nkey Esc\n",
                          "PC_EMS=0 PC_DOSEMU=" + (root_ / "crash.sh").string()),
              0)
        << testkit::ReadFile(root_ / "stderr.txt");
    EXPECT_NE(
        testkit::ReadFile(root_ / "prompt.txt").find("Press any key to return to OrmenView..."),
        std::string::npos);
    EXPECT_NE(testkit::ReadFile(root_ / "back.txt").find("sauce title"), std::string::npos);
}

}  // namespace
