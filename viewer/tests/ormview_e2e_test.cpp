// ORMVIEW run headless through PC_SCRIPT in a fresh directory: start-up report, the browser
// screen cell by cell, the settings keys, the mask prompt, directories, the help and the text
// view in 25, 50 and 60 rows.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ormview_run.h"

namespace fs = std::filesystem;

namespace {

void write(const fs::path& p, const std::string& data) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << data;
}

// The pixel (0xRRGGBB) at x, y of a screenshot; 0xFFFFFFFF when the file cannot be read.
uint32_t pixel(const fs::path& png, int x, int y) {
    testkit::Image img;
    if (!testkit::ReadPng(png, &img)) return 0xFFFFFFFF;
    return img.at(x, y);
}

std::string ascii(const std::u32string& s) {
    std::string out;
    for (char32_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// A SAUCE record with the given title (padded with spaces as SAUCE writers do).
std::string sauce(const std::string& title) {
    std::string rec(128, '\0');
    rec.replace(0, 7, "SAUCE00");
    std::string t = title;
    t.resize(35, ' ');
    rec.replace(7, 35, t);
    return rec;
}

// Picture of `rows` numbered rows: "Row NNN" in changing colours.
std::string numbered(int rows) {
    std::string s;
    for (int i = 0; i < rows; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "\x1b[1;3%dmRow %03d\r\n", i % 7 + 1, i);
        s += line;
    }
    return s;
}

class Ormview : public OrmviewRun {
  protected:
    // Runs ORMVIEW in the test directory with the script; returns its exit status.
    int run(const std::string& script, const std::string& env = "", const std::string& args = "") {
        return run_ormview(script, "PC_EMS=0 " + env, args);
    }
    std::vector<std::u32string> text(const std::string& name) {
        return testkit::TextRows(testkit::ReadFile(root_ / name));
    }
    std::vector<std::string> attrs(const std::string& name) {
        std::vector<std::string> rows;
        std::stringstream ss(testkit::ReadFile(root_ / name));
        for (std::string l; std::getline(ss, l);) rows.push_back(l);
        return rows;
    }
    // The text of `len` cells of a row.
    std::string cells(const std::vector<std::u32string>& t, int row, int col, int len) {
        return ascii(t.at(static_cast<size_t>(row))
                         .substr(static_cast<size_t>(col), static_cast<size_t>(len)));
    }
    // The attributes (two hex digits each) of `len` cells of a row.
    std::string attr_of(const std::vector<std::string>& a, int row, int col, int len) {
        return a.at(static_cast<size_t>(row))
            .substr(static_cast<size_t>(col) * 2, static_cast<size_t>(len) * 2);
    }
    static std::string repeat(const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    }
};

// The runs report no expanded memory (PC_EMS=0), so start-up waits for a key: the first key
// of every script answers it.
const std::string kStart = "key Space\n";

TEST_F(Ormview, StartUpReportsDevicesAndWaitsForAKey) {
    ASSERT_EQ(run("text boot.txt\n" + kStart + "key Esc\n"), 0);
    auto t = text("boot.txt");
    ASSERT_GE(t.size(), 6u);
    EXPECT_EQ(ascii(t[0]).substr(0, 21), "Sound Card Detection:");
    EXPECT_EQ(ascii(t[1]).substr(0, 9), "No Sound ");
    EXPECT_EQ(ascii(t[2]).substr(0, 7), "Port 0 ");
    EXPECT_EQ(ascii(t[3]).substr(0, 6), "IRQ 0 ");
    EXPECT_EQ(ascii(t[4]).substr(0, 6), "DMA 0 ");
    EXPECT_EQ(ascii(t[5]).substr(0, 30), "Performing CRC check...Passed!");
    EXPECT_EQ(ascii(t[6]).substr(0, 62),
              "EMS not detected!  To improve performance, EMS is recommended.");

    ASSERT_EQ(run("text boot.txt\n" + kStart + "key Esc\n", "PC_VESA=none"), 0);
    t = text("boot.txt");
    EXPECT_EQ(ascii(t[6]).substr(0, 67),
              "VESA 1.2 not present!  Only 320x200x256 graphics will be supported.");
    EXPECT_EQ(ascii(t[7]).substr(0, 17), "EMS not detected!");
}

// The VESA layer's info block does not come from the far heap: with just room for the three
// picture blocks, the card is still found.
TEST_F(Ormview, TheSuperVgaIsFoundWithTheLeastMemoryThatRuns) {
    for (const char* kib : {"188", "189", "640"}) {
        SCOPED_TRACE(kib);
        ASSERT_EQ(run("text boot.txt\n" + kStart + "key Esc\n", std::string("PC_CONVMEM=") + kib),
                  0);
        auto t = text("boot.txt");
        ASSERT_GE(t.size(), 7u);
        EXPECT_EQ(ascii(t[5]).substr(0, 30), "Performing CRC check...Passed!");
        EXPECT_EQ(ascii(t[6]).substr(0, 17), "EMS not detected!");
    }
}

TEST_F(Ormview, BrowserShowsTheListInTheTitleFrame) {
    write(dir_ / "ART.ANS", "\x1b[1;32mart\x1a" + sauce("Serpent Dawn by Ormen and friends"));
    write(dir_ / "PLAIN.ANS", "plain");
    write(dir_ / "SHORTTL.ANS", "x" + sauce("").replace(7, 6, std::string("Tiny\0\0", 6)));
    fs::create_directories(dir_ / "GALLERY");
    ASSERT_EQ(run(kStart + "text t.txt\nattr a.txt\nkey Esc\n"), 0);
    auto t = text("t.txt");
    auto a = attrs("a.txt");
    ASSERT_EQ(t.size(), 25u);

    // Directory first, selected: black on light grey, right-aligned in 12 columns.
    EXPECT_EQ(cells(t, 15, 36, 12), "     GALLERY");
    EXPECT_EQ(attr_of(a, 15, 36, 12), repeat("70", 12));
    EXPECT_EQ(cells(t, 15, 54, 23), std::string(23, ' '));
    // Files in bright cyan with their SAUCE titles in dark grey.
    std::map<std::string, int> row_of;
    for (int r = 16; r <= 18; ++r) row_of[cells(t, r, 36, 12)] = r;
    ASSERT_EQ(row_of.size(), 3u);
    int art = row_of.at("     ART.ANS");
    int plain = row_of.at("   PLAIN.ANS");
    int tiny = row_of.at(" SHORTTL.ANS");
    for (int r : {art, plain, tiny}) EXPECT_EQ(attr_of(a, r, 36, 12), repeat("0B", 12));
    EXPECT_EQ(cells(t, art, 54, 23), "Serpent Dawn by Ormen a");
    EXPECT_EQ(attr_of(a, art, 54, 23), repeat("08", 23));
    EXPECT_EQ(cells(t, plain, 54, 23), std::string(23, ' '));
    EXPECT_EQ(cells(t, tiny, 54, 23), "Tiny" + std::string(19, ' '));
    EXPECT_EQ(attr_of(a, tiny, 54, 4), repeat("08", 4));
    // Fifth row blank; the gap between the fields stays black.
    EXPECT_EQ(cells(t, 19, 36, 12), std::string(12, ' '));
    for (int r = 15; r <= 19; ++r) {
        EXPECT_EQ(cells(t, r, 48, 6), "      ");
        EXPECT_EQ(attr_of(a, r, 48, 6), repeat("00", 6));
    }

    // Status lines: labels dark grey on cyan, values white on cyan.
    EXPECT_EQ(cells(t, 21, 15, 59), "F1 Help  F2/F3 Mode: 80x25 Text    F4 Mask: *.*    ESC Quit");
    EXPECT_EQ(attr_of(a, 21, 15, 7), "383838" + repeat("3F", 4));
    EXPECT_EQ(attr_of(a, 21, 36, 12), repeat("3F", 12));
    EXPECT_EQ(cells(t, 22, 14, 61),
              "F5 Aspect Ratio: 25 F6 View: Full Screen F7 ExColor:  Enabled");
    EXPECT_EQ(attr_of(a, 22, 14, 19), repeat("38", 17) + "3F3F");
    // The bars are cyan; rows 23 and 24 stay blank.
    EXPECT_EQ(attr_of(a, 21, 5, 5), repeat("30", 5));
    EXPECT_EQ(attr_of(a, 22, 76, 2), repeat("30", 2));
    EXPECT_EQ(ascii(t[23]), std::string(80, ' '));
    EXPECT_EQ(ascii(t[24]), std::string(80, ' '));

    // Moving down: the selection follows, the directory loses its highlight.
    ASSERT_EQ(run(kStart + "key Down\nattr a.txt\nkey Esc\n"), 0);
    a = attrs("a.txt");
    EXPECT_EQ(attr_of(a, 15, 36, 12), repeat("0F", 12));
    EXPECT_EQ(attr_of(a, 16, 36, 12), repeat("7F", 12));
}

// The five list rows for a list of `count` files, after some movement keys.
TEST_F(Ormview, ListWindowFollowsTheSelection) {
    struct Case {
        int count;
        const char* keys;
        int rows[5];  // entry shown in list rows 15..19, -1 for a blank row
        int sel;      // the list row (0..4) of the selection
    };
    const Case cases[] = {
        {7, "key End\n", {2, 3, 4, 5, 6}, 4},
        {7, "key End\nkey Up\n", {2, 3, 4, 5, 6}, 3},
        {7, "key Down\nkey Down\nkey Down\n", {1, 2, 3, 4, 5}, 2},
        {7, "key PgDn\n", {2, 3, 4, 5, 6}, 3},
        {7, "key End\nkey PgUp\n", {0, 1, 2, 3, 4}, 1},
        {3, "", {0, 1, 2, -1, -1}, 0},
        {3, "key Right\n", {0, 1, 2, -1, -1}, 1},
        {3, "key End\n", {-1, -1, 0, 1, 2}, 4},
        {3, "key PgDn\n", {-1, -1, 0, 1, 2}, 4},  // PgDn stops at the last entry
        {3, "key End\nkey Left\nkey Home\n", {0, 1, 2, -1, -1}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " entries / " + c.keys);
        fs::remove_all(dir_);
        for (int i = 0; i < c.count; ++i)
            write(dir_ / ("ENTRY" + std::to_string(i) + ".ANS"),
                  "x" + sauce("T" + std::to_string(i)));
        ASSERT_EQ(run(kStart + c.keys + "text t.txt\nattr a.txt\nkey Esc\n"), 0);
        auto t = text("t.txt");
        auto a = attrs("a.txt");
        for (int k = 0; k < 5; ++k) {
            SCOPED_TRACE("row " + std::to_string(15 + k));
            const int e = c.rows[k];
            if (e < 0) {
                EXPECT_EQ(cells(t, 15 + k, 36, 12), std::string(12, ' '));
                EXPECT_EQ(attr_of(a, 15 + k, 36, 12), repeat("0B", 12));
                EXPECT_EQ(cells(t, 15 + k, 54, 23), std::string(23, ' '));
                EXPECT_EQ(attr_of(a, 15 + k, 54, 23), repeat("07", 23));
                continue;
            }
            EXPECT_EQ(cells(t, 15 + k, 36, 12), "  ENTRY" + std::to_string(e) + ".ANS");
            EXPECT_EQ(attr_of(a, 15 + k, 36, 12), repeat(k == c.sel ? "7F" : "0B", 12));
            EXPECT_EQ(cells(t, 15 + k, 54, 2), "T" + std::to_string(e));
        }
    }
}

// More than 80 entries: the list is cut at 80, directories first.
TEST_F(Ormview, ListIsCutAtEightyEntries) {
    // Directories sort after the files by name, yet come first in the list.
    for (int i = 1; i <= 3; ++i) fs::create_directories(dir_ / ("Z" + std::to_string(i)));
    for (int i = 0; i < 85; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "A%02d.ANS", i);
        write(dir_ / name, "a");
    }
    ASSERT_EQ(run(kStart + "text home.txt\nkey End\ntext end.txt\nattr enda.txt\nkey Esc\n"), 0);
    auto home = text("home.txt");
    EXPECT_EQ(cells(home, 15, 36, 12), "          Z1");
    EXPECT_EQ(cells(home, 17, 36, 12), "          Z3");
    EXPECT_EQ(cells(home, 18, 36, 12), "     A00.ANS");
    // Entry 79, the last one kept, is the 77th file.
    auto end = text("end.txt");
    EXPECT_EQ(cells(end, 15, 36, 12), "     A72.ANS");
    EXPECT_EQ(cells(end, 19, 36, 12), "     A76.ANS");
    EXPECT_EQ(attr_of(attrs("enda.txt"), 19, 36, 12), repeat("7F", 12));

    // More than 80 directories: the last one and every file are left out.
    fs::remove_all(dir_);
    for (int i = 0; i <= 80; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "D%02d", i);
        fs::create_directories(dir_ / name);
    }
    write(dir_ / "A.ANS", "a");
    ASSERT_EQ(run(kStart + "key End\ntext end.txt\nkey Esc\n"), 0);
    end = text("end.txt");
    EXPECT_EQ(cells(end, 15, 36, 12), "         D75");
    EXPECT_EQ(cells(end, 19, 36, 12), "         D79");
}

