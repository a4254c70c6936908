// ormart's renders of the graphic views against ORMVIEW itself: every screenful of the view,
// shot headless while it scrolls to the end, is a band of rows of the rendered strip, pixel for
// pixel; the first band starts at the strip's top and the last ends at its bottom.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ormview_run.h"
#include "testkit/testkit.h"

namespace fs = std::filesystem;

namespace {

// Whether rows top .. top + shot height - 1 of the strip are the shot.
bool band_is(const testkit::Image& strip, int top, const testkit::Image& shot) {
    if (top < 0 || top + shot.height > strip.height) return false;
    const auto first = strip.rgb.begin() + static_cast<long>(top) * strip.width;
    return std::equal(shot.rgb.begin(), shot.rgb.end(), first);
}

struct ViewCase {
    const char* name;
    const char* args;  // ormart's view options
    const char* keys;  // browser keys from the start state (full screen, text) to the view
    int w, h;
    int hold;          // frames of PgDn between shots, less than a screenful of steps; 0: one shot
    int png_type = 3;  // the PNG's colour type: 3 a palette (at most 256 colours), 2 RGB
};

// 400 rows of shades, blocks and letters, every cell's colours and character drawn at random.
std::string busy_picture() {
    static const char kChars[] = {'\xb0', '\xb1', '\xb2', '\xdb', '\xdc', '\xdf', 'a', ' '};
    uint32_t seed = 1;
    auto next = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) % n);
    };
    std::string s;
    for (int y = 0; y < 400; ++y) {
        for (int x = 0; x < 80; ++x) {
            const int fg = next(16), bg = next(8);
            s += "\x1b[0;" + std::string(fg > 7 ? "1;" : "") + "3" + std::to_string(fg & 7) + ";4" +
                 std::to_string(bg) + "m" + kChars[next(8)];
        }
        if (y < 399) s += "\r\n";
    }
    return s;
}

class ArtGraphicViews : public OrmviewRun {
  protected:
    // Renders `file` with ormart, then shows it in ORMVIEW, shooting after every `hold` frames
    // of PgDn until the window stands still; each shot must be a band of the strip, at or below
    // the previous band and overlapping or touching it.
    void check(const ViewCase& c, const fs::path& file) {
        SCOPED_TRACE(std::string(c.name) + " of " + file.filename().string());
        fs::copy_file(file, dir_ / "PIC.ANS", fs::copy_options::overwrite_existing);
        testkit::ExeOptions o;
        o.args = testkit::Words(std::string("render ") + c.args + " -o strip.png PIC.ANS");
        o.cwd = dir_;
        const testkit::ExeRun r = testkit::RunExe(ORMART_EXE, "", {}, o);
        ASSERT_EQ(r.status, 0) << r.err;
        testkit::Image strip;
        ASSERT_TRUE(testkit::ReadPng(dir_ / "strip.png", &strip));
        const std::string png = testkit::ReadFile(dir_ / "strip.png");
        ASSERT_GT(png.size(), 25u);
        EXPECT_EQ(png[25], c.png_type);
        ASSERT_EQ(strip.width, c.w);
        ASSERT_GE(strip.height, c.h);
        fs::remove(dir_ / "strip.png");

        // Enough shots to reach the end with steps of one line.
        const int shots = c.hold == 0 ? 1 : 2 + (strip.height - c.h) / c.hold;
        std::string script = std::string("key Space\n") + c.keys + "key Enter\nwait 100\n";
        for (int k = 0; k < shots; ++k) {
            if (k > 0) script += "hold PgDn " + std::to_string(c.hold) + "\nwait 50\n";
            script += "shot s" + std::to_string(k) + ".png\n";
        }
        script += "key Esc\nkey Esc\n";
        ASSERT_EQ(run_ormview(script, "PC_EMS=0"), 0);

        int top = 0;
        for (int k = 0; k < shots; ++k) {
            SCOPED_TRACE("shot " + std::to_string(k));
            testkit::Image s;
            ASSERT_TRUE(testkit::ReadPng(root_ / ("s" + std::to_string(k) + ".png"), &s));
            ASSERT_EQ(s.width, c.w);
            ASSERT_EQ(s.height, c.h);
            int found = -1;
            for (int t = top; t <= top + c.h && found < 0; ++t) {
                if (band_is(strip, t, s)) found = t;
            }
            ASSERT_GE(found, 0) << "no band of the strip from row " << top << " on is the shot";
            if (k == 0) {
                EXPECT_EQ(found, 0);
            }
            top = found;
        }
        // The window stopped at the strip's last screenful.
        if (c.hold > 0) {
            EXPECT_EQ(top, strip.height - c.h);
        }
    }
};

