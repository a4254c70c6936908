// The machine's settings: every bad value ends the run before the program starts, with one line
// naming the variable, the value and what it allows, and status 2.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "machine/config.h"

namespace fs = std::filesystem;

namespace {

struct DemoRun {
    int status = -1;
    std::string out, err;
};

std::string slurp(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Runs the platform's demo program with exactly the environment `env` in `dir`.
DemoRun run_demo(const std::string& dir, const std::vector<std::string>& env) {
    DemoRun r;
    std::string out = dir + "/out.txt", err = dir + "/err.txt";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
    std::vector<std::string> store = env;
    store.push_back("ASAN_OPTIONS=detect_leaks=0");
    std::vector<char*> envp;
    for (std::string& e : store) envp.push_back(e.data());
    envp.push_back(nullptr);
    char exe[] = PCDEMO_EXE;
    char* argv[] = {exe, nullptr};
    pid_t pid;
    if (posix_spawn(&pid, exe, &fa, nullptr, argv, envp.data()) != 0) return r;
    posix_spawn_file_actions_destroy(&fa);
    int st = 0;
    waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
}

struct Scratch {
    std::string dir;
    Scratch() {
        char tmpl[] = "/tmp/pcsettings-XXXXXX";
        dir = mkdtemp(tmpl);
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

}  // namespace

TEST(Settings, EveryBadValueEndsTheRunBeforeTheProgramStarts) {
    Scratch s;
    std::ofstream(s.dir + "/bad.pcs") << "key Esc\nwait soon\n";
    std::ofstream(s.dir + "/plain.txt") << "x";
    struct Case {
        std::string setting;
        std::string line;  // what the program writes to standard error
    };
    const std::string bad_script = "script line 2: wait needs milliseconds, 0 to 86400000 (a day)";
    const Case cases[] = {
        {"PC_DISPLAY=tv", "PC_DISPLAY=tv: expected headless, window or terminal"},
        {"PC_TERM_GRAPHICS=ascii", "PC_TERM_GRAPHICS=ascii: expected kitty, sixel or blocks"},
        {"PC_SCRIPT=nosuch.pcs", "PC_SCRIPT=nosuch.pcs: cannot read the script nosuch.pcs"},
        {"PC_SCRIPT=bad.pcs", "PC_SCRIPT=bad.pcs: " + bad_script},
        {"PC_CHILD_SCRIPT=bad.pcs", "PC_CHILD_SCRIPT=bad.pcs: " + bad_script},
        {"PC_VESA=memory=3G",
         "PC_VESA=memory=3G: bad memory size \"3G\" (64K to 16M, e.g. 512K, 1M)"},
        {"PC_CONVMEM=641", "PC_CONVMEM=641: expected KiB between 1 and 640"},
        {"PC_CONVMEM=64k", "PC_CONVMEM=64k: expected KiB between 1 and 640"},
        {"PC_DRIVE=/nonexistent/c",
         "PC_DRIVE=/nonexistent/c: expected a directory, and there is none"},
        {"PC_DRIVE=plain.txt", "PC_DRIVE=plain.txt: expected a directory, and there is none"},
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
        {"COMSPEC=C:\\A|B.EXE",
         "COMSPEC=C:\\A|B.EXE: expected the DOS path of the command interpreter (no * ? < > | \")"},
    };
    for (const Case& c : cases) {
        DemoRun r = run_demo(s.dir, {c.setting, "PATH=/usr/bin:/bin", "PC_DISPLAY=headless"});
        EXPECT_EQ(r.status, 2) << c.setting;
        EXPECT_EQ(r.err, "PCDEMO: " + c.line + "\n") << c.setting;
        EXPECT_EQ(r.out, "") << c.setting;  // the program never ran: no screen is printed
    }

    // The same settings with good values: the program starts (and, headless with no input,
    // ends when it waits for a key).
    std::ofstream(s.dir + "/good.pcs") << "key Esc\n";
    DemoRun good =
        run_demo(s.dir, {"PATH=/usr/bin:/bin", "PC_DISPLAY=headless", "PC_SCRIPT=good.pcs",
                         "PC_CHILD_SCRIPT=good.pcs", "PC_VESA=memory=1M", "PC_CONVMEM=640",
                         "PC_DRIVE=.", "PC_AUDIO=none", "PC_EMS=0", "PC_CPU=386+387",
                         "PC_DOSEMU=sh -c", "COMSPEC=C:\\COMMAND.COM"});
    EXPECT_NE(good.status, 2) << good.err;
    EXPECT_EQ(good.err.find("PC_"), std::string::npos) << good.err;
}

TEST(Settings, ReadIntoTheConfiguration) {
    Scratch s;
    std::ofstream(s.dir + "/child.pcs") << "key Enter\n";
    std::string child = s.dir + "/child.pcs", drive = "PC_DRIVE=" + s.dir;
    std::string child_setting = "PC_CHILD_SCRIPT=" + child,
                wav = "PC_AUDIO=wav:" + s.dir + "/o.wav";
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
    EXPECT_EQ(cfg.drive, s.dir);
    EXPECT_EQ(cfg.audio.kind, pc::AudioSetting::Kind::Wav);
    EXPECT_EQ(cfg.audio.wav_path, s.dir + "/o.wav");
    EXPECT_FALSE(cfg.ems);
    EXPECT_FALSE(cfg.cpu.host);
    EXPECT_EQ(cfg.cpu.gen, 4);
    EXPECT_EQ(cfg.cpu.fpu, 0);
    EXPECT_EQ(cfg.child_script, child);
    EXPECT_EQ(cfg.dosemu, (std::vector<std::string>{"sh", "-c", "x"}));
    EXPECT_FALSE(cfg.comspec);
    EXPECT_TRUE(cfg.display_present);
    EXPECT_EQ(cfg.environment.size(), 9u);
    EXPECT_STREQ(cfg.env("PC_EMS"), "0");

    // Unset and empty values are the defaults.
    const char* empty[] = {"PC_EMS=", "PC_CPU=", "PC_AUDIO=", "PC_DRIVE=", "PC_DOSEMU=", nullptr};
    pc::MachineConfig d;
    ASSERT_TRUE(pc::MachineConfig::from_environment(empty, &d, &err)) << err;
    EXPECT_TRUE(d.ems);
    EXPECT_TRUE(d.cpu.host);
    EXPECT_EQ(d.audio.kind, pc::AudioSetting::Kind::Auto);
    EXPECT_EQ(d.drive, "");
    EXPECT_TRUE(d.dosemu.empty());
    EXPECT_FALSE(d.display_present);
}