// A SAUCE record that holds no zero byte: exactly 23 characters of its title, nothing beyond. A
// file of 127 bytes that begins like a record has none.
TEST_F(Ormview, SauceTitleWithoutAZeroByteAndTooShortAFile) {
    fs::copy_file(fs::path(FIXTURE_DIR) / "NOZERO.ANS", dir_ / "NOZERO.ANS");
    write(dir_ / "SHORT.ANS", sauce("Too short").substr(0, 127));
    ASSERT_EQ(run(kStart + "text t.txt\nattr a.txt\nkey Esc\n"), 0);
    auto t = text("t.txt");
    EXPECT_EQ(cells(t, 15, 36, 12), "  NOZERO.ANS");
    EXPECT_EQ(cells(t, 15, 54, 23), "Nightfall over the serp");
    EXPECT_EQ(attr_of(attrs("a.txt"), 15, 54, 23), repeat("08", 23));
    EXPECT_EQ(cells(t, 15, 77, 1), " ");
    EXPECT_EQ(t.at(15).at(78), U'\u2551');  // the frame of the title screen is untouched
    EXPECT_EQ(cells(t, 16, 36, 12), "   SHORT.ANS");
    EXPECT_EQ(cells(t, 16, 54, 23), std::string(23, ' '));
}

// A listed file that is gone by the time it is chosen: a program run from the browser deletes
// it, and the list (not read again) still offers it.
TEST_F(Ormview, ChosenFileThatCannotBeOpened) {
    write(dir_ / "GONE.ANS", "soon gone");
    // A DOS program whose emulator removes the file.
    write(dir_ / "ZAP.COM", "\xB4\x4C\xCD\x21");
    write(root_ / "zap.sh", "#!/bin/sh\nrm -f GONE.ANS\n");
    fs::permissions(root_ / "zap.sh", fs::perms::owner_all);
    ASSERT_EQ(run(kStart + "key End\nkey Enter\nkey Space\nkey Home\ntext list.txt\nkey Enter\n"
                           "text t.txt\nattr a.txt\nkey Space\ntext back.txt\nkey Esc\n",
                  "PC_DOSEMU=" + (root_ / "zap.sh").string()),
              0);
    ASSERT_FALSE(fs::exists(dir_ / "GONE.ANS"));
    EXPECT_EQ(cells(text("list.txt"), 15, 36, 12), "    GONE.ANS");
    auto t = text("t.txt");
    EXPECT_EQ(cells(t, 24, 0, 24), "GONE.ANS was not found! ");
    EXPECT_EQ(attr_of(attrs("a.txt"), 24, 0, 23), repeat("08", 8) + repeat("3F", 15));
    // After a key the title and the same list come back.
    auto back = text("back.txt");
    EXPECT_EQ(cells(back, 15, 36, 12), "    GONE.ANS");
    EXPECT_EQ(cells(back, 21, 15, 7), "F1 Help");
    EXPECT_EQ(ascii(back.at(24)), std::string(80, ' '));
}

