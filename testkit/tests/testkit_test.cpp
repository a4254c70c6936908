// The kit's own promises: a program's run folder stays for a look when its test fails and goes
// when it passes; a program gets the environment and the terminal it is given.
#include "testkit/testkit.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

// Started by RunFolderIsKeptOnlyWhenItsTestFails in a process of its own.
TEST(KitChild, RunsAProgram) {
    // In an ordinary run the variable is unset and the test skips, so the deliberate failure below
    // counts only in the child process.
    const char* mode = getenv("TESTKIT_CHILD");
    if (!mode) GTEST_SKIP() << "run by Kit.RunFolderIsKeptOnlyWhenItsTestFails";
    const testkit::ExeRun r = testkit::RunExe("/bin/true", "wait 1\n");
    // The parent test cuts the path out of this line, so its wording and the parent's search
    // string must stay the same.
    std::printf("run folder: %s\n", r.dir.path().c_str());
    if (std::string(mode) == "fail") ADD_FAILURE() << "failing as asked";
}

// Runs this same test binary again, once per mode, because a folder's fate is settled only when
// its test has ended, and a failure wanted here must not fail this test.
TEST(Kit, RunFolderIsKeptOnlyWhenItsTestFails) {
    for (const std::string mode : {"pass", "fail"}) {
        SCOPED_TRACE(mode);
        testkit::ExeOptions o;
        o.args = {"--gtest_filter=KitChild.RunsAProgram"};
        const testkit::ExeRun child =
            testkit::RunExe(fs::read_symlink("/proc/self/exe"), "", {"TESTKIT_CHILD=" + mode}, o);
        const size_t at = child.out.find("run folder: ");
        ASSERT_NE(at, std::string::npos) << child.out << child.err;
        // 12 is the length of the search string. With the match at 5 and the newline at 23, the
        // path starts at 17 and is 23 - 17 = 6 characters long.
        const fs::path dir = child.out.substr(at + 12, child.out.find('\n', at) - (at + 12));
        if (mode == "pass") {
            EXPECT_EQ(child.status, 0);
            EXPECT_FALSE(fs::exists(dir));
        } else {
            EXPECT_EQ(child.status, 1);
            EXPECT_TRUE(fs::exists(dir / "run.script"));
            EXPECT_NE(child.err.find("kept for a look: " + dir.string()), std::string::npos)
                << child.err;
            // The child left this folder behind on purpose, so it is removed here once it has been
            // checked.
            fs::remove_all(dir);
        }
    }
}

TEST(Kit, ProgramsGetTheEnvironmentAndTerminalAskedFor) {
    setenv("TESTKIT_INHERITED", "yes", 1);
    // The output of env is compared whole, so a stray inherited variable fails the case too. In
    // the first one B=2 is removed by the later B, and A=3 replaces A=1.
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
    // The newline put in front lets the first variable be found like the others, as a newline, the
    // name and =, which also keeps a longer name that ends the same from matching.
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
    // stty prints rows before columns, and the terminal turns the newline into CR LF.
    EXPECT_EQ(on.out, "37 100\r\n");
    tty.terminal_cols = tty.terminal_rows = 0;
    EXPECT_NE(testkit::RunExe("/bin/stty", "", {}, tty).status, 0);
}

// A newline at the end adds no row, an empty line between others is kept as an empty row, and a
// last line without a newline still counts. Each UTF-8 sequence becomes one code point: E2 96 80
// is U+2580.
TEST(Kit, TextDumpsAsRowsOfCodePoints) {
    EXPECT_EQ(testkit::TextRows("A \xE2\x96\x80\n\xC3\xA4\n"),
              (std::vector<std::u32string>{U"A \u2580", U"\u00E4"}));
    EXPECT_EQ(testkit::TextRows("last row\n\nend"),
              (std::vector<std::u32string>{U"last row", U"", U"end"}));
}

