// The drive as a boundary: nothing outside it is read or changed through links, special files
// neither appear nor hang, and the program's own folder only reads. Every case runs with both
// resolvers (openat2 and the component walk of older kernels).
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dos/dos_host.h"
#include "dos/dos_state.h"
#include "testkit/temp_drive.h"

namespace fs = std::filesystem;
using pc::dos::BeneathResolver;
using testkit::TempDrive;

namespace {

std::string read_all(pc::DosState& st, const char* name) {
    DFILE* f = pc::dos::fopen(st, name, "rb");
    if (!f) return "<none>";
    std::string s;
    for (int c; (c = dfgetc(f)) >= 0;) s += static_cast<char>(c);
    dfclose(f);
    return s;
}

// Every way of writing a DOS name; true when one of them got a handle, deleted it or replaced
// it by a rename.
bool any_write_works(pc::DosState& st, const char* name) {
    // Destructive by design: when a write is let through, the named file is truncated, deleted or
    // replaced. Callers therefore check the host files afterwards as well as the result. The
    // attempts carry on after a success, so one call tries them all.
    bool worked = false;
    for (int mode : {O_WRONLY_, O_RDWR_}) {
        int h = pc::dos::open(st, name, mode);
        if (h >= 0) worked = true, pc::dos::close(st, h);
    }
    int h = pc::dos::creat(st, name);
    if (h >= 0) worked = true, pc::dos::close(st, h);
    for (const char* mode : {"w", "a", "r+"}) {
        DFILE* f = pc::dos::fopen(st, name, mode);
        if (f) worked = true, dfclose(f);
    }
    if (pc::dos::unlink(st, name) == 0) worked = true;
    // The rename source goes on the same drive as the target, so that a refusal is not merely one
    // for crossing drives: "Z:\DATA.DAT" gives "Z:", while "ABS.TXT" gives an empty prefix and the
    // current drive.
    std::string drive = name[0] && name[1] == ':' ? std::string(name, 2) : "";
    DFILE* src = pc::dos::fopen(st, (drive + "SRC.TMP").c_str(), "w");
    if (src) dfclose(src);
    if (pc::dos::rename(st, (drive + "SRC.TMP").c_str(), name) == 0) worked = true;
    // After a refused rename the source is still there, and would show up in later listings of the
    // drive.
    pc::dos::unlink(st, (drive + "SRC.TMP").c_str());
    return worked;
}

// The resolver is a setting of the whole process, not of one drive, so it is chosen before a test
// body creates or uses its drives.
class DosBoundary : public ::testing::TestWithParam<BeneathResolver> {
  protected:
    void SetUp() override { pc::dos::set_beneath_resolver(GetParam()); }
    // Puts openat2 back, so that later tests in this process do not inherit the component walk.
    void TearDown() override { pc::dos::set_beneath_resolver(BeneathResolver::Openat2); }
};

}  // namespace