// A folder DOS cannot read (here: its host path is longer than the host allows) shows its "."
// and "..", with a line saying so; ".." leads back out.
TEST_F(Ormview, AFolderThatCannotBeReadShowsTheWayOut) {
    const std::string part(200, 'd');
    int fd = ::open(dir_.c_str(), O_PATH | O_DIRECTORY);
    std::string script = kStart + "key Enter\n";
    for (int depth = 0; depth < 21; ++depth) {
        ::mkdirat(fd, part.c_str(), 0755);
        int next = ::openat(fd, part.c_str(), O_PATH | O_DIRECTORY);
        ::close(fd);
        fd = next;
        if (depth > 0) script += "key End\nkey Enter\n";
    }
    ::close(fd);
    ASSERT_EQ(run(script + "text deep.txt\nkey Enter\ntext still.txt\nkey End\nkey Enter\n"
                           "text up.txt\nkey Esc\n"),
              0);
    auto deep = text("deep.txt");
    EXPECT_EQ(cells(deep, 15, 36, 12), "           .");
    EXPECT_EQ(cells(deep, 16, 36, 12), "          ..");
    EXPECT_EQ(cells(deep, 17, 36, 12), std::string(12, ' '));
    EXPECT_EQ(cells(deep, 24, 0, 28), "This folder cannot be read. ");
    // Enter on "." stays in it; ".." goes up to a folder that lists its own folder again.
    EXPECT_EQ(cells(text("still.txt"), 24, 0, 27), "This folder cannot be read.");
    auto up = text("up.txt");
    EXPECT_EQ(cells(up, 17, 36, 12), "    DDDDDD~1");
    EXPECT_EQ(cells(up, 24, 0, 27), std::string(27, ' '));
}

