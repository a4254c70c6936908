// The options every command answers before the machine starts.
#include "machine/command_line.h"

#include <gtest/gtest.h>
#include <pc/romfont.h>

#include <string>
#include <vector>

namespace {

struct Result {
    std::vector<std::string> words;  // what argv points into
    pc::CommandLine cl;
    std::string out, err;
};

Result parse(const std::vector<std::string>& words) {
    static const PcProgram kProg{"ORMVIEW", 64, "ormview", "[MASK]", "A viewer."};
    Result r;
    r.words = words;
    std::vector<char*> argv{const_cast<char*>("ORMVIEW.EXE")};
    for (std::string& w : r.words) argv.push_back(w.data());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    r.cl = pc::parse_command_line(static_cast<int>(argv.size()), argv.data(), kProg);
    r.out = testing::internal::GetCapturedStdout();
    r.err = testing::internal::GetCapturedStderr();
    return r;
}

std::vector<std::string> program_args(const Result& r) {
    std::vector<std::string> a;
    EXPECT_FALSE(r.cl.args.empty());
    EXPECT_EQ(r.cl.args.back(), nullptr);
    for (size_t i = 1; i + 1 < r.cl.args.size(); ++i) a.emplace_back(r.cl.args[i]);
    return a;
}

TEST(CommandLine, HelpAndVersionAnswerAndEnd) {
    for (const char* opt : {"--help", "-h"}) {
        Result r = parse({"*.ANS", opt});
        EXPECT_FALSE(r.cl.run) << opt;
        EXPECT_EQ(r.cl.status, 0);
        EXPECT_EQ(r.out.rfind("Usage: ormview [MASK]\nA viewer.\n", 0), 0u) << r.out;
        EXPECT_NE(r.out.find("PC_DISPLAY"), std::string::npos);
        EXPECT_NE(r.out.find("man ormview"), std::string::npos);
        EXPECT_EQ(r.err, "");
    }
    Result v = parse({"--version"});
    EXPECT_FALSE(v.cl.run);
    EXPECT_EQ(v.cl.status, 0);
    EXPECT_EQ(v.out,
              pc::version_line({"ORMVIEW", 64, "ormview"}) + "\n" + pc::kRomFontCredit + "\n");
    EXPECT_NE(v.out.find("CC BY-SA 4.0"), std::string::npos) << v.out;
    EXPECT_EQ(v.out.rfind("ormview 1.", 0), 0u) << v.out;
}

TEST(CommandLine, UnknownOptionIsOneLineAndStatus2) {
    for (const char* opt : {"--bogus", "-x", "--helpme"}) {
        Result r = parse({opt});
        EXPECT_FALSE(r.cl.run);
        EXPECT_EQ(r.cl.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, std::string("ormview: unknown option ") + opt + " (see ormview --help)\n");
    }
}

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

}  // namespace
