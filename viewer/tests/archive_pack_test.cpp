// ORMVIEW on an art pack as it comes, a ZIP archive as drive C:: the same browser, titles,
// pictures and music as the same files unpacked into a folder.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ormview_run.h"

namespace fs = std::filesystem;

namespace {

// Every file below `dir` into the ZIP `zip` (deflated), names relative to `dir`.
void zip_folder(const fs::path& dir, const fs::path& zip) {
    struct archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    ASSERT_EQ(archive_write_open_filename(a, zip.c_str()), ARCHIVE_OK);
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (!e.is_regular_file()) continue;
        const std::string data = testkit::ReadFile(e.path());
        archive_entry* en = archive_entry_new();
        archive_entry_set_pathname(en, fs::relative(e.path(), dir).c_str());
        archive_entry_set_filetype(en, AE_IFREG);
        archive_entry_set_perm(en, 0644);
        archive_entry_set_size(en, static_cast<la_int64_t>(data.size()));
        archive_write_header(a, en);
        archive_write_data(a, data.data(), data.size());
        archive_entry_free(en);
    }
    archive_write_close(a);
    archive_write_free(a);
}

class ArchivePack : public OrmviewRun {};

TEST_F(ArchivePack, BrowsesShowsAndPlaysAsTheUnpackedFolder) {
    for (const char* f : {"EYE.ANS", "SERPENT.ANS", "NIGHT.AGS", "ORMEN.MOD"})
        fs::copy_file(fs::path(PACK) / f, dir_ / f);
    fs::create_directories(dir_ / "Extra Art");
    fs::copy_file(fs::path(PACK) / "PYRE.ANS", dir_ / "Extra Art" / "pyre of the serpent.ans");
    const fs::path zip = root_ / "pack.zip";
    zip_folder(dir_, zip);

    // The browser, a picture opened from it, the subfolder with its long name, and the music.
    const std::string script =
        "key Space\nwait 200\ntext browser.txt\nkey Down\nkey Enter\nwait 300\ntext eye.txt\n"
        "shot eye.png\nkey Esc\nwait 200\nkey Home\nkey Enter\nwait 200\ntext sub.txt\nkey "
        "Down\nkey Down\n"
        "key Enter\nwait 300\ntext pyre.txt\nkey Esc\nwait 200\nkey Esc\n";
    std::vector<std::string> dumps = {"browser.txt", "eye.txt",  "eye.png",
                                      "sub.txt",     "pyre.txt", "music.wav"};
    auto run = [&](const std::string& env, const fs::path& cwd) {
        EXPECT_EQ(run_ormview(script,
                              "PC_EMS=0 PC_AUDIO=wav:" + (root_ / "music.wav").string() + " " + env,
                              "", ORMVIEW_EXE, cwd),
                  0)
            << testkit::ReadFile(root_ / "stderr.txt");
        std::vector<std::string> out;
        for (const std::string& d : dumps) out.push_back(testkit::ReadFile(root_ / d));
        return out;
    };
    const std::vector<std::string> folder = run("", dir_);
    fs::create_directories(root_ / "elsewhere");
    const std::vector<std::string> archive = run("PC_DRIVE=" + zip.string(), root_ / "elsewhere");
    for (size_t i = 0; i < dumps.size(); ++i) {
        EXPECT_FALSE(archive[i].empty()) << dumps[i];
        EXPECT_EQ(archive[i], folder[i]) << dumps[i] << " differs between the folder and the ZIP";
    }
    // The browser lists the archive's pictures with their SAUCE titles.
    EXPECT_NE(folder[0].find("The eye of the serpent"), std::string::npos) << folder[0];
    EXPECT_NE(folder[0].find("EXTRAA~1"), std::string::npos) << folder[0];
    EXPECT_NE(folder[3].find("PYREOF~1.ANS"), std::string::npos) << folder[3];
    EXPECT_EQ(folder[4].find("THE ORMEN PACK"), std::string::npos)
        << "not the picture: " << folder[4];
    EXPECT_EQ(testkit::ReadFile(root_ / "stderr.txt"), "");
}

TEST_F(ArchivePack, ReadOnlyAndRefusedWhenNoArchive) {
    // A file of the archive cannot be replaced, and nothing lands beside the archive.
    fs::copy_file(fs::path(PACK) / "EYE.ANS", dir_ / "EYE.ANS");
    const fs::path zip = root_ / "pack.zip";
    zip_folder(dir_, zip);
    fs::remove(dir_ / "EYE.ANS");
    EXPECT_EQ(run_ormview("key Space\nwait 200\ntext b.txt\nkey Esc\n",
                          "PC_EMS=0 PC_DRIVE=" + zip.string(), "", ORMVIEW_EXE, dir_),
              0);
    EXPECT_NE(testkit::ReadFile(root_ / "b.txt").find("EYE.ANS"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(dir_));

    // A file that is no archive ends the run at once, naming the setting.
    std::ofstream(root_ / "notes.zip") << "not a zip\n";
    EXPECT_EQ(run_ormview("key Esc\n", "PC_DRIVE=" + (root_ / "notes.zip").string()), 2);
    EXPECT_EQ(testkit::ReadFile(root_ / "stderr.txt"),
              "ORMVIEW: PC_DRIVE=" + (root_ / "notes.zip").string() +
                  ": expected a directory or an archive file (no archive format that can be "
                  "read)\n");
}

}  // namespace

namespace {

TEST_F(ArchivePack, GivenAsTheArgumentTheArchiveIsTheDrive) {
    // `ormview PACK.ZIP`, `ormview PACK.ZIP NAME` with the name as the archive holds it.
    fs::copy_file(fs::path(PACK) / "EYE.ANS", dir_ / "EYE.ANS");
    fs::copy_file(fs::path(PACK) / "SERPENT.ANS", dir_ / "the long serpent.ans");
    const fs::path zip = root_ / "pack.zip";
    zip_folder(dir_, zip);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const std::string script = "key Space\nwait 300\ntext first.txt\nkey Esc\nwait 200\nkey Esc\n";
    struct Case {
        std::string arg2;
        const char* shown;  // on the first screen
    };
    for (const Case& c : {Case{"", "THELON~1.ANS"}, Case{"the long serpent.ans", nullptr}}) {
        testkit::ExeOptions o;
        o.args = {zip.string()};
        if (!c.arg2.empty()) o.args.push_back(c.arg2);
        o.cwd = dir_;
        const testkit::ExeRun r =
            testkit::RunExe(ORMVIEW_EXE, script, testkit::Words("PC_EMS=0"), o, &*run_dir_);
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string first = testkit::ReadFile(root_ / "first.txt");
        if (c.shown) {
            EXPECT_NE(first.find(c.shown), std::string::npos) << first;
        } else {
            // The picture itself, not the browser.
            EXPECT_EQ(first.find("THE ORMEN PACK"), std::string::npos) << first;
            EXPECT_FALSE(first.empty());
        }
    }
    testkit::ExeOptions o;
    o.args = {zip.string(), "NOPE.ANS"};
    const testkit::ExeRun r = testkit::RunExe(ORMVIEW_EXE, "key Esc\n", {}, o, &*run_dir_);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "ormview: NOPE.ANS: no such file in " + zip.string() + "\n");
}

}  // namespace