namespace {

// Highest byte first, as PNG stores its numbers: 258 gives 00 00 01 02.
void Put32(std::string& s, uint32_t v) {
    for (int k = 3; k >= 0; --k) s += static_cast<char>(v >> (8 * k) & 0xFF);
}

// The length counts the data alone, while the CRC covers type and data. A chunk without data is
// therefore 4 + 4 + 4 = 12 bytes, which is what the case without IEND cuts off.
std::string Chunk(const std::string& type, const std::string& data) {
    std::string c;
    Put32(c, static_cast<uint32_t>(data.size()));
    const std::string body = type + data;
    c += body;
    Put32(c, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                         static_cast<uInt>(body.size()))));
    return c;
}

// A 2x1 grey PNG whose image data, text chunk and end chunk can be spoiled one at a time.
std::string TinyPng(const std::string& idat, const std::string& iend_crc = "") {
    std::string ihdr;
    Put32(ihdr, 2);
    Put32(ihdr, 1);
    // The length is given because the bytes contain NULs, at which a plain literal would end. The
    // first byte is the bit depth, 8, and the zero after it the colour type, grey.
    ihdr += std::string("\x08\x00\x00\x00\x00", 5);
    std::string png =
        "\x89PNG\r\n\x1a\n" + Chunk("IHDR", ihdr) + Chunk("tEXt", "k\0v") + Chunk("IDAT", idat);
    std::string end = Chunk("IEND", "");
    // The CRC of an empty chunk sits at offset 8, after four bytes of length and four of type.
    if (!iend_crc.empty()) end.replace(8, 4, iend_crc);
    return png + end;
}

std::string Deflated(const std::string& raw) {
    // compressBound gives room for the worst case; compress then sets n to the size really used,
    // and the string is cut to it.
    uLongf n = compressBound(static_cast<uLong>(raw.size()));
    std::string z(n, '\0');
    compress(reinterpret_cast<Bytef*>(z.data()), &n, reinterpret_cast<const Bytef*>(raw.data()),
             static_cast<uLong>(raw.size()));
    z.resize(n);
    return z;
}

}  // namespace

// Tolerant readers show files that strict ones refuse; the kit refuses them too.
TEST(Kit, ReadPngRefusesWhatStrictReadersRefuse) {
    // One row: filter type 0, then the grey pixels 10 and F0 hex. Keeping only two of these bytes
    // loses the second pixel.
    const std::string rows = std::string("\x00\x10\xf0", 3);
    std::string bad_adler = Deflated(rows);
    // The stream ends with its Adler-32 checksum, so this flips one checksum bit and leaves the
    // compressed pixels intact.
    bad_adler.back() = static_cast<char>(bad_adler.back() ^ 1);
    std::string bad_text = TinyPng(Deflated(rows));
    bad_text[8 + 25 + 8 + 3] ^= 1;  // the tEXt chunk's data under its CRC
    const struct {
        const char* what;
        std::string file;
        bool ok;
    } cases[] = {
        {"valid", TinyPng(Deflated(rows)), true},
        {"IEND CRC 0", TinyPng(Deflated(rows), std::string(4, '\0')), false},
        {"ancillary chunk CRC", bad_text, false},
        {"zlib checksum", TinyPng(bad_adler), false},
        {"image data cut short", TinyPng(Deflated(rows.substr(0, 2))), false},
        {"no IEND", TinyPng(Deflated(rows)).substr(0, TinyPng(Deflated(rows)).size() - 12), false},
    };
    testkit::Scratch dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path p = dir.path() / "t.png";
        std::FILE* f = std::fopen(p.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(c.file.data(), 1, c.file.size(), f);
        std::fclose(f);
        testkit::Image img;
        EXPECT_EQ(testkit::ReadPng(p, &img), c.ok);
        if (c.ok) {
            // The second pixel, grey F0, comes back with the same value in red, green and blue.
            EXPECT_EQ(img.at(1, 0), 0xF0F0F0u);
        }
    }
}
