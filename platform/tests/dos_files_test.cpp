// File handles and DFILE streams: text mode, positions, and write failures that must reach the
// program.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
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

std::string read_stream(DFILE* f) {
    std::string s;
    for (int c; (c = dfgetc(f)) >= 0;) s += static_cast<char>(c);
    return s;
}

// Limits the size of files this process may write, for the lifetime of the object.
struct FileSizeLimit {
    rlimit old{};
    void (*old_handler)(int);
    explicit FileSizeLimit(rlim_t bytes) {
        old_handler = signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit lim = old;
        lim.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old);
        signal(SIGXFSZ, old_handler);
    }
};

}  // namespace

TEST(DosStreams, TextModeWritesCrLfAndReadsItBack) {
    TempDrive d;
    DFILE* f = pc::dos::fopen(*d.st, "FORM.TXT", "w");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(dfputs("one\ntwo\n", f), 8);
    EXPECT_EQ(dfprintf(f, "%d-%s\n", 42, "x"), 5);
    EXPECT_EQ(dfputc('\n', f), '\n');
    EXPECT_EQ(dfclose(f), 0);
    EXPECT_EQ(d.read("FORM.TXT"), "one\r\ntwo\r\n42-x\r\n\r\n");

    f = pc::dos::fopen(*d.st, "form.txt", "rt");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_stream(f), "one\ntwo\n42-x\n\n");
    EXPECT_TRUE(dfeof(f));
    EXPECT_EQ(dfclose(f), 0);

    f = pc::dos::fopen(*d.st, "BIN.DAT", "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(dfwrite("a\nb\r\n", 1, 5, f), 5u);
    EXPECT_EQ(dfclose(f), 0);
    EXPECT_EQ(d.read("BIN.DAT"), "a\nb\r\n");
}

