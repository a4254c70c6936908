// The machine's settings: every bad value ends the run before the program starts, with one line
// naming the variable, the value and what it allows, and status 2.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "machine/config.h"
#include "testkit/testkit.h"

namespace {

// Runs the platform's demo program in `dir` with exactly the environment `env` (of two values
// of a name, the later).
testkit::ExeRun run_demo(const testkit::Scratch& dir, std::vector<std::string> env) {
    // `env` is a copy, so the caller's list stays as it was, and the entry goes last to win over
    // an earlier ASAN_OPTIONS. With AddressSanitizer, a leak report at exit would add text to
    // standard error and change the status, and the tests compare both.
    env.push_back("ASAN_OPTIONS=detect_leaks=0");
    testkit::ExeOptions o;
    // Relative names in the settings, such as bad.pcs, fifo or the drive ".", are found from this
    // folder.
    o.cwd = dir.path();
    o.clean_env = true;
    return testkit::RunExe(PCDEMO_EXE, "", env, o);
}

}  // namespace

// Fills one scratch folder with the files the bad values point at, runs the demo once for each row
// of the table, and compares the status and both output streams in full. A last run with good
// values shows that it is the values that are refused, not the way the demo is started.
TEST(Settings, EveryBadValueEndsTheRunBeforeTheProgramStarts) {
    testkit::Scratch s;
    s.write("bad.pcs", "key Esc\nwait soon\n");
    s.write("plain.txt", "x");
    // Nothing ever writes to this FIFO, so a plain blocking open for reading would hang. The
    // program has to look at the file's type first.
    ASSERT_EQ(::mkfifo((s / "fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(s / "sub");
    // 16 << 20 is 16777216, so the file is one byte over 16 MiB, the smallest size refused.
    // resize_file extends it with zero bytes, which saves writing them here.
    std::filesystem::resize_file(s.write("big.pcs", "key Esc\n"), (16u << 20) + 1);
    struct Case {
        std::string setting;
        std::string line;  // what the program writes to standard error
    };
    // Shared by PC_SCRIPT and PC_CHILD_SCRIPT, which report the same fault in the same words. The
    // limit is 24 * 60 * 60 * 1000 ms.
    const std::string bad_script = "script line 2: wait needs milliseconds, 0 to 86400000 (a day)";
    // Each line repeats the setting, then a colon and the reason, so "PC_AUDIO=wav:" is followed
    // by two colons, its own and the separator. The loop adds the program's name in front and the
    // newline.
    const Case cases[] = {
        {"PC_DISPLAY=tv", "PC_DISPLAY=tv: expected headless, window or terminal"},
        {"PC_TERM_GRAPHICS=ascii",
         "PC_TERM_GRAPHICS=ascii: expected kitty, sixel, octants, sextants or blocks"},
        {"PC_SCRIPT=nosuch.pcs", "PC_SCRIPT=nosuch.pcs: cannot read the script nosuch.pcs"},
        {"PC_SCRIPT=bad.pcs", "PC_SCRIPT=bad.pcs: " + bad_script},
        {"PC_CHILD_SCRIPT=bad.pcs", "PC_CHILD_SCRIPT=bad.pcs: " + bad_script},
        {"PC_VESA=memory=3G",
         "PC_VESA=memory=3G: bad memory size \"3G\" (64K to 16M, e.g. 512K, 1M)"},
        {"PC_CONVMEM=641", "PC_CONVMEM=641: expected KiB between 1 and 640"},
        {"PC_CONVMEM=64k", "PC_CONVMEM=64k: expected KiB between 1 and 640"},
        {"PC_DRIVE=/nonexistent/c",
         "PC_DRIVE=/nonexistent/c: expected a directory or an archive file, and there is none"},
        {"PC_DRIVE=plain.txt",
         "PC_DRIVE=plain.txt: expected a directory or an archive file "
         "(no archive format that can be read)"},
        {"PC_AUDIO=soundblaster", "PC_AUDIO=soundblaster: expected none, host or wav:PATH"},
        {"PC_AUDIO=wav:", "PC_AUDIO=wav:: expected none, host or wav:PATH"},
        {"PC_EMS=yes", "PC_EMS=yes: expected 0 (no expanded memory) or 1"},
        {"PC_CPU=Z80",
         "PC_CPU=Z80: expected 8086, 286, 386, 486sx or 486, optionally with +8087, +287, +387 or "
         "+487"},
        {"PC_CPU=386+",
         "PC_CPU=386+: expected 8086, 286, 386, 486sx or 486, optionally with "
         "+8087, +287, +387 or +487"},
        {"PC_DOSEMU=nosuch-emulator -q",
         "PC_DOSEMU=nosuch-emulator -q: expected a DOS emulator command, and there is no program "
         "nosuch-emulator"},
        // Scripts are regular files of at most 16 MiB, read once: nothing endless is read and
        // nothing waited on.
        {"PC_SCRIPT=/dev/zero",
         "PC_SCRIPT=/dev/zero: the script /dev/zero is a device, not a "
         "regular file"},
        {"PC_SCRIPT=fifo", "PC_SCRIPT=fifo: the script fifo is a FIFO, not a regular file"},
        {"PC_SCRIPT=sub", "PC_SCRIPT=sub: the script sub is a folder, not a regular file"},
        {"PC_SCRIPT=big.pcs", "PC_SCRIPT=big.pcs: the script big.pcs is larger than 16 MiB"},
        {"PC_CHILD_SCRIPT=/dev/zero",
         "PC_CHILD_SCRIPT=/dev/zero: the script /dev/zero is a "
         "device, not a regular file"},
        {"PC_CHILD_SCRIPT=fifo", "PC_CHILD_SCRIPT=fifo: the script " + s.path().string() +
                                     "/fifo is a FIFO, not a "
                                     "regular file"},
        // A WAV file's place is checked before the program runs.
        {"PC_AUDIO=wav:nosuch/o.wav",
         "PC_AUDIO=wav:nosuch/o.wav: the folder nosuch does not "
         "exist"},
        {"PC_AUDIO=wav:fifo", "PC_AUDIO=wav:fifo: a FIFO, not a file to write the sound to"},
        {"PC_AUDIO=wav:/dev/full",
         "PC_AUDIO=wav:/dev/full: a device, not a file to write the "
         "sound to"},
        {"PC_AUDIO=wav:sub", "PC_AUDIO=wav:sub: a folder, not a file to write the sound to"},
        {"COMSPEC=C:\\A|B.EXE",
         "COMSPEC=C:\\A|B.EXE: expected the DOS path of the command interpreter (no * ? < > | \")"},
    };
    for (const Case& c : cases) {
        // The setting under test goes last so that PC_DISPLAY=tv replaces the headless default.
        // The other rows keep that default and need no display.
        testkit::ExeRun r = run_demo(s, {"PATH=/usr/bin:/bin", "PC_DISPLAY=headless", c.setting});
        EXPECT_EQ(r.status, 2) << c.setting;
        // Equality, not a search, so a second line or a stray warning fails too. For PC_EMS=yes
        // the whole of standard error is "PCDEMO: PC_EMS=yes: expected 0 (no expanded memory) or
        // 1" and a newline.
        EXPECT_EQ(r.err, "PCDEMO: " + c.line + "\n") << c.setting;
        EXPECT_EQ(r.out, "") << c.setting;  // the program never ran: no screen is printed
    }

    // The same settings with good values: the program starts (and, headless with no input,
    // ends when it waits for a key).
    s.write("good.pcs", "key Esc\n");
    // 640 is the top of the range that 641 overstepped above, and PC_DOSEMU needs PATH here
    // because its first word, sh, is looked up as a program.
    testkit::ExeRun good =
        run_demo(s, {"PATH=/usr/bin:/bin", "PC_DISPLAY=headless", "PC_SCRIPT=good.pcs",
                     "PC_CHILD_SCRIPT=good.pcs", "PC_VESA=memory=1M", "PC_CONVMEM=640",
                     "PC_DRIVE=.", "PC_AUDIO=none", "PC_EMS=0", "PC_CPU=386+387", "PC_DOSEMU=sh -c",
                     "COMSPEC=C:\\COMMAND.COM"});
    // Only status 2 is ruled out, since that is the one that means a refused setting.
    EXPECT_NE(good.status, 2) << good.err;
    EXPECT_EQ(good.err.find("PC_"), std::string::npos) << good.err;
}

// Calls the parser directly in the test's process, first with a value for most settings and then
// with empty ones, and checks the fields it fills.
TEST(Settings, ReadIntoTheConfiguration) {
    testkit::Scratch s;
    const std::string dir = s.path().string(), child = s.write("child.pcs", "key Enter\n").string();
    // The settings built from paths are kept in named strings because `env` holds only their
    // c_str() pointers, which must stay valid through the call below.
    std::string drive = "PC_DRIVE=" + dir;
    std::string child_setting = "PC_CHILD_SCRIPT=" + child, wav = "PC_AUDIO=wav:" + dir + "/o.wav";
    const char* env[] = {"PC_DISPLAY=headless",
                         "PC_CONVMEM=100",
                         drive.c_str(),
                         wav.c_str(),
                         "PC_EMS=0",
                         "PC_CPU=486SX",
                         child_setting.c_str(),
                         "PC_DOSEMU=sh  -c  x",
                         "DISPLAY=:0",
                         nullptr};
    pc::MachineConfig cfg;
    std::string err;
    ASSERT_TRUE(pc::MachineConfig::from_environment(env, &cfg, &err)) << err;
    EXPECT_EQ(cfg.display, "headless");
    EXPECT_EQ(cfg.convmem_kib, 100u);
    EXPECT_EQ(cfg.drive, dir);
    EXPECT_EQ(cfg.audio.kind, pc::AudioSetting::Kind::Wav);
    // o.wav has not been created; an existing folder is enough for the setting to be accepted.
    EXPECT_EQ(cfg.audio.wav_path, dir + "/o.wav");
    EXPECT_FALSE(cfg.ems);
    EXPECT_FALSE(cfg.cpu.host);
    // "486SX" is accepted in capitals although the message spells it 486sx. It gives generation 4
    // and, as the SX has no coprocessor, fpu 0.
    EXPECT_EQ(cfg.cpu.gen, 4);
    EXPECT_EQ(cfg.cpu.fpu, 0);
    EXPECT_EQ(cfg.child_script, child);
    // Two spaces in a row separate words just as one does, so no empty word appears between "sh",
    // "-c" and "x".
    EXPECT_EQ(cfg.dosemu, (std::vector<std::string>{"sh", "-c", "x"}));
    EXPECT_EQ(cfg.dosbox, "") << "PC_DOSEMU is taken over DOSBox";
    EXPECT_FALSE(cfg.comspec);
    EXPECT_TRUE(cfg.display_present);
    // All nine entries are kept, DISPLAY among them; the closing null pointer is not counted.
    EXPECT_EQ(cfg.environment.size(), 9u);
    // The original text stays readable by name beside the parsed value, which is false in cfg.ems.
    EXPECT_STREQ(cfg.env("PC_EMS"), "0");

    // Unset and empty values are the defaults.
    const char* empty[] = {"PC_EMS=", "PC_CPU=", "PC_AUDIO=", "PC_DRIVE=", "PC_DOSEMU=", nullptr};
    // A fresh object, so the defaults checked below cannot be left over from the first call.
    pc::MachineConfig d;
    ASSERT_TRUE(pc::MachineConfig::from_environment(empty, &d, &err)) << err;
    EXPECT_TRUE(d.ems);
    EXPECT_TRUE(d.cpu.host);
    EXPECT_EQ(d.audio.kind, pc::AudioSetting::Kind::Auto);
    EXPECT_EQ(d.drive, "");
    EXPECT_TRUE(d.dosemu.empty());
    EXPECT_FALSE(d.display_present);
}

// Without PC_DOSEMU, DOS programs go to the first dosbox of PATH, when there is one.
TEST(Settings, DosboxIsFoundInPath) {
    testkit::Scratch dir("bin");
    // Only the path found is compared, so the script needs no body, but it does need the execute
    // bits set on the next line.
    std::string fake = dir.write("dosbox", "#!/bin/sh\n").string();
    ::chmod(fake.c_str(), 0755);
    // The same name without a chmod: the search must pass over it and go on. In the first case
    // this folder comes before the one with the real candidate, and `fake` is still expected.
    dir.write("notexec/dosbox", "");
    // An empty `found` means that no dosbox was found, which is not an error. In the first case
    // /usr/bin comes last, so a dosbox installed on the machine cannot be taken before `fake`.
    struct Case {
        std::string path;
        std::string found;
    } cases[] = {
        {"PATH=" + dir.path().string() + "/notexec:" + dir.path().string() + ":/usr/bin", fake},
        {"PATH=" + dir.path().string() + "/notexec", ""},
        {"PATH=/nonexistent", ""},
    };
    for (const Case& c : cases) {
        // PATH is the only variable, so no PC_DOSEMU can take the place of the search.
        const char* env[] = {c.path.c_str(), nullptr};
        pc::MachineConfig cfg;
        std::string err;
        ASSERT_TRUE(pc::MachineConfig::from_environment(env, &cfg, &err)) << err;
        EXPECT_EQ(cfg.dosbox, c.found) << c.path;
    }
}
