// The host directory as drive C: names, listings, wildcards, directory search, paths.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dos/dos_state.h"
#include "testkit/temp_drive.h"

namespace fs = std::filesystem;
using pc::dos::DirEntry;
using testkit::TempDrive;

TEST(DosNames, HostNamesBecomeEightDotThreeOrStableAliases) {
    // Two names want README.TXT. The one spelled exactly so keeps it, and "readme.txt" gets an
    // alias although it would fit on its own. "noext" and "ok.c" have no rival and are just put in
    // upper case.
    std::vector<std::string> host = {"readme.txt",
                                     "README.TXT",
                                     "LongFileName.txt",
                                     "LongFileName2.txt",
                                     ".hidden",
                                     "a;b.exe",
                                     "noext",
                                     "x.tar.gz",
                                     "ok.c",
                                     "trail."};
    // An alias drops the characters DOS cannot hold, cuts the base to six and adds a number.
    // ".hidden" loses its dot and becomes HIDDEN~1, "a;b.exe" becomes AB~1.EXE, and in "x.tar.gz"
    // the last dot alone separates the extension, giving XTAR~1.GZ.
    std::vector<std::string> want = {"README~1.TXT", "README.TXT", "LONGFI~1.TXT", "LONGFI~2.TXT",
                                     "HIDDEN~1",     "AB~1.EXE",   "NOEXT",        "XTAR~1.GZ",
                                     "OK.C",         "TRAIL~1"};
    EXPECT_EQ(pc::dos::dos_names_for(host), want);

    // The same set in another order gives the same names.
    std::vector<std::string> rev(host.rbegin(), host.rend());
    // Reversing both lists keeps each name paired with its alias, so the numbers must not depend
    // on the order in which the host returns a folder.
    std::vector<std::string> rev_want(want.rbegin(), want.rend());
    EXPECT_EQ(pc::dos::dos_names_for(rev), rev_want);

    // Past ~9 the base gives way to the number.
    std::vector<std::string> many;
    // The numbers 101 to 111 have three digits throughout, so byte order is the same as counting
    // order.
    for (int i = 1; i <= 11; ++i) many.push_back("longname_" + std::to_string(100 + i) + ".text");
    std::vector<std::string> got = pc::dos::dos_names_for(many);
    EXPECT_EQ(got[0], "LONGNA~1.TEX");
    EXPECT_EQ(got[8], "LONGNA~9.TEX");
    // The base and the tail share eight characters: "~9" leaves room for six letters, "~10" for
    // five.
    EXPECT_EQ(got[9], "LONGN~10.TEX");
    EXPECT_EQ(got[10], "LONGN~11.TEX");

    // Names with no letter DOS can hold stay apart, in the order of their UTF-8 bytes.
    EXPECT_EQ(pc::dos::dos_names_for(
                  {"\u65e5\u672c\u8a9e.ans", "\u4e2d\u6587\u5b57.ans", "caf\u00e9.ans"}),
              (std::vector<std::string>{"_~2.ANS", "_~1.ANS", "CAF~1.ANS"}));

    // A name that fits keeps it even when it looks like an alias.
    EXPECT_EQ(pc::dos::dos_names_for({"long name.txt", "LONGNA~1.TXT"}),
              (std::vector<std::string>{"LONGNA~2.TXT", "LONGNA~1.TXT"}));
}