TEST_P(DosBoundary, LinksLeadingOutAreNeitherReadNorWritten) {
    TempDrive outside;
    outside.file("secret.txt", "secret");
    fs::create_directory(outside.path("dir"));
    outside.file("dir/inner.txt", "inner");
    TempDrive d;
    fs::create_directory(d.path("sub"));
    d.file("sub/own.txt", "own");
    fs::create_symlink(outside.path("secret.txt"), d.path("abs.txt"));
    // Relies on both temporary drives lying in the same parent folder: one ".." leaves this drive
    // and the other folder's name leads into its neighbour. The link in "sub" below needs one more
    // "..".
    fs::create_symlink("../" + fs::path(outside.root).filename().string() + "/secret.txt",
                       d.path("rel.txt"));
    fs::create_symlink("../../" + fs::path(outside.root).filename().string() + "/secret.txt",
                       d.path("sub/up.txt"));
    fs::create_directory_symlink(outside.path("dir"), d.path("outdir"));
    fs::create_symlink("/dev/full", d.path("full"));
    // A hard link has no target path to check, so it can be read. The link count, now 2, is what
    // tells that the file has another name.
    fs::create_hard_link(outside.path("secret.txt"), d.path("hard.txt"));
    fs::create_symlink("sub/own.txt", d.path("in.txt"));  // stays inside: works
    fs::create_directory_symlink("sub", d.path("indir"));
    // Starting from "sub" this goes up to the root, into "sub", up again and back into "sub". It
    // touches the root but does not pass above it, so it must be allowed.
    fs::create_symlink("../sub/../sub/own.txt", d.path("sub/twisty.txt"));
    pc::DosState& st = *d.st;

    // The five links that lead out are missing from the root, while the hard link and the links
    // that stay inside are listed.
    EXPECT_EQ(testkit::DosListing(st),
              (std::vector<std::string>{"HARD.TXT", "IN.TXT", "INDIR", "SUB"}));
    struct Case {
        const char* name;
        bool readable;
    } cases[] = {
        {"ABS.TXT", false},           {"REL.TXT", false}, {"SUB\\UP.TXT", false},
        {"OUTDIR\\INNER.TXT", false}, {"FULL", false},    {"HARD.TXT", true},
        {"OUTDIR\\NEW.TXT", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_all(st, c.name), c.readable ? "secret" : "<none>");
        EXPECT_FALSE(any_write_works(st, c.name));
    }
    EXPECT_EQ(pc::dos::creat(st, "ABS.TXT"), -1);  // the name is taken, by nothing usable
    EXPECT_EQ(st.error, pc::kErrAccessDenied);
    EXPECT_EQ(pc::dos::open(st, "HARD.TXT", O_RDWR_), -1);
    EXPECT_EQ(st.error, pc::kErrAccessDenied);
    EXPECT_EQ(pc::dos::creat(st, "OUTDIR\\NEW.TXT"), -1);
    EXPECT_EQ(st.error, pc::kErrPathNotFound);
    ffblk f;
    ASSERT_EQ(pc::dos::findfirst(st, "HARD.TXT", &f, 0), 0);
    EXPECT_EQ(f.ff_attrib, FA_ARCH | FA_RDONLY);  // another name elsewhere: read-only
    EXPECT_EQ(pc::dos::chdir(st, "OUTDIR"), -1);
    EXPECT_EQ(pc::dos::findfirst(st, "OUTDIR\\*.*", &f, 0), -1);
    EXPECT_EQ(outside.read("secret.txt"), "secret");
    EXPECT_EQ(outside.read("dir/inner.txt"), "inner");
    EXPECT_FALSE(fs::exists(outside.path("dir/NEW.TXT")));
    // Still 2, so no attempt deleted the hard link or replaced it through a rename.
    EXPECT_EQ(fs::hard_link_count(outside.path("secret.txt")), 2u);

    // Links that stay inside read and write as the files they name.
    EXPECT_EQ(read_all(st, "IN.TXT"), "own");
    EXPECT_EQ(read_all(st, "INDIR\\OWN.TXT"), "own");
    EXPECT_EQ(read_all(st, "SUB\\TWISTY.TXT"), "own");
    // Opening for writing truncates the file behind the link, so the new text is looked for in
    // sub/own.txt.
    DFILE* w = pc::dos::fopen(st, "IN.TXT", "w");
    ASSERT_NE(w, nullptr);
    dfputs("new", w);
    EXPECT_EQ(dfclose(w), 0);
    EXPECT_EQ(d.read("sub/own.txt"), "new");
    ASSERT_EQ(pc::dos::chdir(st, "INDIR"), 0);
    EXPECT_EQ(read_all(st, "OWN.TXT"), "new");
}

