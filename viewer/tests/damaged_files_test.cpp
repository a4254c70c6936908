// ORMVIEW on damaged files and awkward folders, run headless: every file chosen in the browser
// shows what it can or a message, the browser comes back after a key and nothing is written;
// a SAUCE record is never shown as art; a mask with a folder lists and opens that folder's
// files; a broken module found by the automatic music is reported and the viewer goes on.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ormview_run.h"
#include "testkit/testkit.h"

namespace fs = std::filesystem;

namespace {

void write(const fs::path& p, const std::string& data) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << data;
}

// Row r of a text dump (UTF-8).
std::string row(const std::string& dump, int r) {
    std::istringstream in(dump);
    std::string l;
    for (int i = 0; i <= r && std::getline(in, l);) ++i;
    return l;
}

// A SAUCE record: title, and the comment lines it claims.
std::string sauce(const std::string& title, int comments = 0, uint32_t file_size = 0) {
    std::string rec(128, '\0');
    rec.replace(0, 7, "SAUCE00");
    std::string t = title;
    t.resize(35, ' ');
    rec.replace(7, 35, t);
    rec.replace(62, 20, "Grp                 ");
    rec.replace(82, 8, "19960101");
    for (int k = 0; k < 4; ++k) rec[90 + k] = static_cast<char>(file_size >> (8 * k));
    rec[94] = 1;
    rec[95] = 1;
    rec[104] = static_cast<char>(comments);
    return rec;
}

// Every file and its bytes below a folder.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    std::map<std::string, std::string> m;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        const std::string rel = fs::relative(e.path(), dir).string();
        m[rel] = e.is_symlink()        ? "link"
                 : e.is_regular_file() ? testkit::ReadFile(e.path())
                                       : "dir";
    }
    return m;
}

class Damaged : public OrmviewRun {
  protected:
    int run(const std::string& script, const std::string& env = "PC_EMS=0",
            const std::string& arg = "") {
        return run_ormview(script, env, arg);
    }
    std::string dump(const std::string& name) { return testkit::ReadFile(root_ / name); }
};

const std::string kStart = "key Space\n";  // answers the start-up report (no EMS)

// A 2x2 LZSS picture in mode 13h with a palette entry; its bitmap data comes last.
const std::string kAgseHead = std::string("\xFFQ\x01\x00\x01\x00\x00 tiny \xFFS\x01\x00", 17) +
                              std::string("\xFC\x00\x00", 3) +
                              std::string("\xFFT\x01\x00\x01\x00\x02", 7) + std::string(9, '\0');
const std::string kAgseBitmap = std::string("\xFF\xFF\x01\x00\x00\x01", 6);

