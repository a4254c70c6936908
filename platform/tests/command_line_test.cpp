// The options every command answers before the machine starts.
#include "machine/command_line.h"

#include <gtest/gtest.h>
#include <pc/romfont.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The argument strings travel with the parse result because cl.args holds char pointers that are
// read after parse has returned. Returning the struct moves the vector's buffer or builds it in
// place, so pointers into the strings stay good; a copy of a Result would still point into the
// first one's words.
struct Result {
    std::vector<std::string> words;  // what argv points into
    pc::CommandLine cl;
    std::string out, err;
};

// Runs the parser on a command line made of argv0 and the words, keeping what it prints on each
// stream. The argv built here has no closing null, so argc alone marks its end. Both captures must
// be fetched before the next call, as googletest allows one capture per stream at a time.
Result parse(const std::vector<std::string>& words, const char* argv0 = "ormview") {
    static const PcProgram kProg{"ORMVIEW", 64, "ormview", "[MASK]", "A viewer.", 0, "MASK [FILE]"};
    Result r;
    r.words = words;
    std::vector<char*> argv{const_cast<char*>(argv0)};
    for (std::string& w : r.words) argv.push_back(w.data());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    r.cl = pc::parse_command_line(static_cast<int>(argv.size()), argv.data(), kProg);
    r.out = testing::internal::GetCapturedStdout();
    r.err = testing::internal::GetCapturedStderr();
    return r;
}

// Drops the program name at the front and the null at the back: {"ormview", "*.ANS", nullptr} has
// size 3, so only index 1 is copied.
std::vector<std::string> program_args(const Result& r) {
    std::vector<std::string> a;
    EXPECT_FALSE(r.cl.args.empty());
    EXPECT_EQ(r.cl.args.back(), nullptr);
    for (size_t i = 1; i + 1 < r.cl.args.size(); ++i) a.emplace_back(r.cl.args[i]);
    return a;
}

TEST(CommandLine, HelpAndVersionAnswerAndEnd) {
    // The option comes after a mask here, so help has to win wherever it stands among the
    // arguments.
    for (const char* opt : {"--help", "-h"}) {
        Result r = parse({"*.ANS", opt});
        EXPECT_FALSE(r.cl.run) << opt;
        EXPECT_EQ(r.cl.status, 0);
        // rfind with position 0 can match only at the start, which makes this a prefix test.
        EXPECT_EQ(r.out.rfind("Usage: ormview [MASK]\nA viewer.\n", 0), 0u) << r.out;
        EXPECT_NE(r.out.find("PC_DISPLAY"), std::string::npos);
        EXPECT_NE(r.out.find("man ormview"), std::string::npos);
        EXPECT_EQ(r.err, "");
    }
    // Started by its own file name, the executable tells its own arguments.
    Result exe = parse({"--help"}, "/usr/lib/ormen/ORMVIEW.EXE");
    // The folder is cut from argv[0], and the usage line takes "MASK [FILE]" from the program
    // record instead of the command's "[MASK]".
    EXPECT_EQ(exe.out.rfind("Usage: ORMVIEW.EXE MASK [FILE]\n", 0), 0u) << exe.out;
    EXPECT_NE(exe.out.find("PC_DRIVE"), std::string::npos);
    Result v = parse({"--version"});
    EXPECT_FALSE(v.cl.run);
    EXPECT_EQ(v.cl.status, 0);
    EXPECT_EQ(v.out,
              pc::version_line({"ORMVIEW", 64, "ormview"}) + "\n" + pc::kRomFontCredit + "\n");
    // The comparison above builds its expected text from the program's own constants and would
    // follow any change in them; these two checks pin literal wording.
    EXPECT_NE(v.out.find("CC BY-SA 4.0"), std::string::npos) << v.out;
    EXPECT_EQ(v.out.rfind("ormview 1.", 0), 0u) << v.out;
}