TEST_F(ArtGraphicViews, EachViewScreenfulByScreenful) {
    const ViewCase cases[] = {
        // The unchained 320x200 mode, two pixel rows a text row: 150 rows scroll 100 lines.
        {"compact 320x200", "--view compact --mode 320x200", "key F6\n", 320, 200, 6},
        // 640x400 with the 8x8 font: 50 rows on the screen of 150.
        {"fullscreen 640x400, 50 rows", "--view fullscreen --mode 640x400 --rows 50",
         "key F2\nkey F5\n", 640, 400, 30},
        // The view shows its first screenful only (a key ends it).
        {"hicolor 320x200", "--view hicolor --mode 320x200",
         "key F6\nkey F3\nkey F3\nkey F3\nkey F3\nkey F3\n", 320, 200, 0},
    };
    for (const ViewCase& c : cases) check(c, fs::path(PACK) / "SERPENT.ANS");
}

TEST_F(ArtGraphicViews, HicolorStripGoesOnDownThePicture) {
    testkit::ExeOptions o;
    o.args = testkit::Words("render --view hicolor --mode 320x200 -o s.png " +
                            (fs::path(PACK) / "SERPENT.ANS").string());
    o.cwd = dir_;
    ASSERT_EQ(testkit::RunExe(ORMART_EXE, "", {}, o).status, 0);
    testkit::Image strip;
    ASSERT_TRUE(testkit::ReadPng(dir_ / "s.png", &strip));
    EXPECT_EQ(strip.height, 2 * 150);  // every row of the picture, two pixel rows each
}

TEST_F(ArtGraphicViews, BusyPictureInTheViewsThatScroll) {
    // Colours mixed for every pair: the 256-colour palette fills up and approximates, and the
    // 32k-colour view has more than a palette holds.
    const fs::path pic = run_dir_->write("busy.ans", busy_picture());
    const ViewCase cases[] = {
        // One pixel row a text row: the window's last step shows the row below the picture's
        // last, a strip of 401 rows.
        {"compact 640x400, 50 rows", "--view compact --mode 640x400 --rows 50",
         "key F6\nkey F3\nkey F5\n", 640, 400, 5},
        {"compact 1024x768", "--view compact --mode 1024x768",
         "key F6\nkey F2\nkey F2\nkey F2\nkey F2\nkey F2\n", 1024, 768, 5},
        {"fullscreen 640x480, 60 rows", "--view fullscreen --mode 640x480",
         "key F2\nkey F5\nkey F5\n", 640, 480, 40},
        // Far more than 256 mixed colours.
        {"hicolor 1024x768", "--view hicolor --mode 1024x768", "key F6\nkey F2\n", 1024, 768, 0, 2},
    };
    for (const ViewCase& c : cases) check(c, pic);
}

TEST_F(ArtGraphicViews, BadViewModeOrRows) {
    const struct {
        const char* args;
        const char* says;
    } bad[] = {
        {"--view gallery", "compact, fullscreen or hicolor"},
        {"--view compact --mode 640x350", "320x200, 640x400, 640x480, 800x600 or 1024x768"},
        {"--view hicolor --mode 640x400", "320x200, 640x480, 800x600 or 1024x768"},
        {"--view fullscreen --mode 800x600", "640x400 or 640x480"},
        {"--view fullscreen --mode 640x480 --rows 25", "60 rows"},
        {"--mode 640x480", "--view"},
        {"--view compact --cells 9", "--cells"},
    };
    fs::copy_file(fs::path(PACK) / "SERPENT.ANS", dir_ / "PIC.ANS");
    for (const auto& b : bad) {
        SCOPED_TRACE(b.args);
        testkit::ExeOptions o;
        o.args = testkit::Words(std::string("render ") + b.args + " PIC.ANS");
        o.cwd = dir_;
        const testkit::ExeRun r = testkit::RunExe(ORMART_EXE, "", {}, o);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(b.says), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir_ / "PIC.ANS.png"));
    }
}

}  // namespace