TEST_F(Damaged, EveryDamagedFileGivesTheBrowserBackAfterAKey) {
    struct Case {
        const char* name;
        std::string data;
    };
    const Case cases[] = {
        {"CUT.AGS", (kAgseHead + kAgseBitmap).substr(0, 12)},
        {"CUTBMP.AGS", kAgseHead + kAgseBitmap.substr(0, 3)},
        {"HEADER.AGS", std::string("\xFF\x01\x02\x03 no such command \xFFZ\x00\x00", 23)},
        {"HUGE.AGS", std::string("\xFFQ\xFF\xFF\xFF\xFF\x00", 7)},
        // Matches that copy from ring positions before anything was written, and far too many.
        {"BEFORE.AGS", kAgseHead + std::string("\xFF\x00\x00\x0F\xFF\xFF\x00\x0F", 8)},
        {"OPEN.ANS", "art that stops inside a code\x1b[1;3"},
        {"ESCONLY.ANS", "\x1b"},
        {"LIAR.ANS", "lying sizes\x1a" + sauce("Liar", 250, 0xFFFFFFFF)},
        {"EMPTY.ANS", ""},
        {"BINARY.TXT", std::string("\x00\x01\x02\x80\xFE\x1A\xFF", 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_);
        write(dir_ / c.name, c.data);
        const auto before = snapshot(dir_);
        ASSERT_EQ(run(kStart + "key Enter\nwait 300\ntext view.txt\nkey Esc\nwait 100\n"
                               "text back.txt\nkey Esc\n"),
                  0)
            << testkit::ReadFile(root_ / "stderr.txt");
        const std::string back = dump("back.txt");
        EXPECT_NE(row(back, 21).find("F1 Help"), std::string::npos) << back;
        EXPECT_NE(row(back, 15).find(c.name), std::string::npos) << back;
        EXPECT_EQ(snapshot(dir_), before);
        EXPECT_EQ(testkit::ReadFile(root_ / "stderr.txt"), "");
    }
}

TEST_F(Damaged, FoldersWithFilesThatCannotBeRead) {
    write(dir_ / "LOCKED.ANS", "locked art");
    chmod((dir_ / "LOCKED.ANS").c_str(), 0);
    fs::create_symlink("nowhere.ans", dir_ / "LOST.ANS");
    fs::create_directories(dir_ / "SHUT");
    write(dir_ / "SHUT" / "IN.ANS", "inside");
    chmod((dir_ / "SHUT").c_str(), 0);
    const auto before = snapshot(dir_);
    // The list is SHUT, LOCKED.ANS, LOST.ANS: each file chosen in turn, then Esc (which leaves
    // the view or answers a message), and the list again.
    std::string script = kStart + "text list.txt\n";
    for (int k = 1; k < 3; ++k) {
        script += "key Home\n";
        for (int d = 0; d < k; ++d) script += "key Down\n";
        script +=
            "key Enter\nwait 300\nkey Esc\nwait 100\ntext back" + std::to_string(k) + ".txt\n";
    }
    script += "key Esc\n";
    const int status = run(script);
    chmod((dir_ / "SHUT").c_str(), 0755);
    ASSERT_EQ(status, 0) << testkit::ReadFile(root_ / "stderr.txt");
    EXPECT_NE(row(dump("list.txt"), 15).find("SHUT"), std::string::npos) << dump("list.txt");
    for (int k = 1; k < 3; ++k) {
        const std::string back = dump("back" + std::to_string(k) + ".txt");
        EXPECT_NE(row(back, 21).find("F1 Help"), std::string::npos) << k << back;
    }
    EXPECT_EQ(snapshot(dir_), before);
}

TEST_F(Damaged, ASauceRecordIsNoArtWhicheverHalfItFallsIn) {
    // The art ends with its end-of-file byte just before the 64000-byte boundary; the record
    // (and a comment block) after it cross into the second half.
    auto art_of = [](size_t eof_at) {
        std::string a = "Top row\r\n";
        while (a.size() + 8 + 4 <= eof_at) a += "\x1b[0m";
        a.resize(eof_at - 8, '\r');
        return a + "End\r\n\x1b[s";  // a harmless save of the cursor
    };
    struct Case {
        const char* what;
        size_t eof_at;
        int comments;
    };
    const Case cases[] = {
        {"record across the boundary", 63990, 0},
        {"comment block across it", 63950, 1},
        {"all of it in the second half", 64000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string art = art_of(c.eof_at);
        ASSERT_EQ(art.size(), c.eof_at);
        std::string comment = c.comments ? "COMNT" + std::string(64, 'c') : "";
        write(dir_ / "PIC.ANS", art + "\x1a" + comment + sauce("Crossing", c.comments));
        ASSERT_EQ(run(kStart + "key Enter\nwait 100\ntext with.txt\nkey Esc\nkey Esc\n"), 0);
        write(dir_ / "PIC.ANS", art + "\x1a");
        ASSERT_EQ(run(kStart + "key Enter\nwait 100\ntext without.txt\nkey Esc\nkey Esc\n"), 0);
        EXPECT_EQ(dump("with.txt"), dump("without.txt"));
        EXPECT_EQ(row(dump("with.txt"), 0).substr(0, 7), "Top row");
    }
}

TEST_F(Damaged, AMaskWithAFolderListsAndOpensThatFolder) {
    write(dir_ / "SUB" / "IN.ANS", "inner art\x1a" + sauce("Inside the folder"));
    write(dir_ / "IN.ANS", "the other one");
    ASSERT_EQ(run(kStart + "text list.txt\nkey End\nkey Enter\nwait 100\ntext view.txt\n"
                           "key Esc\nkey Esc\n",
                  "PC_EMS=0", "SUB\\*.ANS"),
              0);
    const std::string list = dump("list.txt");
    EXPECT_NE(row(list, 16).find("IN.ANS"), std::string::npos) << list;
    EXPECT_NE(row(list, 16).find("Inside the folder"), std::string::npos) << list;
    EXPECT_EQ(row(dump("view.txt"), 0).substr(0, 9), "inner art");
}

TEST_F(Damaged, ABrokenModuleForTheAutomaticMusicIsReportedAndSkipped) {
    write(dir_ / "MUSIC.S3M", std::string(3000, 'x'));
    write(dir_ / "ART.ANS", "art");
    // With expanded memory the report waits for a key only when it has something to say.
    ASSERT_EQ(run("text boot.txt\nkey Space\nwait 200\ntext browser.txt\nkey Esc\n", ""), 0)
        << testkit::ReadFile(root_ / "stderr.txt");
    const std::string boot = dump("boot.txt");
    EXPECT_NE(boot.find("EMS detected."), std::string::npos) << boot;
    EXPECT_NE(boot.find("MIDAS Error: Unknown module format"), std::string::npos) << boot;
    EXPECT_NE(row(dump("browser.txt"), 21).find("F1 Help"), std::string::npos);
    // Chosen with Enter, the same file still ends the viewer with the kit's message.
    EXPECT_EQ(run("key Space\nkey End\nkey Enter\nwait 200\nkey Esc\n", ""), 1);
    EXPECT_EQ(testkit::ReadFile(root_ / "stderr.txt").rfind("MIDAS Error: ", 0), 0u);
}

TEST_F(Damaged, AModuleOnlyOpeningRefusesIsToldOnTheMessageRowAfterAKey) {
    // An XM's header is a module's: the start-up report has nothing to say and waits for no key.
    const std::vector<uint8_t> xm = testkit::XmModule();
    write(dir_ / "MUSIC.MOD", std::string(xm.begin(), xm.end()));
    write(dir_ / "ART.ANS", "art");
    ASSERT_EQ(run("text first.txt\nkey Down\ntext told.txt\nkey Up\ntext after.txt\nkey Esc\n", ""),
              0)
        << testkit::ReadFile(root_ / "stderr.txt");
    EXPECT_NE(row(dump("first.txt"), 21).find("F1 Help"), std::string::npos);
    EXPECT_EQ(row(dump("first.txt"), 24).find("MIDAS"), std::string::npos);
    EXPECT_EQ(row(dump("told.txt"), 24)
                  .rfind("MIDAS Error: Unknown module format (the library "
                         "reads MUSIC.MOD as xm",
                         0),
              0u)
        << dump("told.txt");
    EXPECT_NE(row(dump("after.txt"), 24).find("MIDAS Error"), std::string::npos);  // it stays
    EXPECT_EQ(testkit::ReadFile(root_ / "stderr.txt"), "");
}

}  // namespace