TEST(DosNames, ListingOrderAttributesAndDots) {
    TempDrive d;
    d.file("readme.txt");
    d.file("B.TXT", "12345");
    d.file(".profile");
    d.file("ro.txt");
    chmod(d.path("ro.txt").c_str(), 0444);
    fs::create_directory(d.path("SubDir"));
    fs::create_directory(d.path("rodir"));
    d.file("SubDir/inner.txt");
    chmod(d.path("rodir").c_str(), 0555);
    // The target does not exist, so the link must be missing from the listing below.
    fs::create_directory_symlink("/nonexistent-target", d.path("broken"));

    // The flag says that this folder is the root of the drive, which has no "." and ".." entries.
    // The call with false below gets both, ahead of the files.
    std::vector<DirEntry> root = pc::dos::list_dir(d.root, true);
    std::vector<std::string> names;
    for (auto& e : root) names.push_back(e.dos);
    EXPECT_EQ(names, (std::vector<std::string>{"B.TXT", "PROFIL~1", "README.TXT", "RO.TXT", "RODIR",
                                               "SUBDIR"}));
    // The indexes follow the order of the names above: 0 is B.TXT, 1 PROFIL~1, 3 RO.TXT, 4 RODIR
    // and 5 SUBDIR.
    EXPECT_EQ(root[0].attrib, FA_ARCH);
    EXPECT_EQ(root[0].size, 5u);
    // The leading dot of the host name is what sets the hidden attribute.
    EXPECT_EQ(root[1].attrib, FA_ARCH | FA_HIDDEN);
    EXPECT_EQ(root[3].attrib, FA_ARCH | FA_RDONLY);
    EXPECT_EQ(root[4].attrib, FA_DIREC);  // a directory is never read-only
    EXPECT_EQ(root[5].attrib, FA_DIREC);

    std::vector<DirEntry> sub = pc::dos::list_dir(d.path("SubDir"), false);
    ASSERT_EQ(sub.size(), 3u);
    EXPECT_EQ(sub[0].dos, ".");
    EXPECT_EQ(sub[1].dos, "..");
    EXPECT_EQ(sub[0].attrib, FA_DIREC);
    EXPECT_EQ(sub[2].dos, "INNER.TXT");
}

TEST(DosNames, DateAndTimeAreUtcDosWords) {
    uint16_t t, dt;
    // The constant is already noon, so three hours more give 15:25:07.
    pc::dos::dos_datetime(820497600 + 3 * 3600 + 25 * 60 + 7, &t, &dt);  // 1996-01-01 15:25:07
    EXPECT_EQ(dt, (16 << 9) | (1 << 5) | 1);
    // DOS keeps seconds in steps of two, so 7 seconds are stored as 3 and would read back as 6.
    EXPECT_EQ(t, (15 << 11) | (25 << 5) | 3);
    pc::dos::dos_datetime(0, &t, &dt);  // before 1980: the first DOS day
    // The year field counts from 1980 and cannot go below zero, so the word is clamped to year 0,
    // month 1, day 1, which is 33.
    EXPECT_EQ(dt, (1 << 5) | 1);
    EXPECT_EQ(t, 0);
}