TEST(CommandLine, UnknownOptionIsOneLineAndStatus2) {
    // "--helpme" makes sure that a longer word beginning with a known option is not taken for it.
    for (const char* opt : {"--bogus", "-x", "--helpme"}) {
        Result r = parse({opt});
        EXPECT_FALSE(r.cl.run);
        EXPECT_EQ(r.cl.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, std::string("ormview: unknown option ") + opt + " (see ormview --help)\n");
    }
}

// A lone "-" is an ordinary argument. "--" ends the options and is itself dropped, so the "--help"
// after it reaches the program as plain text.
TEST(CommandLine, ProgramArgumentsGoOn) {
    struct Case {
        std::vector<std::string> in, out;
    } cases[] = {
        {{}, {}},
        {{"*.ANS"}, {"*.ANS"}},
        {{"*.*", "NIGHT.ANS"}, {"*.*", "NIGHT.ANS"}},
        {{"-"}, {"-"}},
        {{"--", "--help", "-x"}, {"--help", "-x"}},
    };
    for (const Case& c : cases) {
        Result r = parse(c.in);
        EXPECT_TRUE(r.cl.run);
        EXPECT_EQ(program_args(r), c.out);
        EXPECT_EQ(r.out + r.err, "");
    }
}

// A folder of names DOS cannot hold, as a user's folder has them.
class HostPaths : public testing::Test {
  protected:
    void SetUp() override {
        // The test's name is part of the path, so the tests of this fixture don't share a folder.
        // Leftovers of an earlier run are removed first, and sub must exist before x.ans can be
        // written into it.
        dir_ = testing::TempDir() + "host_paths_" +
               testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_ + "/sub");
        for (const char* n : {"a very long name.ans", "caf\xc3\xa9.ans", "Mixed Case.Ans",
                              "dots.in.name.ans", "EYE.ANS", "ORMEN.MOD", "sub/x.ans"})
            std::ofstream(dir_ + "/" + n) << "art";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    struct Taken {
        pc::CommandLine cl;
        std::vector<std::string> args;
        std::string err;
    };
    // A leading "D/" stands for the fixture's folder: "D/EYE.ANS" becomes dir_ + "/EYE.ANS". The
    // words are rewritten before their data pointers are taken, since assigning to a string can
    // move its buffer. They die on return, so tests should read the copied args rather than
    // cl.args.
    Taken take(std::vector<std::string> words) {
        static const PcProgram kViewer{"ORMVIEW", 64, "ormview", "", "", 0, "", true};
        for (std::string& w : words)
            if (w.rfind("D/", 0) == 0) w = dir_ + w.substr(1);
        std::vector<char*> argv{const_cast<char*>("ormview")};
        for (std::string& w : words) argv.push_back(w.data());
        Taken t;
        t.cl = pc::parse_command_line(static_cast<int>(argv.size()), argv.data(), kViewer);
        // Capturing starts after the parse, so err holds only what take_host_paths prints.
        testing::internal::CaptureStderr();
        pc::take_host_paths(&t.cl, kViewer);
        t.err = testing::internal::GetCapturedStderr();
        // On a refused command args stays empty.
        if (t.cl.run)
            for (size_t i = 1; i + 1 < t.cl.args.size(); ++i) t.args.emplace_back(t.cl.args[i]);
        return t;
    }
    std::string dir_;
};