TEST(DosStreams, TextModeReadingStopsAtCtrlZAndKeepsLoneCr) {
    TempDrive d;
    std::string body(4095, 'a');  // the CR LF pair straddles the stream buffer's end
    d.file("T.TXT", body + "\r\nx\ry\r\n\x1Atrailing");
    DFILE* f = pc::dos::fopen(*d.st, "T.TXT", "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_stream(f), body + "\nx\ry\n");
    EXPECT_EQ(dfgetc(f), -1);
    dfclose(f);

    f = pc::dos::fopen(*d.st, "T.TXT", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(dfgetc(f), 'a');
    std::string raw(10000, '\0');
    EXPECT_EQ(dfread(raw.data(), 1, raw.size(), f), 4094u + 2 + 5 + 1 + 8);
    EXPECT_EQ(raw.substr(4094, 8), "\r\nx\ry\r\n\x1A");
    EXPECT_TRUE(dfeof(f));
    dfclose(f);
}

TEST(DosStreams, SeekTellAndUpdateMode) {
    TempDrive d;
    d.file("S.DAT", "0123456789");
    DFILE* f = pc::dos::fopen(*d.st, "S.DAT", "rb+");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(dfgetc(f), '0');
    EXPECT_EQ(dftell(f), 1);
    ASSERT_EQ(dfseek(f, -3, SEEK_END_), 0);
    EXPECT_EQ(dfgetc(f), '7');
    ASSERT_EQ(dfseek(f, 2, SEEK_SET_), 0);
    EXPECT_EQ(dfputs("AB", f), 2);
    EXPECT_EQ(dftell(f), 4);
    ASSERT_EQ(dfseek(f, -1, SEEK_CUR_), 0);
    EXPECT_EQ(dfgetc(f), 'B');
    EXPECT_EQ(dfgetc(f), '4');
    EXPECT_EQ(dfclose(f), 0);
    EXPECT_EQ(d.read("S.DAT"), "01AB456789");

    // Append mode writes at the end whatever the position.
    f = pc::dos::fopen(*d.st, "S.DAT", "ab");
    ASSERT_NE(f, nullptr);
    dfseek(f, 0, SEEK_SET_);
    dfputs("Z", f);
    EXPECT_EQ(dfclose(f), 0);
    EXPECT_EQ(d.read("S.DAT"), "01AB456789Z");

    // A read-only stream refuses writes and says so.
    f = pc::dos::fopen(*d.st, "S.DAT", "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(dfputc('x', f), -1);
    EXPECT_TRUE(dferror(f));
    dfclose(f);
    EXPECT_EQ(pc::dos::fopen(*d.st, "NONE.DAT", "r"), nullptr);
    EXPECT_EQ(d.st->error, pc::kErrFileNotFound);
}

TEST(DosStreams, FailedWritesAreReportedByFlushAndClose) {
    TempDrive d;
    {
        FileSizeLimit limit(100);  // the disk is full after 100 bytes
        DFILE* f = pc::dos::fopen(*d.st, "BIG.DAT", "wb");
        ASSERT_NE(f, nullptr);
        std::string data(1000, 'x');
        EXPECT_EQ(dfwrite(data.data(), 1, data.size(), f), data.size());  // still buffered
        EXPECT_EQ(dfflush(f), -1);
        EXPECT_TRUE(dferror(f));
        EXPECT_EQ(dfclose(f), -1);

        // The same failure found only at close.
        f = pc::dos::fopen(*d.st, "FORM.TXT", "w");
        ASSERT_NE(f, nullptr);
        for (int i = 0; i < 30; ++i) dfputs("line\n", f);
        EXPECT_EQ(dfclose(f), -1);

        // Handles: a short count, then -1 with "disk full".
        int h = pc::dos::creat(*d.st, "H.DAT");
        ASSERT_GE(h, 0);
        EXPECT_EQ(pc::dos::write(*d.st, h, data.data(), 150), 100);
        EXPECT_EQ(pc::dos::write(*d.st, h, data.data(), 10), -1);
        EXPECT_EQ(d.st->error, pc::kErrDiskFull);
        pc::dos::close(*d.st, h);
    }
    EXPECT_EQ(fs::file_size(d.path("BIG.DAT")), 100u);
}

TEST(DosHandles, OpenModesLengthTruncationAndBadHandles) {
    TempDrive d;
    d.file("F.DAT", "hello world");
    pc::DosState& st = *d.st;
    int h = pc::dos::open(st, "f.dat", O_RDONLY_);
    ASSERT_GE(h, 5);  // 0..4 are the standard handles
    EXPECT_EQ(pc::dos::filelength(st, h), 11);
    EXPECT_EQ(pc::dos::lseek(st, h, -5, SEEK_END_), 6);
    char buf[16] = {};
    EXPECT_EQ(pc::dos::read(st, h, buf, sizeof buf), 5);
    EXPECT_STREQ(buf, "world");
    EXPECT_EQ(pc::dos::write(st, h, "x", 1), -1);
    EXPECT_EQ(d.st->error, pc::kErrAccessDenied);
    EXPECT_EQ(pc::dos::close(st, h), 0);
    EXPECT_EQ(pc::dos::close(st, h), -1);
    EXPECT_EQ(d.st->error, pc::kErrInvalidHandle);
    EXPECT_EQ(pc::dos::read(st, 99, buf, 1), -1);

    // A write of zero bytes cuts the file at the current position.
    h = pc::dos::open(st, "F.DAT", O_RDWR_);
    ASSERT_GE(h, 0);
    pc::dos::lseek(st, h, 5, SEEK_SET_);
    EXPECT_EQ(pc::dos::write(st, h, "", 0), 0);
    pc::dos::close(st, h);
    EXPECT_EQ(d.read("F.DAT"), "hello");

    // The read-only attribute keeps a file from being deleted or written, by anyone.
    chmod(d.path("F.DAT").c_str(), 0444);
    EXPECT_EQ(pc::dos::unlink(st, "F.DAT"), -1);
    EXPECT_EQ(d.st->error, pc::kErrAccessDenied);
    EXPECT_EQ(pc::dos::creat(st, "F.DAT"), -1);
    EXPECT_EQ(pc::dos::open(st, "F.DAT", O_WRONLY_), -1);
    EXPECT_EQ(pc::dos::fopen(st, "F.DAT", "a"), nullptr);
    EXPECT_EQ(d.read("F.DAT"), "hello");
    h = pc::dos::open(st, "F.DAT", O_RDONLY_);
    EXPECT_GE(h, 0);
    pc::dos::close(st, h);
}

TEST(DosHandles, ShutdownFlushesOpenStreams) {
    TempDrive d;
    DFILE* f = pc::dos::fopen(*d.st, "LEFT.TXT", "w");
    ASSERT_NE(f, nullptr);
    dfputs("unsaved\n", f);
    int h = pc::dos::creat(*d.st, "H.DAT");
    ASSERT_GE(h, 0);
    EXPECT_EQ(d.read("LEFT.TXT"), "");
    pc::dos::flush_all(*d.st);
    EXPECT_EQ(d.read("LEFT.TXT"), "unsaved\r\n");
    EXPECT_TRUE(d.st->streams.empty());
    EXPECT_EQ(pc::dos::close(*d.st, h), -1);  // closed as well
}

TEST(DosHandles, DeviceNamesAreDevicesNotFiles) {
    TempDrive d;
    pc::DosState& st = *d.st;
    // NUL takes what is written and reads as empty, in any directory and with any extension.
    for (const char* nul : {"NUL", "nul.txt", "SUB\\NUL.DAT"}) {
        int h = pc::dos::creat(st, nul);
        ASSERT_GE(h, 0) << nul;
        EXPECT_EQ(pc::dos::write(st, h, "abc", 3), 3) << nul;
        char c;
        EXPECT_EQ(pc::dos::read(st, h, &c, 1), 0) << nul;
        pc::dos::close(st, h);
    }
    // The devices with nothing attached cannot be opened, and leave no file behind.
    for (const char* dev : {"CON", "prn.txt", "AUX", "LPT1.DOC", "COM2", "CLOCK$"}) {
        EXPECT_LT(pc::dos::creat(st, dev), 0) << dev;
        EXPECT_LT(pc::dos::open(st, dev, O_RDONLY_), 0) << dev;
    }
    EXPECT_TRUE(std::filesystem::is_empty(d.root));
    // Longer names that begin like a device are files.
    int h = pc::dos::creat(st, "CONSOLE.TXT");
    EXPECT_GE(h, 0);
    pc::dos::close(st, h);
    EXPECT_TRUE(std::filesystem::exists(d.path("CONSOLE.TXT")));
}

TEST(DosHandles, RenameReplacesInOneStepAndCommitSyncs) {
    TempDrive d;
    pc::DosState& st = *d.st;
    d.file("OLD.TXT", "old");
    d.file("RO.TXT", "kept", 0444);
    fs::create_directory(d.path("SUB"));
    DFILE* f = pc::dos::fopen(st, "NEW.$$$", "w");
    ASSERT_NE(f, nullptr);
    dfputs("new\n", f);
    EXPECT_EQ(dfflush(f), 0);
    EXPECT_EQ(pc::dos::commit(st, dffileno(f)), 0);
    // The open stream goes on writing to the file under its new name.
    EXPECT_EQ(pc::dos::rename(st, "new.$$$", "OLD.TXT"), 0);
    EXPECT_FALSE(fs::exists(d.path("NEW.$$$")));
    dfputs("more\n", f);
    EXPECT_EQ(dfclose(f), 0);
    EXPECT_EQ(d.read("OLD.TXT"), "new\r\nmore\r\n");

    struct Case {
        const char *from, *to;
        int error;
    };
    const Case refused[] = {
        {"NONE.TXT", "X.TXT", pc::kErrFileNotFound},
        {"OLD.TXT", "RO.TXT", pc::kErrAccessDenied},  // a read-only file is not replaced
        {"OLD.TXT", "SUB", pc::kErrAccessDenied},
        {"SUB", "OTHER", pc::kErrAccessDenied},
        {"OLD.TXT", "NUL", pc::kErrAccessDenied},
        {"OLD.TXT", "NOPE\\X.TXT", pc::kErrPathNotFound},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        EXPECT_EQ(pc::dos::rename(st, c.from, c.to), -1);
        EXPECT_EQ(d.st->error, c.error);
    }
    EXPECT_EQ(d.read("OLD.TXT"), "new\r\nmore\r\n");
    EXPECT_EQ(d.read("RO.TXT"), "kept");
    // Into another folder of the drive.
    EXPECT_EQ(pc::dos::rename(st, "OLD.TXT", "SUB\\MOVED.TXT"), 0);
    EXPECT_EQ(d.read("SUB/MOVED.TXT"), "new\r\nmore\r\n");
    EXPECT_EQ(pc::dos::commit(st, 99), -1);
    EXPECT_EQ(d.st->error, pc::kErrInvalidHandle);
}

TEST(DosHandles, NewAndTemporaryFilesNeverTakeANameThatIsThere) {
    TempDrive d;
    pc::DosState& st = *d.st;
    // Whatever holds a name, a new file is not made there and the holder is left as it was.
    d.file("USER.TXT", "mine");
    fs::create_directory(d.path("SUB"));
    fs::create_symlink("USER.TXT", d.path("LINK.TXT"));
    fs::create_symlink("GONE.TXT", d.path("DANGLING.TXT"));
    fs::create_symlink("/etc/passwd", d.path("OUT.TXT"));
    ASSERT_EQ(::mkfifo(d.path("FIFO.TXT").c_str(), 0600), 0);
    for (const char* name :
         {"USER.TXT", "user.txt", "SUB", "LINK.TXT", "DANGLING.TXT", "OUT.TXT", "FIFO.TXT"}) {
        SCOPED_TRACE(name);
        st.error = 0;
        EXPECT_EQ(pc::dos::creatnew(st, name), -1);
        EXPECT_TRUE(st.error == pc::kErrFileExists || st.error == pc::kErrAccessDenied) << st.error;
    }
    EXPECT_EQ(d.read("USER.TXT"), "mine");
    EXPECT_FALSE(fs::exists(d.path("GONE.TXT")));
    int h = pc::dos::creatnew(st, "FRESH.TXT");
    ASSERT_GE(h, 0);
    pc::dos::close(st, h);

    // A temporary name taken by any of them is passed over for the next one.
    auto occupy = [&](const std::string& name, int kind) {
        const fs::path p = d.path(name);
        switch (kind) {
            case 0:
                d.file(name, "mine");
                break;
            case 1:
                fs::create_directory(p);
                break;
            case 2:
                fs::create_symlink("NOWHERE", p);
                break;
            case 3:
                fs::create_symlink("USER.TXT", p);
                break;
            default:
                ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
        }
    };
    for (int kind = 0; kind < 5; ++kind) {
        SCOPED_TRACE(kind);
        st.temp_name = 0x1234560u + static_cast<uint32_t>(kind);
        char first[9];
        std::snprintf(first, sizeof first, "%08X", st.temp_name);
        occupy(std::string("SUB/") + first, kind);
        std::string dir = "SUB\\";
        h = pc::dos::creattemp(st, &dir);
        ASSERT_GE(h, 0) << st.error;
        EXPECT_EQ(dir.size(), 12u);
        EXPECT_NE(dir, std::string("SUB\\") + first);
        EXPECT_EQ(pc::dos::write(st, h, "t", 1), 1);
        // While it is open, a clean-up of stale temporary files cannot delete it.
        EXPECT_EQ(pc::dos::unlink(st, dir.c_str()), -1);
        EXPECT_EQ(st.error, pc::kErrSharingViolation);
        pc::dos::close(st, h);
        EXPECT_EQ(d.read("SUB/" + dir.substr(4)), "t");
    }
    std::string last = "SUB\\";
    h = pc::dos::creattemp(st, &last);
    pc::dos::close(st, h);
    EXPECT_EQ(pc::dos::unlink(st, last.c_str()), 0);
    EXPECT_EQ(d.read("USER.TXT"), "mine");
    std::string bad = "SUB";  // a folder is named with its backslash
    EXPECT_EQ(pc::dos::creattemp(st, &bad), -1);
}
