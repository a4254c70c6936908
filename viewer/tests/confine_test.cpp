// A native program of a pack, started from ORMVIEW with Enter, runs confined to the drive: it
// cannot read a file beside the drive, and still writes inside it. PC_CONFINE=0 lifts that.
#include <linux/landlock.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "ormview_run.h"
#include "testkit/testkit.h"

namespace {

bool kernel_has_landlock() {
    return syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION) >= 1;
}

class Confinement : public OrmviewRun {};

TEST_F(Confinement, AProgramStartedFromTheBrowserReachesOnlyTheDrive) {
    if (!kernel_has_landlock()) GTEST_SKIP() << "this kernel has no Landlock: nothing to confine";
    std::ofstream(root_ / "secret.txt") << "secret\n";
    // The only file of the drive: the browser selects it, Enter runs it.
    const std::filesystem::path probe = dir_ / "probe.exe";
    std::ofstream(probe) << "#!/bin/sh\n"
                         << "cat '" << (root_ / "secret.txt").string()
                         << "' > read.txt 2>/dev/null || echo denied > read.txt\n"
                         << "echo written > wrote.txt\n";
    ::chmod(probe.c_str(), 0755);
    struct Case {
        const char* env;
        const char* read;
    } cases[] = {{"PC_CONFINE=1", "denied\n"}, {"PC_CONFINE=0", "secret\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.env);
        std::filesystem::remove(dir_ / "read.txt");
        std::filesystem::remove(dir_ / "wrote.txt");
        ASSERT_EQ(run_ormview("key Space\nkey Enter\nwait 300\nkey Space\nwait 100\nkey Esc\n",
                              std::string("PC_EMS=0 ") + c.env),
                  0);
        EXPECT_EQ(testkit::ReadFile(dir_ / "read.txt"), c.read);
        EXPECT_EQ(testkit::ReadFile(dir_ / "wrote.txt"), "written\n");
        EXPECT_EQ(testkit::ReadFile(root_ / "stderr.txt").find("not confined"), std::string::npos);
    }
}

}  // namespace
