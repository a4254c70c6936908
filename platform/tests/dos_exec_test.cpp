// The command interpreter: names reach exactly one program, DOS programs are told apart.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "dos/dos_state.h"
#include "testkit/temp_drive.h"

namespace fs = std::filesystem;
using testkit::TempDrive;

namespace {

// A script that leaves `marker` in the drive's root, with its arguments and directory.
void script(const TempDrive& d, const std::string& rel, const std::string& marker) {
    // Each run empties the marker first, then writes one argument per line and the working
    // directory last, so the file describes the latest run only. The marker's path comes from the
    // drive's root and holds wherever the script starts.
    d.file(rel,
           "#!/bin/sh\n: > '" + d.path(marker) +
               "'\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + d.path(marker) +
               "'; done\npwd >> '" + d.path(marker) + "'\n",
           0755);
}

}  // namespace

// Each script leaves its own marker, so the checks show which programs ran as well as what system
// returned.
TEST(DosExec, ShellSyntaxInANameRunsNothingElse) {
    TempDrive d;
    script(d, "a;b.exe", "ran_ab");
    script(d, "a", "ran_a");
    script(d, "b.exe", "ran_b");
    // If this name ever passed through a shell, the part in brackets would run and leave a file
    // called pwned.
    script(d, "x$(touch pwned).exe", "ran_x");

    // The name as DOS lists it runs exactly that file.
    EXPECT_EQ(pc::dos::system(*d.st, "AB~1.EXE"), 0);
    EXPECT_TRUE(fs::exists(d.path("ran_ab")));
    // The host name is no DOS name: nothing runs.
    EXPECT_EQ(pc::dos::system(*d.st, "a;b.exe"), -1);
    EXPECT_EQ(pc::dos::system(*d.st, "x$(touch pwned).exe"), -1);
    EXPECT_EQ(pc::dos::system(*d.st, "b.exe;a"), -1);
    EXPECT_FALSE(fs::exists(d.path("ran_a")));
    EXPECT_FALSE(fs::exists(d.path("ran_b")));
    EXPECT_FALSE(fs::exists(d.path("ran_x")));
    EXPECT_FALSE(fs::exists(d.path("pwned")));
}

TEST(DosExec, ArgumentsExtensionsDirectoryAndStatus) {
    TempDrive d;
    script(d, "args.exe", "out");
    fs::create_directory(d.path("sub"));
    d.file("sub/fail.com", "#!/bin/sh\nexit 3\n", 0755);

    // ARGS finds args.exe without its extension. Arguments are split at spaces only: quotes, the
    // semicolon and $HOME arrive as typed.
    EXPECT_EQ(pc::dos::system(*d.st, "ARGS one 'two' ;three $HOME"), 0);
    // The script's pwd is compared with the canonical path, since the temporary folder may itself
    // be reached through a link.
    EXPECT_EQ(d.read("out"), "one\n'two'\n;three\n$HOME\n" + fs::canonical(d.root).string() + "\n");

    ASSERT_EQ(pc::dos::chdir(*d.st, "SUB"), 0);
    EXPECT_EQ(pc::dos::system(*d.st, "..\\args.exe"), 0);
    // The DOS current directory becomes the program's working directory, and with no arguments it
    // is the only line.
    EXPECT_EQ(d.read("out"), fs::canonical(d.path("sub")).string() + "\n");
    // The program's own exit status is passed back, while -1 stands for a command that was not
    // started.
    EXPECT_EQ(pc::dos::system(*d.st, "FAIL"), 3);
    EXPECT_EQ(pc::dos::system(*d.st, "NOSUCH.EXE"), -1);
    EXPECT_EQ(pc::dos::system(*d.st, ""), -1);
}

TEST(DosExec, DosProgramsGetTheirOwnCodeOrTheEmulator) {
    TempDrive d;
    // The length is given because the data holds zero bytes; without it the string would end at
    // the first one.
    d.file("dosprog.exe", std::string("MZ\x90\0\3\0\0\0", 8));
    d.file("tiny.com", "\xB4\x4C\xCD\x21");
    d.file("native.com", "#!/bin/sh\nexit 0\n", 0755);
    script(d, "emu", "emu_ran");

    EXPECT_EQ(pc::dos::system(*d.st, "DOSPROG.EXE"), pc::kDosProgramNotRunnable);
    EXPECT_EQ(pc::dos::system(*d.st, "TINY"), pc::kDosProgramNotRunnable);
    // This has the same extension as TINY but runs on the host, so the contents decide and not the
    // name.
    EXPECT_EQ(pc::dos::system(*d.st, "NATIVE.COM"), 0);

    // The first element is the program to start; the others come before the host path of the DOS
    // program, as the marker shows.
    d.st->commands.dosemu = {d.path("emu"), "-q"};
    EXPECT_EQ(pc::dos::system(*d.st, "DOSPROG.EXE"), 0);
    EXPECT_EQ(d.read("emu_ran"), "-q\n" + fs::canonical(d.path("dosprog.exe")).string() + "\n" +
                                     fs::canonical(d.root).string() + "\n");
}

TEST(DosExec, EnvironmentComesFromTheMachineAndComspecDefaultsToTheDosName) {
    TempDrive d;
    EXPECT_STREQ(pc::dos::env_value(*d.st, "COMSPEC"), "C:\\COMMAND.COM");
    // PC_TEST is a prefix of PC_TEST_VALUE, so names must match in full up to the first "=";
    // everything after it is the value, including a further "=".
    d.st->commands.environment = {"PC_TEST=abc", "PC_TEST_VALUE=x=y", "COMSPEC=C:\\SHELL.EXE"};
    EXPECT_STREQ(pc::dos::env_value(*d.st, "PC_TEST_VALUE"), "x=y");
    EXPECT_STREQ(pc::dos::env_value(*d.st, "PC_TEST"), "abc");
    EXPECT_STREQ(pc::dos::env_value(*d.st, "COMSPEC"), "C:\\SHELL.EXE");
    EXPECT_EQ(pc::dos::env_value(*d.st, "PC_TES"), nullptr);
    EXPECT_EQ(pc::dos::env_value(*d.st, "PC_TEST_VALUE=x"), nullptr);
}
