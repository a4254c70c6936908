// Choosing the host from the machine's display setting.
#include "host/host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

pc::HostOptions options(const std::string& display) {
    pc::TerminalSettings term;
    term.term = "dumb";  // never the terminal the tests run in
    return pc::HostOptions(display, "HOSTTEST", false, false, term);
}

}  // namespace

TEST(MakeHost, HeadlessUnknownAndAWindowWithoutADisplay) {
    std::string err;
    auto headless = pc::make_host(options("headless"), &err);
    ASSERT_NE(headless, nullptr) << err;
    EXPECT_FALSE(headless->realtime());

    // Automatic with no display and no usable terminal: headless.
    auto automatic = pc::make_host(options(""), &err);
    ASSERT_NE(automatic, nullptr) << err;
    EXPECT_FALSE(automatic->realtime());

    EXPECT_EQ(pc::make_host(options("tv"), &err), nullptr);
    EXPECT_EQ(err, "PC_DISPLAY=tv: expected headless, window or terminal");

#if PC_WITH_SDL
    // SDL finds the display itself: without one the window cannot open.
    if (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"))
        GTEST_SKIP() << "a display is present";
    err.clear();
    EXPECT_EQ(pc::make_host(options("window"), &err), nullptr);
    EXPECT_EQ(err.rfind("PC_DISPLAY=window: ", 0), 0u) << err;
#else
    EXPECT_EQ(pc::make_host(options("window"), &err), nullptr);
    EXPECT_EQ(err, "PC_DISPLAY=window: this build has no window (built without SDL)");
#endif
}