// Esc in the browser ends the run with status 0 after setting text mode 3 (an empty screen).
TEST_F(Ormview, EscEndsWithStatusZero) {
    write(dir_ / "ART.ANS", "art");
    ASSERT_EQ(run(kStart + "key Esc\n"), 0);
    EXPECT_EQ(testkit::ReadFile(root_ / "stdout.txt"), "");
    EXPECT_EQ(testkit::ReadFile(root_ / "stderr.txt"), "");
}

TEST_F(Ormview, FunctionKeysChangeTheStatusLines) {
    struct Case {
        const char* keys;
        const char* env;
        const char* row21;
        const char* row22;
    };
    const Case cases[] = {
        {"", "", "80x25 Text  ", "25 F6 View: Full Screen F7 ExColor:  Enabled"},
        {"key F5\n", "", "80x50 Text  ", "50 F6 View: Full Screen F7 ExColor:  Enabled"},
        {"key F5\nkey F5\n", "", "80x60 Text  ", "60 F6 View: Full Screen F7 ExColor:  Enabled"},
        {"key F5\nkey F5\nkey F5\n", "", "80x25 Text  ", "25 F6 View: Full Screen F7"},
        {"key F2\n", "", "640x400x256 ", "25 F6 View: Full Screen"},
        {"key F5\nkey F5\nkey F3\n", "", "640x480x256 ", "60 F6 View: Full Screen"},
        {"key F2\n", "PC_VESA=none", "80x25 Text  ", "25 F6 View: Full Screen"},
        {"key F2\n", "PC_VESA=without=0x101", "80x25 Text  ", "25 F6 View: Full Screen"},
        {"key F6\n", "", "320x200x256 ", "25 F6 View: Compacted   F7"},
        {"key F6\nkey F3\n", "", "640x400x256 ", "25 F6 View: Compacted"},
        {"key F6\nkey F2\n", "", "1024x768x32k", "25 F6 View: Compacted"},
        {"key F6\nkey F2\nkey F2\n", "", "800x600x32k ", "25"},
        {"key F6\nkey F3\nkey F3\nkey F3\nkey F3\nkey F3\n", "", "320x200x32k ", "25"},
        {"key F6\nkey F3\n", "PC_VESA=none", "320x200x256 ", "25"},
        {"key F6\nkey F2\n", "PC_VESA=none", "320x200x256 ", "25"},
        {"key F6\nkey F3\n", "PC_VESA=version=0x0101", "320x200x256 ", "25"},  // VBE 1.1
        {"key F6\nkey F3\n", "PC_VESA=without=0x100,0x101", "800x600x256 ", "25"},
        {"key F6\nkey F2\n", "PC_VESA=without=0x116", "800x600x32k ", "25"},
        {"key F6\nkey F5\n", "", "320x200x256 ", "50 F6 View: Compacted"},
        {"key F6\nkey F5\nkey F5\n", "", "320x200x256 ", "25 F6 View: Compacted"},
        {"key F6\nkey F5\nkey F6\n", "", "80x25 Text  ", "25 F6 View: Full Screen"},
        {"key F7\n", "", "80x25 Text  ", "25 F6 View: Full Screen F7 ExColor: Disabled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.env) + " / " + c.keys);
        ASSERT_EQ(run(kStart + c.keys + "text t.txt\nkey Esc\n", c.env), 0);
        auto t = text("t.txt");
        EXPECT_EQ(cells(t, 21, 36, 12), c.row21);
        EXPECT_EQ(cells(t, 22, 31, static_cast<int>(std::string(c.row22).size())), c.row22);
    }
}

TEST_F(Ormview, MaskPromptFiltersTheList) {
    write(dir_ / "ONE.ANS", "1");
    write(dir_ / "TWO.TXT", "2");
    fs::create_directories(dir_ / "SUB");
    // Typed past twelve characters and corrected with Backspace; Esc does not cancel.
    ASSERT_EQ(run(kStart + "key F4\ntext prompt.txt\ntype *.ANSXXXXXXXXZZ\nkey Backspace\n"
                           "key Backspace\nkey Esc\ntext typed.txt\nkey Backspace\n"
                           "key Backspace\nkey Backspace\nkey Backspace\nkey Backspace\n"
                           "key Enter\ntext t.txt\nkey Esc\n"),
              0);
    auto p = text("prompt.txt");
    EXPECT_EQ(cells(p, 24, 0, 21), "Enter new file mask: ");
    auto typed = text("typed.txt");
    EXPECT_EQ(cells(typed, 24, 21, 13), "*.ANSXXXXX   ");
    auto t = text("t.txt");
    EXPECT_EQ(cells(t, 15, 36, 12), "         SUB");
    EXPECT_EQ(cells(t, 16, 36, 12), "     ONE.ANS");
    EXPECT_EQ(cells(t, 17, 36, 12), std::string(12, ' '));
    EXPECT_EQ(cells(t, 21, 59, 5), "*.ANS");
    EXPECT_EQ(ascii(t[24]), std::string(80, ' '));
}

TEST_F(Ormview, EnterOnADirectoryAndBack) {
    fs::create_directories(dir_ / "SUB");
    write(dir_ / "SUB" / "INNER.ANS", "inner");
    write(dir_ / "TOP.ANS", "top");
    ASSERT_EQ(run(kStart + "key Enter\ntext in.txt\nkey Home\nkey Down\nkey Enter\ntext out.txt\n"
                           "key Esc\n",
                  "", "*.ANS"),
              0);
    auto in = text("in.txt");
    std::vector<std::string> names;
    for (int r = 15; r <= 17; ++r) names.push_back(cells(in, r, 36, 12));
    EXPECT_EQ(names[0], "           .");
    EXPECT_EQ(names[1], "          ..");
    EXPECT_EQ(names[2], "   INNER.ANS");
    auto out = text("out.txt");
    EXPECT_EQ(cells(out, 15, 36, 12), "         SUB");
    EXPECT_EQ(cells(out, 16, 36, 12), "     TOP.ANS");
}

TEST_F(Ormview, HelpScrollsToItsLastRow) {
    ASSERT_EQ(run(kStart + "key F1\nwait 100\ntext top.txt\nhold PgDn 40\nwait 100\ntext end.txt\n"
                           "key Esc\nwait 100\ntext back.txt\nkey Esc\n"),
              0);
    auto top = text("top.txt");
    EXPECT_EQ(cells(top, 12, 0, 9), "Commands:");
    EXPECT_EQ(cells(top, 14, 0, 21), "F1    - This document");
    auto end = text("end.txt");
    // 99 rows: the last screen shows rows 74..98.
    EXPECT_EQ(cells(end, 24, 26, 21), "-- end of document --");
    auto back = text("back.txt");
    EXPECT_EQ(cells(back, 21, 15, 7), "F1 Help");
}

TEST_F(Ormview, TextViewScrollsIn25Rows) {
    write(dir_ / "LONG.ANS", numbered(100));
    ASSERT_EQ(run(kStart + "key Enter\nwait 100\ntext t0.txt\n"
                           "hold PgDn 3\nwait 100\ntext t1.txt\n"
                           "key Down\nwait 100\ntext t2.txt\n"
                           "hold PgDn 2\nwait 100\ntext t3.txt\n"
                           "hold Down 300\nwait 100\ntext t4.txt\n"
                           "hold Up 3\nhold Down 3\nwait 100\ntext t5.txt\n"
                           "key Esc\nwait 100\ntext t6.txt\nkey Esc\n"),
              0);
    auto first_row = [&](const std::string& f) {
        auto t = text(f);
        EXPECT_EQ(t.size(), 25u);
        return std::atoi(cells(t, 0, 4, 3).c_str());
    };
    EXPECT_EQ(first_row("t0.txt"), 0);
    // Held PgDn from the top: five rows per displayed frame while held.
    int r1 = first_row("t1.txt");
    EXPECT_EQ(r1 % 5, 0);
    EXPECT_GE(r1, 15);
    EXPECT_LE(r1, 20);
    // One Down press: one row; the position is no longer on a multiple of five.
    int r2 = first_row("t2.txt");
    EXPECT_EQ(r2, r1 + 1);
    // PgDn then moves single rows until aligned again.
    int r3 = first_row("t3.txt");
    EXPECT_GT(r3, r2);
    EXPECT_LE(r3, r2 + 3);
    // Down held long: stops with the last row (99) at the bottom.
    EXPECT_EQ(first_row("t4.txt"), 75);
    auto t4 = text("t4.txt");
    EXPECT_EQ(cells(t4, 24, 0, 7), "Row 099");
    EXPECT_LE(first_row("t5.txt"), 75);
    // Esc returns to the browser, which sees no Esc keystroke (the run went on).
    auto t6 = text("t6.txt");
    EXPECT_EQ(cells(t6, 15, 36, 12), "    LONG.ANS");
}

TEST_F(Ormview, TextViewIn50And60Rows) {
    write(dir_ / "LONG.ANS", numbered(130));
    ASSERT_EQ(run(kStart + "key F5\nkey Enter\nwait 100\ntext t50.txt\nhold Down 400\nwait 100\n"
                           "text e50.txt\nkey Esc\nkey F5\nkey Enter\nwait 100\ntext t60.txt\n"
                           "hold PgDn 100\nwait 100\ntext e60.txt\nhold PgUp 100\nwait 100\n"
                           "text u60.txt\nkey Esc\nkey Esc\n"),
              0);
    auto t50 = text("t50.txt");
    ASSERT_EQ(t50.size(), 50u);
    EXPECT_EQ(cells(t50, 49, 0, 7), "Row 049");
    auto e50 = text("e50.txt");
    ASSERT_EQ(e50.size(), 50u);
    EXPECT_EQ(cells(e50, 0, 0, 7), "Row 080");
    EXPECT_EQ(cells(e50, 49, 0, 7), "Row 129");
    auto t60 = text("t60.txt");
    ASSERT_EQ(t60.size(), 60u);
    EXPECT_EQ(cells(t60, 59, 0, 7), "Row 059");
    auto e60 = text("e60.txt");
    ASSERT_EQ(e60.size(), 60u);
    EXPECT_EQ(cells(e60, 0, 0, 7), "Row 070");
    EXPECT_EQ(cells(e60, 59, 0, 7), "Row 129");
    auto u60 = text("u60.txt");
    EXPECT_EQ(cells(u60, 0, 0, 7), "Row 000");
}

// Attribute bit 7 on a red background: with ExColor an intense (different) red, without it the
// plain red of a cell without bit 7 (only the foreground would blink).
TEST_F(Ormview, ExColorTurnsBlinkIntoIntenseBackgrounds) {
    write(dir_ / "BLINK.ANS", "\x1b[5;41m  \x1b[0;41m  \x1b[0m  ");
    for (bool on : {true, false}) {
        SCOPED_TRACE(on ? "ExColor enabled" : "ExColor disabled");
        ASSERT_EQ(run(kStart + (on ? "" : "key F7\n") +
                      "key Enter\nwait 100\nshot s.png\nkey Esc\n"
                      "key Esc\n"),
                  0);
        const fs::path shot = root_ / "s.png";
        const uint32_t blink_bit = pixel(shot, 4, 8), red = pixel(shot, 22, 8);
        EXPECT_NE(red, pixel(shot, 40, 8));  // the red cell differs from a black one
        if (on) {
            EXPECT_NE(blink_bit, red);
        } else {
            EXPECT_EQ(blink_bit, red);
        }
    }
}

TEST_F(Ormview, ShortPictureDoesNotMove) {
    write(dir_ / "SHORT.ANS", numbered(25));
    ASSERT_EQ(run(kStart + "key Enter\nhold PgDn 5\nhold Down 5\nwait 100\ntext t.txt\nkey Esc\n"
                           "key Esc\n"),
              0);
    auto t = text("t.txt");
    EXPECT_EQ(cells(t, 0, 0, 7), "Row 000");
    EXPECT_EQ(cells(t, 24, 0, 7), "Row 024");
}

// 33 rows in 25: one five-row step (rows 5..29), then single rows, since a second five-row step
// would pass the last row; the view stops with row 32 at the bottom.
TEST_F(Ormview, PgDnNearTheEndTakesSingleRows) {
    write(dir_ / "MID.ANS", numbered(33));
    ASSERT_EQ(run(kStart + "key Enter\nhold PgDn 10\nwait 100\ntext t.txt\nkey Esc\nkey Esc\n"), 0);
    auto t = text("t.txt");
    EXPECT_EQ(cells(t, 0, 0, 7), "Row 008");
    EXPECT_EQ(cells(t, 24, 0, 7), "Row 032");
}

// The file is read in two halves of 64000 bytes: the byte after the first half is shown, the
// bytes after the second are never read. Each file is silent padding (ESC M pairs are dropped)
// ending in marker letters, with the cursor at row 4.
TEST_F(Ormview, AnsiFilesAreReadInTwoHalves) {
    struct Case {
        size_t size;
        std::string tail;  // the last bytes of the file
        std::string row4;  // the start of picture row 4
    };
    const Case cases[] = {
        {64000, "Z", "Z "},
        {64001, "YZ", "YZ "},    // the second half holds one byte
        {128001, "XYZ", "XY "},  // the 128001st byte is not read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        std::string data = "\x1b[5H";
        const size_t pad = c.size - data.size() - c.tail.size();
        if (pad % 2) data += '\r';
        data += repeat("\x1bM", static_cast<int>(pad / 2)) + c.tail;
        ASSERT_EQ(data.size(), c.size);
        write(dir_ / "BIG.ANS", data);
        ASSERT_EQ(run(kStart + "key Enter\nwait 100\ntext t.txt\nkey Esc\nkey Esc\n"), 0);
        auto t = text("t.txt");
        EXPECT_EQ(cells(t, 4, 0, static_cast<int>(c.row4.size())), c.row4);
        EXPECT_EQ(ascii(t.at(3)), std::string(80, ' '));
    }
}

TEST_F(Ormview, UnknownCodesAreReported) {
    write(dir_ / "BAD.ANS", "hello\x1b[6nworld");
    ASSERT_EQ(
        run(kStart + "key Enter\ntext t.txt\nattr a.txt\nkey Space\ntext back.txt\nkey Esc\n"), 0);
    auto t = text("t.txt");
    EXPECT_EQ(cells(t, 24, 0, 58), "The ANSI had unknown codes in it and cannot be translated.");
    EXPECT_EQ(attr_of(attrs("a.txt"), 24, 0, 3), "3F3F3F");
    auto back = text("back.txt");
    EXPECT_EQ(cells(back, 15, 36, 12), "     BAD.ANS");
    EXPECT_EQ(ascii(back[24]), std::string(80, ' '));
}

TEST_F(Ormview, AgsePicturesAreShownUntilAKey) {
    // A 2x2 LZSS picture in mode 13h, with free text and a palette entry.
    const std::string small =
        std::string("\xFFQ\x01\x00\x01\x00\x00 tiny picture \xFFS\x01\x00", 25) +
        std::string("\xFC\x00\x00", 3) + std::string("\xFFT\x01\x00\x01\x00\x02", 7) +
        std::string(9, '\0') + std::string("\xFF\xFF\x01\x00\x00\x01", 6);
    write(dir_ / "SMALL.AGS", small);
    ASSERT_EQ(run(kStart + "key Enter\nwait 100\ntext view.txt\nkey Space\nwait 100\n"
                           "text back.txt\nkey Esc\n"),
              0);
    EXPECT_EQ(testkit::ReadFile(root_ / "view.txt"), "graphics mode 13h\n");
    EXPECT_EQ(cells(text("back.txt"), 15, 36, 12), "   SMALL.AGS");

    // 640x480 without a VESA BIOS: the size it needs on the bottom row, a key, back to the title.
    write(dir_ / "SMALL.AGS", std::string("\xFFQ\x7F\x02\xDF\x01\x00", 7));
    ASSERT_EQ(run(kStart + "key Enter\nwait 100\ntext fail.txt\nkey Space\nwait 100\n"
                           "text back.txt\nkey Esc\n",
                  "PC_VESA=none"),
              0);
    EXPECT_EQ(cells(text("fail.txt"), 24, 0, 59),
              "This requires a VESA resolution of 640x480 to be displayed!");
    EXPECT_EQ(cells(text("back.txt"), 21, 15, 7), "F1 Help");
}

TEST_F(Ormview, TwoRunsGiveIdenticalBytes) {
    write(dir_ / "LONG.ANS", numbered(60));
    const std::string script = kStart +
                               "shot b.png\nkey Enter\nhold PgDn 4\nkey Up\ntext t.txt\n"
                               "attr a.txt\nshot v.png\nkey Esc\nkey F1\nkey Esc\nkey Esc\n";
    ASSERT_EQ(run(script), 0);
    const std::string t = testkit::ReadFile(root_ / "t.txt"),
                      a = testkit::ReadFile(root_ / "a.txt");
    const std::string b = testkit::ReadFile(root_ / "b.png"),
                      v = testkit::ReadFile(root_ / "v.png");
    ASSERT_EQ(run(script), 0);
    EXPECT_EQ(testkit::ReadFile(root_ / "t.txt"), t);
    EXPECT_EQ(testkit::ReadFile(root_ / "a.txt"), a);
    EXPECT_EQ(testkit::ReadFile(root_ / "b.png"), b);
    EXPECT_EQ(testkit::ReadFile(root_ / "v.png"), v);
    EXPECT_FALSE(b.empty());
}

}  // namespace
