// The art renderer against ORMVIEW itself: every screenful of the text view, shot headless, is
// the matching band of rows of the renderer's picture, pixel for pixel, in 25 and 50 rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "art/art.h"
#include "ormview_run.h"

namespace fs = std::filesystem;

namespace {

namespace art = ormview::art;

// Pixels where the shot and the image differ (the first one described in *where).
long differences(const testkit::Image& s, const art::Image& img, std::string* where) {
    if (s.width != img.width || s.height != img.height) {
        *where = "size " + std::to_string(s.width) + "x" + std::to_string(s.height) + " against " +
                 std::to_string(img.width) + "x" + std::to_string(img.height);
        return -1;
    }
    long n = 0;
    for (int y = 0; y < s.height; ++y) {
        for (int x = 0; x < s.width; ++x) {
            const art::Rgb c = img.palette[img.at(x, y)];
            if (s.at(x, y) != (uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b)) {
                if (n++ == 0) *where = "first at " + std::to_string(x) + "," + std::to_string(y);
            }
        }
    }
    return n;
}

class ArtTextView : public OrmviewRun {
  protected:
    // Shows `file` in ORMVIEW's text view with `rows` rows, steps to every screenful, and
    // compares each shot with the renderer's rows. ExColor off shows attribute bit 7 blinking:
    // the shot may then be either phase.
    void check(const fs::path& file, int rows, bool excolor = true) {
        SCOPED_TRACE(file.filename().string() + " in " + std::to_string(rows) + " rows" +
                     (excolor ? "" : ", ExColor off"));
        const std::vector<uint8_t> data = testkit::ReadBytes(file);
        art::Picture pic;
        std::string err;
        ASSERT_TRUE(art::decode_ormview(data.data(), data.size(), rows, &pic, &err)) << err;
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::copy_file(file, dir_ / "PIC.ANS");

        // The screenfuls: the top row at 0, rows, 2 x rows ... and last the final position.
        const int last = pic.height - rows;
        std::vector<int> tops;
        for (int t = 0; t < last; t += rows) tops.push_back(t);
        tops.push_back(last);
        // A PgDn moves five rows from a position on a multiple of five, a Down one row.
        std::string script = "key Space\n";
        if (rows == 50) script += "key F5\n";
        if (!excolor) script += "key F7\n";
        script += "key Enter\nwait 100\n";
        int at = 0;
        for (size_t k = 0; k < tops.size(); ++k) {
            while (at < tops[k]) {
                const bool page = at % 5 == 0 && tops[k] - at >= 5;
                script += page ? "key PgDn\n" : "key Down\n";
                at += page ? 5 : 1;
            }
            script += "wait 50\nshot s" + std::to_string(k) + ".png\n";
        }
        script += "key Esc\nkey Esc\n";
        ASSERT_EQ(run_ormview(script, "PC_EMS=0"), 0);

        for (size_t k = 0; k < tops.size(); ++k) {
            SCOPED_TRACE("screenful at row " + std::to_string(tops[k]));
            testkit::Image s;
            ASSERT_TRUE(testkit::ReadPng(root_ / ("s" + std::to_string(k) + ".png"), &s));
            art::RenderOptions opt;
            opt.first_row = tops[k];
            opt.rows = rows;
            opt.blink = excolor ? art::Blink::Ice : art::Blink::On;
            std::string where;
            long diff = differences(s, art::render(pic, opt), &where);
            if (diff != 0 && !excolor) {
                opt.blink = art::Blink::Off;
                diff = differences(s, art::render(pic, opt), &where);
            }
            EXPECT_EQ(diff, 0) << where;
        }
    }
};

std::vector<fs::path> pack_pictures() {
    std::vector<fs::path> v;
    for (const auto& e : fs::directory_iterator(PACK)) {
        if (e.path().extension() == ".ANS") v.push_back(e.path());
    }
    std::sort(v.begin(), v.end());
    return v;
}

TEST_F(ArtTextView, PackPicturesIn25And50Rows) {
    const auto pics = pack_pictures();
    ASSERT_GE(pics.size(), 4u);
    for (const fs::path& p : pics) {
        check(p, 25);
        check(p, 50);
    }
}

TEST_F(ArtTextView, DocumentsAndFixtures) {
    check(HELP_ANS, 25);
    check(HELP_ANS, 50);
    check(TITLE_ANS, 25);
    check(fs::path(FIXTURE_DIR) / "NOZERO.ANS", 25);
}

// Blinking cells (PYRE's iCE backgrounds with ExColor off) in either phase of the blink.
TEST_F(ArtTextView, BlinkWithExColorOff) {
    check(fs::path(PACK) / "PYRE.ANS", 25, false);
}

}  // namespace
