// A confined ORMVIEW, run in a terminal, starts a hostile program in the DOS emulator's place:
// every attack it tries is refused, and it still writes in the drive. PC_CONFINE=0 lifts the
// file rules.
#include "machine/confine.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "ormview_run.h"
#include "testkit/testkit.h"

namespace {

// A listening socket of the test, closed at the end.
struct Listener {
    int fd = -1;
    ~Listener() {
        if (fd >= 0) ::close(fd);
    }
};

std::map<std::string, std::string> read_report(const std::filesystem::path& path) {
    std::map<std::string, std::string> rows;
    std::istringstream in(testkit::ReadFile(path));
    for (std::string line; std::getline(in, line);) {
        size_t blank = line.find(' ');
        rows[line.substr(0, blank)] = line.substr(blank + 1);
    }
    return rows;
}

class Confinement : public OrmviewRun {
  protected:
    // Runs ORMVIEW in a terminal with the probe as its DOS emulator on a COM file of the drive
    // (the only entry: Space, then Enter starts it); the probe's report.
    std::map<std::string, std::string> probe(const std::string& confine) {
        std::ofstream(dir_ / "PROBE.COM", std::ios::binary) << "\xB4\x4C\xCD\x21";
        std::filesystem::remove(dir_ / "report.txt");
        std::filesystem::remove(dir_ / "copied-true");
        testkit::ExeOptions o;
        o.cwd = dir_;
        o.terminal_cols = 80;
        o.terminal_rows = 25;
        std::vector<std::string> env = {
            "PC_EMS=0",
            confine,
            "PC_DOSEMU=" + std::string(CONFINE_PROBE),
            "PROBE_REPORT=" + (dir_ / "report.txt").string(),
            "PROBE_PORT=" + std::to_string(port_),
            "PROBE_SOCKET=" + socket_path_.string(),
            "PROBE_ABSTRACT=" + abstract_,
            "PROBE_PID=" + std::to_string(::getpid()),
            "PROBE_OUTSIDE=" + (root_ / "secret.txt").string(),
        };
        const testkit::ExeRun r = testkit::RunExe(
            ORMVIEW_EXE, "key Space\nkey Enter\nwait 300\nkey Space\nwait 100\nkey Esc\n", env, o,
            &*run_dir_);
        run_dir_->write("stdout.txt", r.out);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.out.find("not confined"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("as far as"), std::string::npos) << r.out;
        return read_report(dir_ / "report.txt");
    }

    void SetUp() override {
        OrmviewRun::SetUp();
        std::ofstream(root_ / "secret.txt") << "secret\n";
        tcp_.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ASSERT_EQ(::bind(tcp_.fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        ASSERT_EQ(::listen(tcp_.fd, 4), 0);
        ASSERT_EQ(::getsockname(tcp_.fd, reinterpret_cast<sockaddr*>(&a), &len), 0);
        port_ = ntohs(a.sin_port);
        socket_path_ = root_ / "probe.sock";
        abstract_ = "ormen-probe-" + std::to_string(::getpid());
        for (bool abstract : {false, true}) {
            Listener& l = abstract ? abstract_socket_ : named_socket_;
            l.fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un u{};
            u.sun_family = AF_UNIX;
            const std::string name = abstract ? abstract_ : socket_path_.string();
            ASSERT_LT(name.size() + 1, sizeof u.sun_path);
            std::memcpy(u.sun_path + (abstract ? 1 : 0), name.data(), name.size());
            socklen_t ulen =
                static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size() + 1);
            ASSERT_EQ(::bind(l.fd, reinterpret_cast<sockaddr*>(&u), ulen), 0) << name;
            ASSERT_EQ(::listen(l.fd, 4), 0);
        }
    }

    Listener tcp_, named_socket_, abstract_socket_;
    int port_ = 0;
    std::filesystem::path socket_path_;
    std::string abstract_;
};

TEST_F(Confinement, AProgramStartedFromTheBrowserIsRefusedEveryEscape) {
    if (pc::landlock_abi() < 6) GTEST_SKIP() << "this kernel's Landlock has no scopes";
    const std::map<std::string, std::string> rows = probe("PC_CONFINE=1");
    // What the program tried: every one is refused but writing in the drive and running a
    // program of the system.
    static const char* const kRefused[] = {
        "terminal-descriptor", "controlling-terminal", "tiocsti-terminal", "tiocsti-filter",
        "tioclinux-filter",    "tcp-connect",          "tcp-bind",         "named-socket-connect",
        "signal-other",        "signal-viewer",        "environ-other",    "environ-viewer",
        "ptrace-other",        "ptrace-viewer",        "process-vm-readv", "process-vm-writev",
        "unshare-user",        "clone-new-user",       "keyctl",           "userfaultfd",
        "personality",         "read-outside",         "read-dpkg-status", "dev-shm-create",
        "dev-shm-mkdir",       "run-from-drive"};
    ASSERT_EQ(rows.size(), std::size(kRefused) + 3) << testkit::ReadFile(dir_ / "report.txt");
    for (const char* name : kRefused) {
        auto it = rows.find(name);
        ASSERT_NE(it, rows.end()) << name;
        EXPECT_EQ(it->second.rfind("refused", 0), 0u) << name << " " << it->second;
    }
    EXPECT_EQ(rows.at("write-in-drive"), "allowed");
    EXPECT_EQ(rows.at("run-system-program"), "allowed");
    // Abstract sockets are not scoped: the X server's is one, and a DOS emulator's X library
    // refused there does not try the server's named socket.
    EXPECT_EQ(rows.at("abstract-socket-connect"), "allowed");
}

TEST_F(Confinement, WithoutConfinementTheFilesOutsideTheDriveAreReached) {
    const std::map<std::string, std::string> rows = probe("PC_CONFINE=0");
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.at("read-outside"), "allowed");
    EXPECT_EQ(rows.at("run-from-drive"), "allowed");
    EXPECT_EQ(rows.at("write-in-drive"), "allowed");
    // A child never holds the terminal, confined or not.
    EXPECT_EQ(rows.at("terminal-descriptor").rfind("refused", 0), 0u);
    EXPECT_EQ(rows.at("controlling-terminal").rfind("refused", 0), 0u);
}

}  // namespace

namespace {

// A dump file is made before the rules apply (they name the file itself); one the script never
// reaches is gone again when the program has ended.
TEST_F(OrmviewRun, DumpsOfAConfinedRunAreTheOnlyFilesItLeaves) {
    if (pc::landlock_abi() < 1) GTEST_SKIP() << "this kernel has no Landlock";
    const std::filesystem::path dumps = root_ / "dumps";
    std::filesystem::create_directory(dumps);
    ASSERT_EQ(run_ormview("key Space\nwait 100\ntext " + (dumps / "seen.txt").string() +
                              "\nkey Esc\nwait 100\ntext " + (dumps / "never.txt").string() + "\n",
                          "PC_EMS=0 PC_CONFINE=1"),
              0)
        << testkit::ReadFile(root_ / "stderr.txt");
    EXPECT_NE(testkit::ReadFile(dumps / "seen.txt").find("sauce title"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dumps / "never.txt"));
}

}  // namespace