TEST(DosWildcards, FindFirstSemantics) {
    // Base and extension are matched apart, as fields of eight and three characters filled up with
    // blanks. "*" without a dot asks for a blank extension and so misses README.TXT. What follows
    // a star in a field is ignored, so "A*Z.*" takes ABC.D. "?" also takes a blank: "README.TX?"
    // finds README.TX, while "README.T?" leaves a blank where TXT has its last letter.
    struct Case {
        const char* mask;
        const char* name;
        bool match;
    } cases[] = {
        {"*.*", "README.TXT", true},
        {"*.*", "NOEXT", true},
        {"*", "NOEXT", true},
        {"*", "README.TXT", false},
        {"*.", "NOEXT", true},
        {"*.", "A.B", false},
        {"*.TXT", "README.TXT", true},
        {"*.TXT", "README.TX", false},
        {"READ*.*", "README.TXT", true},
        {"R?ADME.TXT", "README.TXT", true},
        {"README.T?", "README.TXT", false},
        {"README.TX?", "README.TX", true},
        {"A?.*", "A.B", true},
        {"A??.*", "AB.B", true},
        {"?.*", "AB.B", false},
        {"A*Z.*", "ABC.D", true},
        {"*.T*", "X.TXT", true},
        {"*.T*", "X.CXT", false},
        {"*.*", ".", true},
        {"*.*", "..", true},
        {"readme.txt", "README.TXT", true},
        {"LONGFILENAME.TXT", "LONGFILE.TXT", true},
        {"*.C", "OK.C", true},
        {"*.C", "OK.CPP", false},
        {"B.TXT", "AB.TXT", false},
        {"", "A.B", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pc::dos::wildcard_match(c.mask, c.name), c.match) << c.mask << " vs " << c.name;
}

TEST(DosFind, AttributesDecideWhatIsListed) {
    TempDrive d;
    d.file("a.txt");
    d.file("b.dat");
    d.file(".secret");
    d.file("ro.txt");
    chmod(d.path("ro.txt").c_str(), 0444);
    fs::create_directory(d.path("sub"));
    // Both hidden and a directory, so it shows up just when both attributes are asked for.
    fs::create_directory(d.path(".git"));
    d.file("sub/x.txt");
    pc::DosState& st = d.dos();

    using V = std::vector<std::string>;
    // A plain search leaves out hidden files and directories but still lists the read-only file.
    EXPECT_EQ(testkit::DosListing(st, "*.*", 0), (V{"A.TXT", "B.DAT", "RO.TXT"}));
    EXPECT_EQ(testkit::DosListing(st, "*.*", FA_DIREC), (V{"A.TXT", "B.DAT", "RO.TXT", "SUB"}));
    EXPECT_EQ(testkit::DosListing(st, "*.*", FA_HIDDEN),
              (V{"A.TXT", "B.DAT", "RO.TXT", "SECRET~1"}));
    EXPECT_EQ(testkit::DosListing(st, "*.*", FA_DIREC | FA_HIDDEN),
              (V{"A.TXT", "B.DAT", "GIT~1", "RO.TXT", "SECRET~1", "SUB"}));
    EXPECT_EQ(testkit::DosListing(st, "*.TXT", FA_RDONLY | FA_ARCH), (V{"A.TXT", "RO.TXT"}));
    // The drive has no volume label, so a search for one comes back empty instead of listing
    // files.
    EXPECT_EQ(testkit::DosListing(st, "*.*", FA_LABEL), V{});
    EXPECT_EQ(testkit::DosListing(st, "sub\\*.*", FA_DIREC), (V{".", "..", "X.TXT"}));
    EXPECT_EQ(testkit::DosListing(st, "C:/SUB/*.TXT", 0), V{"X.TXT"});

    ffblk f;
    EXPECT_EQ(pc::dos::findfirst(st, "*.XYZ", &f, 0), -1);
    EXPECT_EQ(st.error, pc::kErrFileNotFound);
    // A missing folder and a mask that matches nothing give different errors: 3 for the path, 2
    // for the file.
    EXPECT_EQ(pc::dos::findfirst(st, "nosuch\\*.*", &f, 0), -1);
    EXPECT_EQ(st.error, pc::kErrPathNotFound);
    ASSERT_EQ(pc::dos::findfirst(st, "SUB", &f, FA_DIREC), 0);
    EXPECT_EQ(f.ff_attrib, FA_DIREC);
    // Running out after a match gives its own error, unlike a first search that finds nothing.
    EXPECT_EQ(pc::dos::findnext(st, &f), -1);
    EXPECT_EQ(st.error, pc::kErrNoMoreFiles);

    // Two searches run side by side.
    ffblk f1, f2;
    ASSERT_EQ(pc::dos::findfirst(st, "*.*", &f1, 0), 0);
    ASSERT_EQ(pc::dos::findfirst(st, "*.TXT", &f2, 0), 0);
    ASSERT_EQ(pc::dos::findnext(st, &f1), 0);
    ASSERT_EQ(pc::dos::findnext(st, &f2), 0);
    EXPECT_STREQ(f1.ff_name, "B.DAT");
    EXPECT_STREQ(f2.ff_name, "RO.TXT");
}

TEST(DosPaths, CaseInsensitiveLookupResolvesToTheHostFile) {
    TempDrive d;
    d.file("README.TXT", "upper");
    d.file("readme.txt", "lower");
    d.file("LongFileName.txt", "long");
    d.file("ok.c", "ok");
    fs::create_directory(d.path("SubDir"));
    d.file("SubDir/inner.txt", "inner");
    pc::DosState& st = d.dos();

    auto content = [&](const char* dos_path) -> std::string {
        int h = pc::dos::open(st, dos_path, O_RDONLY_);
        if (h < 0) return "error " + std::to_string(st.error);
        char buf[64];
        int n = pc::dos::read(st, h, buf, sizeof buf);
        pc::dos::close(st, h);
        return std::string(buf, n > 0 ? n : 0);
    };
    // Spelling does not choose the host file: the DOS name README.TXT belongs to the upper-case
    // file, and the lower-case one is reached through its alias.
    EXPECT_EQ(content("readme.txt"), "upper");
    EXPECT_EQ(content("README~1.TXT"), "lower");
    EXPECT_EQ(content("longfi~1.txt"), "long");
    EXPECT_EQ(content("longfilename.txt"), "error 2");  // DOS reads it as LONGFILE.TXT
    EXPECT_EQ(content("C:\\subdir\\INNER.TXT"), "inner");
    EXPECT_EQ(content("C:/SubDir/./inner.txt"), "inner");
    EXPECT_EQ(content("subdir\\..\\..\\..\\ok.c"), "ok");  // ".." stops at the root
    EXPECT_EQ(content("nosuch\\inner.txt"), "error 3");
    EXPECT_EQ(content("D:\\OK.C"), "error 15");
    // Opening a directory is refused as access denied, not reported as a missing file.
    EXPECT_EQ(content("SUBDIR"), "error 5");
    EXPECT_EQ(content(""), "error 3");
}

TEST(DosPaths, NewNamesAreStoredUpperCaseEightDotThree) {
    TempDrive d;
    fs::create_directory(d.path("sub"));
    pc::DosState& st = d.dos();
    // Names that are too long are cut to eight and three characters, but a character DOS does not
    // allow, a second dot or a wildcard makes the creation fail. Nothing is given an alias here,
    // unlike names that already exist on the host.
    struct Case {
        const char* dos;
        const char* host;  // nullptr: the name is refused
    } cases[] = {
        {"newfile.text", "NEWFILE.TEX"},
        {"toolongname.txt", "TOOLONGN.TXT"},
        {"sub\\inner.dat", "sub/INNER.DAT"},
        {"C:\\noext", "NOEXT"},
        {"a;b.txt", nullptr},
        {"two.dots.txt", nullptr},
        {"wild*.txt", nullptr},
        {"sp ace.txt", nullptr},
        {"nodir\\x.txt", nullptr},
        {"sub\\", nullptr},
    };
    for (const Case& c : cases) {
        int h = pc::dos::creat(st, c.dos);
        if (c.host) {
            EXPECT_GE(h, 0) << c.dos;
            EXPECT_TRUE(fs::exists(d.path(c.host))) << c.dos;
            pc::dos::close(st, h);
        } else {
            EXPECT_EQ(h, -1) << c.dos;
            EXPECT_NE(st.error, 0) << c.dos;
        }
    }
    // "sub", NEWFILE.TEX, TOOLONGN.TXT and NOEXT. INNER.DAT lies in "sub", which this count does
    // not enter, so a refused name that left a file in the root would make it five.
    EXPECT_EQ(std::distance(fs::directory_iterator(d.root), fs::directory_iterator()), 4);

    // Creating an existing name under another case truncates that file, making no second one.
    d.file("mixed.Txt", "old content");
    int h = pc::dos::creat(st, "MIXED.TXT");
    ASSERT_GE(h, 0);
    pc::dos::close(st, h);
    EXPECT_EQ(d.read("mixed.Txt"), "");
    // Holds on a host file system that tells upper from lower case, where a second file would have
    // been possible.
    EXPECT_FALSE(fs::exists(d.path("MIXED.TXT")));

    ASSERT_EQ(pc::dos::unlink(st, "mixed.txt"), 0);
    EXPECT_FALSE(fs::exists(d.path("mixed.Txt")));
    EXPECT_EQ(pc::dos::unlink(st, "mixed.txt"), -1);
    EXPECT_EQ(st.error, pc::kErrFileNotFound);
}

TEST(DosPaths, ChangeDirectoryAndCurrentDirectory) {
    TempDrive d;
    fs::create_directories(d.path("One/two"));
    d.file("One/two/deep.txt", "deep");
    pc::DosState& st = d.dos();
    char buf[80];
    ASSERT_EQ(pc::dos::getcwd(st, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "C:\\");
    ASSERT_EQ(pc::dos::chdir(st, "one\\TWO"), 0);
    pc::dos::getcwd(st, buf, sizeof buf);
    EXPECT_STREQ(buf, "C:\\ONE\\TWO");
    int h = pc::dos::open(st, "DEEP.TXT", O_RDONLY_);
    EXPECT_GE(h, 0);
    pc::dos::close(st, h);
    ASSERT_EQ(pc::dos::chdir(st, ".."), 0);
    pc::dos::getcwd(st, buf, sizeof buf);
    EXPECT_STREQ(buf, "C:\\ONE");
    EXPECT_EQ(pc::dos::chdir(st, "DEEP.TXT"), -1);
    EXPECT_EQ(pc::dos::chdir(st, "nosuch"), -1);
    // The six characters need a seventh byte for the closing NUL. The call must fail rather than
    // return a shortened path.
    EXPECT_EQ(pc::dos::getcwd(st, buf, 6), -1);  // "C:\ONE" needs 7 bytes
    // The leading backslash starts at the root, and both ".." stay there.
    ASSERT_EQ(pc::dos::chdir(st, "\\..\\.."), 0);
    pc::dos::getcwd(st, buf, sizeof buf);
    EXPECT_STREQ(buf, "C:\\");
}

TEST(DosPaths, ProgramPathOpensTheExecutable) {
    TempDrive d;
    fs::create_directory(d.path("Pack"));
    d.file("Pack/OrmView.exe", "program");
    pc::DosState& st = d.dos(d.path("Pack/OrmView.exe"));
    // The program lies inside the drive's root, so it gets an ordinary path on C: made of DOS
    // names.
    EXPECT_STREQ(pc::dos::progpath(st), "C:\\PACK\\ORMVIEW.EXE");
    int h = pc::dos::open(st, pc::dos::progpath(st), O_RDONLY_);
    EXPECT_GE(h, 0);
    pc::dos::close(st, h);

    TempDrive elsewhere;
    elsewhere.file("my program", "far away");
    pc::DosState& st2 = d.dos(elsewhere.path("my program"));
    // The folder is outside C:, so the program is shown on Z:. The space cannot stand in a DOS
    // name, so "my program" gets an alias.
    EXPECT_STREQ(pc::dos::progpath(st2), "Z:\\MYPROG~1");
    h = pc::dos::open(st2, pc::dos::progpath(st2), O_RDONLY_);
    ASSERT_GE(h, 0);
    // "far away" has eight bytes, which shows that the right host file was opened.
    EXPECT_EQ(pc::dos::filelength(st2, h), 8);
    pc::dos::close(st2, h);
}

TEST(DosPaths, ProgramDriveIsReadOnlyAndLendsItsDataFiles) {
    TempDrive user;
    TempDrive pack;
    pack.file("PROG.EXE", "program");
    pack.file("FONT.DAT", "pack font");
    pack.file("BOTH.DAT", "pack copy");
    user.file("BOTH.DAT", "user copy");
    pc::DosState& st = user.dos(pack.path("PROG.EXE"));

    // Reading a name of the current directory that only the program's folder has finds it
    // there; the user's own file of that name comes first; paths are taken as they are.
    auto read_all = [&](const char* name) {
        // Opens for reading only, which is the one mode that falls back to the program's folder.
        int h = pc::dos::open(st, name, O_RDONLY_);
        if (h < 0) return std::string("(none)");
        char buf[32] = {};
        int n = pc::dos::read(st, h, buf, sizeof buf);
        pc::dos::close(st, h);
        return std::string(buf, n > 0 ? n : 0);
    };
    EXPECT_EQ(read_all("FONT.DAT"), "pack font");
    EXPECT_EQ(read_all("font.dat"), "pack font");
    EXPECT_EQ(read_all("BOTH.DAT"), "user copy");
    // A full path gets no fallback: C: has no FONT.DAT of its own yet.
    EXPECT_EQ(read_all("C:\\FONT.DAT"), "(none)");
    EXPECT_EQ(read_all("Z:\\FONT.DAT"), "pack font");
    EXPECT_EQ(pc::dos::open(st, "FONT.DAT", O_RDWR_), -1);
    // Not found rather than denied, because an open for writing does not look on Z: at all.
    EXPECT_EQ(st.error, pc::kErrFileNotFound);

    // Nothing is written, made or deleted on Z:, even where the host would allow it.
    EXPECT_EQ(pc::dos::open(st, "Z:\\FONT.DAT", O_RDWR_), -1);
    EXPECT_EQ(st.error, pc::kErrAccessDenied);
    EXPECT_EQ(pc::dos::creat(st, "Z:\\NEW.TXT"), -1);
    EXPECT_EQ(st.error, pc::kErrAccessDenied);
    EXPECT_EQ(pc::dos::unlink(st, "Z:\\FONT.DAT"), -1);
    EXPECT_EQ(st.error, pc::kErrAccessDenied);
    EXPECT_FALSE(fs::exists(pack.path("NEW.TXT")));
    EXPECT_EQ(pack.read("FONT.DAT"), "pack font");
    // A write to a name that only Z: has makes the file on C:.
    int h = pc::dos::creat(st, "FONT.DAT");
    ASSERT_GE(h, 0);
    pc::dos::close(st, h);
    EXPECT_TRUE(fs::exists(user.path("FONT.DAT")));
}

namespace {

// File permissions are checked as another user while it lives (root reads every folder).
struct AsOtherUser {
    bool switched = ::geteuid() == 0;
    AsOtherUser() {
        if (switched) ::setfsuid(65534);
    }
    ~AsOtherUser() {
        // Has to run before the test makes or removes more files as root, so instances are kept in
        // inner blocks.
        if (switched) ::setfsuid(0);
    }
};

// A folder nested so deep beneath `root` that its host path is longer than the host allows (its
// parent's is not); the
// DOS path of the last one.
std::string deep_folder(const std::string& root) {
    // With its slash a level adds 201 bytes: 21 levels make 4221, over Linux's limit of 4096 for a
    // path, while 20 make 4020 and leave room for a short root.
    const std::string part(200, 'd');
    // The folders are made relative to an open descriptor, because the full path would become too
    // long to pass to the host.
    int fd = ::open(root.c_str(), O_PATH | O_DIRECTORY);
    std::string dos = "";
    for (int depth = 0; depth < 21; ++depth) {
        ::mkdirat(fd, part.c_str(), 0755);
        // Opened before the parent's descriptor is closed, since the new folder is reached through
        // it.
        int next = ::openat(fd, part.c_str(), O_PATH | O_DIRECTORY);
        ::close(fd);
        fd = next;
        // A level holds a single folder, so its alias is the first six letters and "~1". The first
        // level gets no backslash, which keeps the path relative to the current directory.
        dos += (depth ? "\\" : "") + std::string("DDDDDD~1");
    }
    ::close(fd);
    return dos;
}

}  // namespace

TEST(DosFind, AFolderThatCannotBeReadShowsItsDotsAndDeniesTheSearch) {
    TempDrive d;
    ::chmod(d.root.c_str(), 0755);
    std::filesystem::create_directory(d.path("NOREAD"));
    d.file("NOREAD/INSIDE.ANS");
    ::chmod(d.path("NOREAD").c_str(), 0311);  // no read permission, still entered
    // Write permission for the owner and nothing else, so reading is refused to the owner as well
    // as to others.
    d.file("NOREAD.ANS", "art", 0200);
    // Built before the user is switched, while this process may still write in the root.
    const std::string deep = deep_folder(d.root);
    struct Case {
        const char* what;
        std::string folder;
    };
    const Case cases[] = {{"no read permission", "NOREAD"}, {"a path past the host's limit", deep}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts anew for each case and ends with it, so the user is restored before the next one.
        AsOtherUser other;
        pc::DosState& st = d.dos();
        // Entering needs no read permission, so this works in both cases. It is the listing that
        // cannot be had.
        ASSERT_EQ(pc::dos::chdir(st, c.folder.c_str()), 0) << st.error;
        ffblk ff;
        std::vector<std::string> seen;
        for (int found = pc::dos::findfirst(st, "*.*", &ff, FA_DIREC); found == 0;
             found = pc::dos::findnext(st, &ff))
            seen.push_back(ff.ff_name);
        // The two dots come without reading the folder, so a program can still find its way out.
        EXPECT_EQ(seen, (std::vector<std::string>{".", ".."}));
        EXPECT_EQ(pc::dos::findfirst(st, "*.ANS", &ff, 0), -1);
        // Denied rather than "file not found": NOREAD does hold a matching file, and the answer
        // must not suggest that the folder was searched.
        EXPECT_EQ(st.error, pc::kErrAccessDenied);
        // ".." leads back out.
        EXPECT_EQ(pc::dos::chdir(st, ".."), 0);
    }
    {
        SCOPED_TRACE("a file without read permission");
        AsOtherUser other;
        pc::DosState& st = d.dos();
        EXPECT_EQ(pc::dos::open(st, "NOREAD.ANS", O_RDONLY_), -1);
        EXPECT_EQ(st.error, pc::kErrAccessDenied);
    }
    // An empty folder that can be read is no such case.
    std::filesystem::create_directory(d.path("EMPTY"));
    // Runs as the original user again, since the blocks above have ended.
    pc::DosState& st = d.dos();
    ASSERT_EQ(pc::dos::chdir(st, "EMPTY"), 0);
    ffblk ff;
    EXPECT_EQ(pc::dos::findfirst(st, "*.ANS", &ff, 0), -1);
    // This folder was really read and is empty, so the ordinary error for no match applies.
    EXPECT_EQ(st.error, pc::kErrFileNotFound);
    ::chmod(d.path("NOREAD").c_str(), 0755);
}