TEST_F(HostPaths, FilesOpenUnderTheirDosNamesWithAMaskOfExactlyThoseGiven) {
    struct Case {
        std::vector<std::string> in, out;
        const char* err;  // a part of what stderr says ("" nothing)
    } cases[] = {
        {{"D/a very long name.ans"}, {"*.*", "AVERYL~1.ANS"}, ""},
        {{"D/caf\xc3\xa9.ans"}, {"*.*", "CAF~1.ANS"}, ""},
        {{"D/Mixed Case.Ans"}, {"*.*", "MIXEDC~1.ANS"}, ""},
        {{"D/dots.in.name.ans"}, {"*.*", "DOTSIN~1.ANS"}, ""},
        {{"D/EYE.ANS", "*.A*"}, {"*.A*", "EYE.ANS"}, ""},
        // Every picture: the mask lists those and nothing else.
        {{"D/EYE.ANS", "D/caf\xc3\xa9.ans", "D/Mixed Case.Ans", "D/dots.in.name.ans",
          "D/a very long name.ans"},
         {"*.ANS", "EYE.ANS"},
         ""},
        {{"D/dots.in.name.ans", "D/a very long name.ans", "D/Mixed Case.Ans"},
         {"??????~1.ANS", "DOTSIN~1.ANS"},
         ""},
        // No mask holds just these two: the folder, and a line saying so.
        {{"D/EYE.ANS", "D/ORMEN.MOD"}, {"*.*", "EYE.ANS"}, "others are listed"},
        {{"D/EYE.ANS", "D/sub/x.ans"}, {"*.*", "EYE.ANS"}, "x.ans is not in the folder"},
        // A folder, with or without a mask.
        {{"D/"}, {}, ""},
        {{"D/sub", "*.ANS"}, {"*.ANS"}, ""},
    };
    for (const Case& c : cases) {
        Taken t = take(c.in);
        // Stops the test at a refused command, whose args and drive would mean nothing; TearDown
        // still runs.
        ASSERT_TRUE(t.cl.run) << c.in[0] << ": " << t.err;
        EXPECT_EQ(t.args, c.out) << c.in[0];
        // Files from two folders leave the drive at the first file's folder, so only the case that
        // starts with "D/sub" expects sub.
        const std::string folder = c.in[0] == "D/sub" ? "/sub" : "";
        // canonical resolves symbolic links and surplus slashes, so the expected path holds even
        // where the temporary folder is reached through a link.
        EXPECT_EQ(t.cl.drive, std::filesystem::canonical(dir_ + folder).string()) << c.in[0];
        if (*c.err)
            EXPECT_NE(t.err.find(c.err), std::string::npos) << c.in[0] << ": " << t.err;
        else
            EXPECT_EQ(t.err, "") << c.in[0];
    }
}

TEST_F(HostPaths, DosArgumentsStayAndBadPathsEndTheCommand) {
    // Masks and DOS names (even of files that exist here) are the DOS program's own.
    const std::filesystem::path was = std::filesystem::current_path();
    // Working inside the folder makes "EYE.ANS" name a real host file, which shows that a valid
    // DOS name is passed on untouched and sets no drive even then.
    std::filesystem::current_path(dir_);
    for (std::vector<std::string> dos :
         {std::vector<std::string>{"*.ANS"}, {"EYE.ANS"}, {"*.*", "EYE.ANS"}}) {
        Taken t = take(dos);
        EXPECT_TRUE(t.cl.run);
        EXPECT_EQ(t.args, dos);
        EXPECT_EQ(t.cl.drive, "");
    }
    // A name DOS cannot hold, without a slash, is a host file all the same.
    EXPECT_EQ(take({"Mixed Case.Ans"}).args, (std::vector<std::string>{"*.*", "MIXEDC~1.ANS"}));
    // Leaves the folder before TearDown deletes it, and gives later tests the working directory
    // they started with.
    std::filesystem::current_path(was);
    // Each case breaks one rule: the path must exist, folders and files don't mix, a second mask
    // is refused by name, and a device such as /dev/null is neither file nor folder.
    struct Bad {
        std::vector<std::string> in;
        const char* err;
    } bad[] = {
        {{"D/nothing.ans"}, "nothing.ans: no such file or folder"},
        {{"D/sub", "D/EYE.ANS"}, "a folder, or files; not both"},
        {{"D/EYE.ANS", "*.ANS", "*.MOD"}, "*.MOD: one MASK at most"},
        {{"/dev/null"}, "/dev/null: not a file or folder"},
    };
    for (const Bad& b : bad) {
        Taken t = take(b.in);
        EXPECT_FALSE(t.cl.run) << b.err;
        EXPECT_EQ(t.cl.status, 2);
        EXPECT_NE(t.err.find(b.err), std::string::npos) << t.err;
        // One newline means the refusal is a single line, with no usage text or second message
        // after it.
        EXPECT_EQ(std::count(t.err.begin(), t.err.end(), '\n'), 1) << t.err;
    }
}

}  // namespace
