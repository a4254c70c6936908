// ORMVIEW as the pack's hub, run headless: music through the sound kit's WAV device, programs
// started from the browser, and the self-check of the executable.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ormview_run.h"
#include "testkit/testkit.h"

namespace fs = std::filesystem;

namespace {

void spit(const fs::path& p, const std::string& data) {
    std::ofstream(p, std::ios::binary) << data;
}

// 16-bit stereo samples of a WAV file written by the sound kit, as one mono value per frame.
struct Wav {
    std::vector<int> frames;
    int rate = 44100;
    double seconds() const { return static_cast<double>(frames.size()) / rate; }
    // Root mean square of the frames between two times.
    double rms(double from_s, double to_s) const {
        size_t a = static_cast<size_t>(from_s * rate), b = static_cast<size_t>(to_s * rate);
        b = std::min(b, frames.size());
        if (a >= b) return 0;
        double sum = 0;
        for (size_t i = a; i < b; ++i) sum += double(frames[i]) * frames[i];
        return std::sqrt(sum / double(b - a));
    }
};

Wav read_wav(const fs::path& p) {
    testkit::Wav file;
    Wav w;
    if (!testkit::ReadWav(p, &file)) return w;
    w.rate = file.rate;
    for (size_t i = 0; i < file.frames(); ++i) w.frames.push_back(file.mono(i));
    return w;
}

class Hub : public OrmviewRun {
  protected:
    // Runs ORMVIEW (or `exe`) in the drive directory (or `cwd`); returns its exit status.
    int run(const std::string& script, const std::string& env = "", std::string exe = ORMVIEW_EXE,
            const fs::path& cwd = {}) {
        return run_ormview(script, env, "", exe, cwd);
    }
    std::string wav_env() const { return "PC_AUDIO=wav:'" + (root_ / "out.wav").string() + "'"; }
    void copy_module(const char* from, const char* to) {
        fs::copy_file(fs::path(PACK) / from, dir_ / to, fs::copy_options::overwrite_existing);
    }
    void write_script_program(const std::string& name, const std::string& body) {
        spit(dir_ / name, "#!/bin/sh\n" + body + "\n");
        fs::permissions(dir_ / name, fs::perms::owner_all);
    }
    // A DOS emulator of the test's, outside the drive: the setting that names it.
    std::string emulator(const std::string& body) {
        const fs::path emu = root_ / "emu.sh";
        spit(emu, "#!/bin/sh\n" + body + "\n");
        fs::permissions(emu, fs::perms::owner_all);
        return "PC_DOSEMU=" + emu.string();
    }
};

// With PC_EMS=0 start-up waits for a key and no module starts by itself.
const char* kNoEms = "PC_EMS=0 ";

TEST_F(Hub, ChosenModulePlaysForTheRestOfTheRun) {
    copy_module("ORMEN.MOD", "ORMEN.MOD");
    // Space answers the start-up key wait; the only entry is the module: Enter plays it.
    ASSERT_EQ(run("key Space\nwait 1000\nkey Enter\nwait 3000\nkey Esc\n", kNoEms + wav_env()), 0)
        << testkit::ReadFile(root_ / "stderr.txt");
    Wav w = read_wav(root_ / "out.wav");
    // The file follows the machine clock: about 4 s of audio, silent before Enter.
    EXPECT_NEAR(w.seconds(), 4.05, 0.15);
    EXPECT_LT(w.rms(0.1, 0.9), 1.0);
    EXPECT_GT(w.rms(1.2, 4.0), 300.0);
}

TEST_F(Hub, FirstModuleStartsByItselfOnlyWithExpandedMemory) {
    copy_module("PYRE.S3M", "PYRE.S3M");
    ASSERT_EQ(run("wait 2000\nkey Esc\n", wav_env()), 0) << testkit::ReadFile(root_ / "stderr.txt");
    EXPECT_GT(read_wav(root_ / "out.wav").rms(0.5, 2.0), 300.0);
    ASSERT_EQ(run("key Space\nwait 2000\nkey Esc\n", kNoEms + wav_env()), 0);
    EXPECT_LT(read_wav(root_ / "out.wav").rms(0.0, 2.0), 1.0);
}

TEST_F(Hub, DirectoriesNamedLikeModulesDoNotStartByThemselves) {
    fs::create_directories(dir_ / "MOD");
    fs::create_directories(dir_ / "OLD.S3M");
    copy_module("PYRE.S3M", "PYRE.S3M");
    ASSERT_EQ(run("wait 2000\nkey Esc\n", wav_env()), 0) << testkit::ReadFile(root_ / "stderr.txt");
    EXPECT_GT(read_wav(root_ / "out.wav").rms(0.5, 2.0), 300.0);
}

TEST_F(Hub, ASecondModuleReplacesTheFirst) {
    copy_module("ORMEN.MOD", "A.MOD");
    copy_module("PYRE.S3M", "B.S3M");
    // The list is A.MOD, B.S3M. Play A, then B.
    ASSERT_EQ(run("key Space\nkey Enter\nwait 2000\nkey Down\nkey Enter\nwait 2000\nkey Esc\n",
                  kNoEms + wav_env()),
              0);
    Wav both = read_wav(root_ / "out.wav");
    // B alone, started at the same moment of the run (after the same keys and waits).
    ASSERT_EQ(run("key Space\nkey Home\nwait 2000\nkey Down\nkey Enter\nwait 2000\nkey Esc\n",
                  kNoEms + wav_env()),
              0);
    Wav alone = read_wav(root_ / "out.wav");
    ASSERT_GT(both.frames.size(), 44100u * 3);
    // After the switch only B is heard: the mix is the same as B's alone.
    double diff = 0, level = 0;
    for (size_t i = 44100 * 5 / 2; i < 44100 * 4 && i < alone.frames.size(); ++i) {
        diff += std::abs(both.frames[i] - alone.frames[i]);
        level += std::abs(alone.frames[i]);
    }
    EXPECT_GT(level, 0);
    EXPECT_LT(diff, level * 0.02);
}

TEST_F(Hub, AModFileThatIsNoModuleEndsWithTheKitsMessage) {
    spit(dir_ / "BROKEN.MOD", std::string(3000, 'x'));
    EXPECT_EQ(run("key Space\nkey Enter\nwait 500\nkey Esc\n", kNoEms), 1);
    EXPECT_EQ(testkit::ReadFile(root_ / "stderr.txt").rfind("MIDAS Error: ", 0), 0u)
        << testkit::ReadFile(root_ / "stderr.txt");
}

TEST_F(Hub, ProgramsRunAndMusicPlaysOn) {
    copy_module("ORMEN.MOD", "A.MOD");
    // A DOS program, given to the emulator, which leaves a mark.
    spit(dir_ / "RUN.COM", "\xB4\x4C\xCD\x21");
    // The list is A.MOD, RUN.COM.
    ASSERT_EQ(run("key Space\nkey Enter\nwait 1000\nkey Down\nkey Enter\nwait 500\n"
                  "text prompt.txt\nkey Space\nwait 1500\nkey Esc\n",
                  kNoEms + wav_env() + " " + emulator("echo ran > ran.txt")),
              0)
        << testkit::ReadFile(root_ / "stderr.txt");
    EXPECT_EQ(testkit::ReadFile(dir_ / "ran.txt"), "ran\n");
    std::string prompt = testkit::ReadFile(root_ / "prompt.txt");
    EXPECT_NE(prompt.find("Press any key to return to OrmenView..."), std::string::npos) << prompt;
    Wav w = read_wav(root_ / "out.wav");
    EXPECT_GT(w.rms(w.seconds() - 1.2, w.seconds() - 0.2), 300.0) << "the music stopped";
}

TEST_F(Hub, DosProgramsRunInDosboxAndTheBrowserComesBack) {
    if (access("/usr/bin/dosbox", X_OK) != 0) GTEST_SKIP() << "dosbox is not installed";
    fs::copy_file(fs::path(DOS_PROGRAMS) / "WRITE.COM", dir_ / "WRITE.COM");
    spit(dir_ / "A.TXT", "first in the list\r\n");
    // The list is A.TXT, WRITE.COM; PC_DOSEMU is unset and DOSBox is found in PATH.
    ASSERT_EQ(run("key Space\nkey Down\nkey Enter\nwait 300\ntext prompt.txt\nkey Space\n"
                  "wait 300\ntext back.txt\nkey Esc\n",
                  std::string(kNoEms) + "PATH=/usr/bin:/bin"),
              0)
        << testkit::ReadFile(root_ / "stderr.txt");
    EXPECT_EQ(testkit::ReadFile(dir_ / "OUT.TXT"), "\r\n");
    std::string prompt = testkit::ReadFile(root_ / "prompt.txt");
    EXPECT_NE(prompt.find("Press any key to return to OrmenView..."), std::string::npos) << prompt;
    EXPECT_EQ(prompt.find("DOSBox"), std::string::npos) << prompt;
    EXPECT_NE(testkit::ReadFile(root_ / "back.txt").find("WRITE.COM"), std::string::npos);
    // Nothing of DOSBox's in the program's own output.
    EXPECT_EQ(testkit::ReadFile(root_ / "stdout.txt").find("DOSBox"), std::string::npos);
}

TEST_F(Hub, DosProgramsAndShellCharactersRunNothingElse) {
    // A real DOS program cannot run on the host, and a text file named .EXE is none: one clear
    // line each (whole, on one row), then the key prompt; a DOS program without an emulator at hand
    // too.
    struct Case {
        const char* name;
        std::string bytes;
        const char* said;
    };
    const Case cases[] = {
        {"OLDPROGS.EXE", std::string("MZ\x90\x00", 4) + std::string(200, '\0'),
         "OLDPROGS.EXE is a DOS program: install dosbox or set PC_DOSEMU."},
        {"BAD.EXE", "just some text\r\n", "BAD.EXE is no program: it has no program header."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        spit(dir_ / c.name, c.bytes);
        // No DOSBox in the PATH, no PC_DOSEMU.
        ASSERT_EQ(run("key Space\nkey Enter\nwait 300\ntext dos.txt\nkey Space\nkey Esc\n",
                      std::string(kNoEms) + "PATH=/nonexistent"),
                  0);
        std::string dos = testkit::ReadFile(root_ / "dos.txt");
        EXPECT_NE(dos.find(c.said), std::string::npos) << dos;
        EXPECT_NE(dos.find("Press any key to return to OrmenView..."), std::string::npos);
        fs::remove(dir_ / c.name);
    }

    // A host name with shell syntax in it runs that file and nothing else.
    spit(dir_ / "x;touch pwned.com", "\xB4\x4C\xCD\x21");
    write_script_program("touch", "echo bad > bad.txt");
    ASSERT_EQ(run("key Space\nkey End\nkey Enter\nwait 300\nkey Space\nkey Esc\n",
                  kNoEms + std::string(" ") + emulator("basename \"$1\" > ok.txt")),
              0);
    EXPECT_EQ(testkit::ReadFile(dir_ / "ok.txt"), "x;touch pwned.com\n");
    EXPECT_FALSE(fs::exists(dir_ / "pwned.exe"));
    EXPECT_FALSE(fs::exists(dir_ / "bad.txt"));
}

TEST_F(Hub, SelfCheckPassesFailsAndFindsItsExecutable) {
    // Started from another directory through a path: the check still finds the program.
    ASSERT_EQ(run("text boot.txt\nkey Space\nkey Esc\n", kNoEms), 0);
    EXPECT_NE(testkit::ReadFile(root_ / "boot.txt").find("Performing CRC check...Passed!"),
              std::string::npos);

    // One changed byte: the warning, a key wait, then the viewer starts as usual.
    fs::path copy = root_ / "ORMVIEW.EXE";
    fs::copy_file(ORMVIEW_EXE, copy);
    std::string bytes = testkit::ReadFile(copy);
    bytes[bytes.size() - 3] ^= 0x01;
    spit(copy, bytes);
    fs::permissions(copy, fs::perms::owner_all);
    // The first key answers the warning, the second the start-up wait (no EMS).
    ASSERT_EQ(run("text warn.txt\nkey Space\nkey Space\nwait 100\ntext browser.txt\nkey Esc\n",
                  kNoEms, copy.string()),
              0);
    std::string warn = testkit::ReadFile(root_ / "warn.txt");
    EXPECT_NE(warn.find("Performing CRC check...Failed!"), std::string::npos) << warn;
    EXPECT_NE(warn.find("WARNING: ORMVIEW.EXE fails its CRC check, which is a good"),
              std::string::npos);
    EXPECT_NE(warn.find("the Ormen pack and delete this .EXE for safety measures."),
              std::string::npos);
    EXPECT_NE(testkit::ReadFile(root_ / "browser.txt").find("F1 Help"), std::string::npos);
}

}  // namespace

namespace {

// A MOD of one empty pattern: a module that plays silence.
std::string silent_mod() {
    std::string m(20, '\0');          // title
    m += std::string(31 * 30, '\0');  // no samples
    m += '\x01';                      // one position
    m += '\x7F';
    m += std::string(128, '\0');  // pattern 0
    m += "M.K.";
    m += std::string(64 * 4 * 4, '\0');  // 64 empty rows of 4 channels
    return m;
}

}  // namespace

TEST_F(Hub, AProgramsOwnMusicReplacesTheViewersInTheOneOutputWhileItRuns) {
    copy_module("ORMEN.MOD", "A.MOD");
    spit(dir_ / "B.MOD", silent_mod());
    fs::copy_file(ORMVIEW_EXE, dir_ / "ORMVIEW.EXE");
    // The list is A.MOD, B.MOD, ORMVIEW.EXE. A plays; a second viewer started from the first
    // plays the silent B for two seconds and ends; A goes on.
    ASSERT_EQ(run("key Space\nwait 300\nkey Enter\nwait 1500\nkey Down Down\nkey Enter\n"
                  "wait 1000\nkey Space\nwait 300\nkey Down\nkey Enter\nwait 2000\nkey Esc\n"
                  "wait 300\ntext prompt.txt\nkey Space\nwait 1500\nkey Esc\n",
                  kNoEms + wav_env()),
              0)
        << testkit::ReadFile(root_ / "stderr.txt");
    EXPECT_NE(
        testkit::ReadFile(root_ / "prompt.txt").find("Press any key to return to OrmenView..."),
        std::string::npos);
    Wav w = read_wav(root_ / "out.wav");
    // One file over the whole session, not one rewritten by the second program.
    EXPECT_GT(w.seconds(), 7.0);
    EXPECT_GT(w.rms(0.8, 1.8), 300.0) << "the first viewer's music";
    EXPECT_GT(w.rms(w.seconds() - 1.2, w.seconds() - 0.2), 300.0) << "its music after the second";
    // The second viewer's silence, in place of the music, for about its two seconds.
    double longest = 0, run = 0;
    for (double t = 0; t + 0.1 <= w.seconds(); t += 0.1) {
        run = w.rms(t, t + 0.1) < 1.0 ? run + 0.1 : 0;
        longest = std::max(longest, run);
    }
    EXPECT_GT(longest, 1.7);
    EXPECT_LT(longest, 2.5);
}
