// The window host's geometry: window sizes per mode and desktop, the minimum, the frame's place.
#include "host/window_fit.h"

#include <gtest/gtest.h>

#include <string>

#include "machine/config.h"

namespace {

using pc::WinRect;
using pc::WinSize;

TEST(WindowFit, OpensAtTheLargestWholeHorizontalFactorThatFits) {
    struct Case {
        int mode_w, mode_h, desk_w, desk_h;
        bool integer;
        WinSize want;
    } cases[] = {
        {720, 400, 1920, 1200, false, {1440, 1080}},  // twice the text width, 4:3 high
        {720, 400, 1920, 1050, false, {720, 540}},    // 1080 rows do not fit
        {640, 480, 1920, 1050, false, {1280, 960}},
        {640, 480, 1024, 768, false, {640, 480}},
        {320, 200, 1920, 1050, false, {1280, 960}},
        {320, 200, 1600, 1200, false, {1600, 1200}},
        {1024, 768, 800, 600, false, {800, 600}},   // too large at factor 1: 4:3 in the desktop
        {720, 400, 1600, 1200, true, {1440, 800}},  // integer: both axes, square pixels
        {320, 200, 1920, 1050, true, {1600, 1000}},
        {720, 400, 640, 480, true, {640, 355}},  // shrunk to fit, its own shape
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pc::window_size_for(c.mode_w, c.mode_h, c.desk_w, c.desk_h, c.integer), c.want)
            << c.mode_w << "x" << c.mode_h << " on " << c.desk_w << "x" << c.desk_h
            << (c.integer ? " integer" : "");
    }
}

TEST(WindowFit, MinimumIsTheModeAtFactorOne) {
    EXPECT_EQ(pc::minimum_window_size(720, 400, 1920, 1080, false), (WinSize{720, 540}));
    EXPECT_EQ(pc::minimum_window_size(320, 200, 1920, 1080, false), (WinSize{320, 240}));
    EXPECT_EQ(pc::minimum_window_size(720, 400, 1920, 1080, true), (WinSize{720, 400}));
    EXPECT_EQ(pc::minimum_window_size(1024, 768, 800, 600, false), (WinSize{800, 600}));
}

TEST(WindowFit, FrameRectangle) {
    // Sharp: the largest 4:3 rectangle, centred; a fitted window is filled whole.
    EXPECT_EQ(pc::frame_rect(720, 400, 1440, 1080, false), (WinRect{0, 0, 1440, 1080}));
    EXPECT_EQ(pc::frame_rect(720, 400, 1920, 1080, false), (WinRect{240, 0, 1440, 1080}));
    EXPECT_EQ(pc::frame_rect(320, 200, 1000, 1000, false), (WinRect{20, 140, 960, 720}));
    // Another mode in the text mode's window: whole columns when they fill 7/8 of the width.
    EXPECT_EQ(pc::frame_rect(640, 480, 1440, 1080, false), (WinRect{80, 60, 1280, 960}));
    EXPECT_EQ(pc::frame_rect(320, 200, 1440, 1080, false), (WinRect{80, 60, 1280, 960}));
    EXPECT_EQ(pc::frame_rect(800, 600, 1440, 1080, false), (WinRect{0, 0, 1440, 1080}));
    EXPECT_EQ(pc::frame_rect(1024, 768, 720, 540, false), (WinRect{0, 0, 720, 540}));
    // A size the user dragged to: the whole 4:3 rectangle.
    EXPECT_EQ(pc::frame_rect(640, 480, 1440, 1080, false, false), (WinRect{0, 0, 1440, 1080}));
    // Integer: the largest whole factor on both axes, centred, black around it.
    EXPECT_EQ(pc::frame_rect(720, 400, 1920, 1080, true), (WinRect{240, 140, 1440, 800}));
    EXPECT_EQ(pc::frame_rect(320, 200, 1600, 1200, true), (WinRect{0, 100, 1600, 1000}));
    // A window smaller than the mode: the mode's shape, reduced.
    EXPECT_EQ(pc::frame_rect(720, 400, 360, 400, true), (WinRect{0, 100, 360, 200}));
}

// The border grows the picture's rectangle at the picture's scale and is cut by the window; the
// picture itself keeps its place.
TEST(WindowFit, BorderAroundThePicture) {
    struct Case {
        const char* name;
        WinRect picture;
        int frame_w, lines, left, right, top, bottom, out_w, out_h;
        WinRect want;
    } cases[] = {
        {"640x480 in the text window",
         {80, 60, 1280, 960},
         640,
         480,
         16,
         0,
         9,
         7,
         1440,
         1080,
         {48, 42, 1312, 992}},
        // 320 pixels on 400 scan lines: 8 px and 8 + 6 lines at 4 and 2.4 output pixels each
        {"320x200", {80, 60, 1280, 960}, 320, 400, 8, 0, 8, 6, 1440, 1080, {48, 41, 1312, 993}},
        {"text full screen: cut at the top and bottom",
         {240, 0, 1440, 1080},
         720,
         400,
         18,
         0,
         8,
         6,
         1920,
         1080,
         {204, 0, 1476, 1080}},
        {"the fitted text window: no room",
         {0, 0, 1440, 1080},
         720,
         400,
         18,
         0,
         8,
         6,
         1440,
         1080,
         {0, 0, 1440, 1080}},
        {"no border", {80, 60, 1280, 960}, 640, 480, 0, 0, 0, 0, 1440, 1080, {}},
        {"no scan lines", {80, 60, 1280, 960}, 640, 0, 16, 0, 9, 7, 1440, 1080, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pc::border_rect(c.picture, c.frame_w, c.lines, c.left, c.right, c.top, c.bottom,
                                  c.out_w, c.out_h),
                  c.want)
            << c.name;
    }
}

TEST(WindowFit, PcScaleSetting) {
    struct Case {
        const char* env;
        bool ok, integer;
    } cases[] = {
        {"PC_SCALE=integer", true, true},   {"PC_SCALE=sharp", true, false},
        {"PC_SCALE=", true, false},         {"PC_SCALE=2", false, false},
        {"PC_SCALE=Integer", false, false},
    };
    for (const Case& c : cases) {
        const char* envp[] = {c.env, nullptr};
        pc::MachineConfig cfg;
        std::string err;
        EXPECT_EQ(pc::MachineConfig::from_environment(envp, &cfg, &err), c.ok) << c.env;
        EXPECT_EQ(cfg.integer_scale, c.integer) << c.env;
        if (!c.ok) {
            EXPECT_EQ(err.rfind(std::string(c.env) + ": expected integer", 0), 0u) << err;
        }
    }
}

}  // namespace