TEST_P(DosBoundary, SpecialFilesAreNeitherListedNorOpened) {
    TempDrive d;
    d.file("plain.txt", "plain");
    ASSERT_EQ(mkfifo(d.path("fifo.txt").c_str(), 0644), 0);
    // The host name is already in DOS form, so a lookup that tried the exact name first would meet
    // the FIFO directly.
    ASSERT_EQ(mkfifo(d.path("BN-APP.TXT").c_str(), 0644), 0);
    int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string sock_path = d.path("sock");
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", sock_path.c_str());
    // Binding is what creates the socket file in the folder.
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    fs::create_symlink("/dev/zero", d.path("zero"));
    // The link stays inside the drive but ends at a FIFO, so the type of the target has to be
    // checked, not just where it lies.
    fs::create_symlink("fifo.txt", d.path("tofifo"));
    pc::DosState& st = *d.st;

    EXPECT_EQ(testkit::DosListing(st), (std::vector<std::string>{"PLAIN.TXT"}));
    for (const char* name : {"FIFO.TXT", "BN-APP.TXT", "SOCK", "ZERO", "TOFIFO"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(read_all(st, name), "<none>");  // would block forever if opened
        EXPECT_FALSE(any_write_works(st, name));
    }
    // A rename or a create that got through would have left a regular file here.
    EXPECT_TRUE(fs::is_fifo(d.path("BN-APP.TXT")));
    close(sock);

    // NUL is the DOS device, not a host file.
    int h = pc::dos::open(st, "NUL", O_WRONLY_);
    ASSERT_GE(h, 0);
    EXPECT_EQ(pc::dos::write(st, h, "x", 1), 1);
    pc::dos::close(st, h);
}

TEST_P(DosBoundary, TheProgramsOwnFolderOnlyReads) {
    TempDrive prog;
    prog.file("myprog",
              "\x7f"
              "ELF");
    prog.file("data.dat", "data");
    TempDrive d;
    // The link leads out of drive C:, so it must not become a second, writable way to the folder
    // that Z: shows.
    fs::create_directory_symlink(prog.root, d.path("progdir"));  // another way to it: out
    pc::DosConfig cfg;
    cfg.root = d.root;
    // The program lies outside the root, which is what makes its folder appear as drive Z:.
    cfg.exe_path = prog.path("myprog");
    auto st = pc::dos_create(cfg);
    ASSERT_STREQ(pc::dos::progpath(*st), "Z:\\MYPROG");

    EXPECT_EQ(read_all(*st, "Z:DATA.DAT"), "data");
    EXPECT_EQ(read_all(*st, "Z:\\MYPROG"),
              "\x7f"
              "ELF");
    ffblk f;
    ASSERT_EQ(pc::dos::findfirst(*st, "Z:\\DATA.DAT", &f, 0), 0);
    EXPECT_EQ(f.ff_attrib, FA_ARCH | FA_RDONLY);
    // Covers existing and new names, given with and without a backslash after the drive, and the
    // same folder through the link on C:.
    for (const char* name :
         {"Z:MYPROG", "Z:\\DATA.DAT", "Z:NEW.TXT", "PROGDIR\\DATA.DAT", "PROGDIR\\NEW.TXT"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(any_write_works(*st, name));
    }
    EXPECT_EQ(pc::dos::rename(*st, "Z:MYPROG", "Z:OTHER"), -1);
    EXPECT_EQ(prog.read("myprog"),
              "\x7f"
              "ELF");
    EXPECT_EQ(prog.read("data.dat"), "data");
    EXPECT_FALSE(fs::exists(prog.path("NEW.TXT")));
}

// Runs each test of the fixture twice, once per resolver.
INSTANTIATE_TEST_SUITE_P(Resolvers, DosBoundary,
                         ::testing::Values(BeneathResolver::Openat2, BeneathResolver::Walk),
                         [](const auto& info) {
                             // Becomes the suffix of the test name, so it may hold letters, digits
                             // and underscores only.
                             return info.param == BeneathResolver::Openat2 ? "Openat2" : "Walk";
                         });
