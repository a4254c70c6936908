// What a run of ORMVIEW maps: the window (SDL, X11), the module player and libarchive are
// loaded only by the runs that use them, read from the process's /proc/PID/maps while it is
// held at a dump written into a named pipe (so that nothing races the check).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "ormview_run.h"

namespace fs = std::filesystem;

namespace {

class StartLibraries : public OrmviewRun {
  protected:
    // Runs ORMVIEW on `script`, whose `text` dump goes to the pipe "held"; returns the shared
    // objects the process has mapped when it reaches that dump.
    std::string mapped_at_dump(const std::string& script, const std::string& env) {
        const fs::path pipe = root_ / "held";
        EXPECT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        testkit::ExeOptions o;
        o.cwd = dir_;
        testkit::ExeProcess p =
            testkit::StartExe(ORMVIEW_EXE, script, testkit::Words(env), o, &*run_dir_);
        // Held in the open of the pipe for writing until it is opened here.
        const fs::path wchan = "/proc/" + std::to_string(p.pid) + "/wchan";
        for (int i = 0; i < 2000 && testkit::ReadFile(wchan) != "wait_for_partner"; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const std::string maps = testkit::ReadFile("/proc/" + std::to_string(p.pid) + "/maps");
        const int fd = ::open(pipe.c_str(), O_RDONLY);
        char buf[4096];
        while (fd >= 0 && ::read(fd, buf, sizeof buf) > 0) {
        }
        if (fd >= 0) ::close(fd);
        const testkit::ExeRun r = testkit::FinishExe(std::move(p));
        EXPECT_EQ(r.status, 0) << r.err;
        return maps;
    }
};

TEST_F(StartLibraries, EachRunMapsWhatItUses) {
    fs::copy_file(fs::path(PACK) / "EYE.ANS", dir_ / "EYE.ANS");
    fs::copy_file(fs::path(PACK) / "ORMEN.MOD", dir_ / "ORMEN.MOD");
    struct Case {
        const char* what;
        std::string script, env;
        std::vector<std::string> mapped, unmapped;
    };
    const std::string wav = "PC_AUDIO=wav:" + (root_ / "out.wav").string();
    const std::vector<Case> cases = {
        {"the browser headless",
         "key Space\nwait 100\ntext held\nkey Esc\n",
         "PC_EMS=0",
         {},
         {"libSDL2", "libX11", "libopenmpt", "libarchive", "ormen-sdl"}},
        {"a module played into a WAV file",
         "key Space\nwait 100\nkey End\nkey Enter\nwait 500\ntext held\nkey Esc\nkey Esc\n",
         "PC_EMS=0 " + wav,
         {"libopenmpt"},
         {"libSDL2", "libX11", "libarchive", "ormen-sdl"}},
    };
    for (const Case& c : cases) {
        const std::string maps = mapped_at_dump(c.script, c.env);
        ASSERT_FALSE(maps.empty()) << c.what;
        EXPECT_NE(maps.find("libc.so"), std::string::npos) << c.what;
        for (const std::string& lib : c.mapped)
            EXPECT_NE(maps.find(lib), std::string::npos) << c.what << " maps no " << lib;
        for (const std::string& lib : c.unmapped)
            EXPECT_EQ(maps.find(lib), std::string::npos) << c.what << " maps " << lib;
        fs::remove(root_ / "held");
    }
}

}  // namespace
