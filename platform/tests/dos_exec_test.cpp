// The command interpreter: names reach exactly one program, DOS programs are told apart.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "dos/dos_state.h"
#include "testkit/temp_drive.h"

namespace fs = std::filesystem;
using testkit::TempDrive;

namespace {

std::string digest_of(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::string digest = fd >= 0 ? pc::dos::file_digest(fd) : "";
    if (fd >= 0) ::close(fd);
    return digest;
}

// A host program the drive may run: listed as one of the pack's, with the file as its own copy.
void listed(const TempDrive& d, const std::string& rel, const std::string& content) {
    d.file(rel, content, 0755);
    d.st->commands.pack_programs.emplace_back(digest_of(d.path(rel)), d.path(rel));
}

// A listed script that leaves `marker` in the drive's root, with its arguments and directory.
void script(const TempDrive& d, const std::string& rel, const std::string& marker) {
    listed(d, rel,
           "#!/bin/sh\n: > '" + d.path(marker) +
               "'\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + d.path(marker) +
               "'; done\npwd >> '" + d.path(marker) + "'\n");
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
    listed(d, "sub/fail.com", "#!/bin/sh\nexit 3\n");

    EXPECT_EQ(pc::dos::system(*d.st, "ARGS one 'two' ;three $HOME"), 0);
    EXPECT_EQ(d.read("out"), "one\n'two'\n;three\n$HOME\n" + fs::canonical(d.root).string() + "\n");

    ASSERT_EQ(pc::dos::chdir(*d.st, "SUB"), 0);
    EXPECT_EQ(pc::dos::system(*d.st, "..\\args.exe"), 0);
    EXPECT_EQ(d.read("out"), fs::canonical(d.path("sub")).string() + "\n");
    EXPECT_EQ(pc::dos::system(*d.st, "FAIL"), 3);
    EXPECT_EQ(pc::dos::system(*d.st, "NOSUCH.EXE"), -1);
    EXPECT_EQ(pc::dos::system(*d.st, ""), -1);
}

TEST(DosExec, DosProgramsGetTheirOwnCodeOrTheEmulator) {
    TempDrive d;
    d.file("dosprog.exe", std::string("MZ\x90\0\3\0\0\0", 8));
    d.file("tiny.com", "\xB4\x4C\xCD\x21");
    listed(d, "native.com", "#!/bin/sh\nexit 0\n");
    script(d, "emu", "emu_ran");

    EXPECT_EQ(pc::dos::system(*d.st, "DOSPROG.EXE"), pc::kDosProgramNotRunnable);
    EXPECT_EQ(pc::dos::system(*d.st, "TINY"), pc::kDosProgramNotRunnable);
    EXPECT_EQ(pc::dos::system(*d.st, "NATIVE.COM"), 0);

    // A DOS emulator named in PC_DOSEMU is taken over DOSBox.
    d.st->commands.dosemu = {d.path("emu"), "-q"};
    d.st->commands.dosbox = "/usr/bin/dosbox";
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

// Only the pack's own programs run as host programs, told by their content: a copy under any
// name runs (as the pack's copy), a changed one and every other host executable does not, and a
// DOS program still goes to the emulator. The list is read from beside the running program.
TEST(DosExec, HostProgramsRunOnlyWhenThePackListsThem) {
    TempDrive d;
    d.file("abc", "abc");
    EXPECT_EQ(digest_of(d.path("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    testkit::Scratch pack{"pack"};
    // The pack's program: a script that notes where it runs and how it was called.
    const std::string body = "#!/bin/sh\necho \"$0 $*\" > '" + d.path("ran") + "'\n";
    const fs::path own = pack.write("TOOL.EXE", body);
    fs::permissions(own, fs::perms::owner_all);
    std::ofstream(pack.path() / ".programs.sha256") << digest_of(own.string()) << "  TOOL.EXE\n"
                                                    << "not a digest  OTHER.EXE\n"
                                                    << std::string(64, 'a') << "  /bin/sh\n";
    d.dos((pack.path() / "ORMVIEW.EXE").string());
    ASSERT_EQ(d.st->commands.pack_programs.size(), 1u);

    std::string changed = body;
    changed.back() = ' ';
    std::string elf;
    {
        std::ifstream f("/bin/true", std::ios::binary);
        elf.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    ASSERT_EQ(elf.compare(0, 4,
                          "\x7F"
                          "ELF"),
              0);
    struct Case {
        const char* name;
        std::string content;
        int status;
        bool runs;
    } cases[] = {
        {"SCRIPT.EXE", "#!/bin/sh\necho x > '" + d.path("ran") + "'\n", pc::kNotAPackProgram,
         false},
        {"README.EXE", elf, pc::kNotAPackProgram, false},
        {"TOOL.EXE", changed, pc::kNotAPackProgram, false},
        {"INTRO.COM", body, 0, true},
        {"TINY.COM", "\xB4\x4C\xCD\x21", pc::kDosProgramNotRunnable, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(d.path("ran"));
        d.file(c.name, c.content, 0755);
        EXPECT_EQ(pc::dos::system(*d.st, (std::string(c.name) + " arg").c_str()), c.status);
        EXPECT_EQ(fs::exists(d.path("ran")), c.runs);
        // What runs is the pack's copy, never the file of the drive.
        if (c.runs) {
            EXPECT_EQ(d.read("ran"), own.string() + " arg\n");
        }
    }
}

// DOSBox runs a DOS program with C: at the drive's folder (a blank in its path), in the program's
// own folder, with the program's arguments; unwatched, within a time limit; a line end in an
// argument would be a second command to DOSBox's shell, so such a line runs nothing.
TEST(DosExec, DosboxRunsDosProgramsInTheirFolderWithTheirArguments) {
    if (::access("/usr/bin/dosbox", X_OK) != 0) GTEST_SKIP() << "dosbox is not installed";
    TempDrive d;
    fs::create_directories(d.path("my drive/GAMES"));
    fs::copy_file(DOS_PROGRAMS "/WRITE.COM", d.path("my drive/GAMES/WRITE.COM"));
    pc::DosConfig cfg;
    cfg.root = d.path("my drive");
    cfg.commands.dosbox = "/usr/bin/dosbox";
    auto st = pc::dos_create(cfg);

    EXPECT_EQ(pc::dos::system(*st, "GAMES\\WRITE one /two"), 0);
    EXPECT_EQ(d.read("my drive/GAMES/OUT.TXT"), " one /two\r\n");
    EXPECT_FALSE(fs::exists(d.path("my drive/OUT.TXT")));

    // With nobody watching no key reaches it: one that waits for a key is ended.
    fs::copy_file(DOS_PROGRAMS "/KEYECHO.COM", d.path("my drive/GAMES/KEYECHO.COM"));
    st->commands.unwatched_limit_s = 2;
    EXPECT_EQ(pc::dos::system(*st, "GAMES\\KEYECHO"), 128 + SIGKILL);
    EXPECT_FALSE(fs::exists(d.path("my drive/GAMES/KEY.TXT")));

    fs::remove(d.path("my drive/GAMES/OUT.TXT"));
    EXPECT_EQ(pc::dos::system(*st, "GAMES\\WRITE.COM one\nGAMES\\WRITE two"), -1);
    EXPECT_FALSE(fs::exists(d.path("my drive/GAMES/OUT.TXT")));
}
