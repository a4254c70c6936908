// Choosing the host from the machine's display setting; frames as a child sends them to its
// parent.
#include "host/host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "host/link.h"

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

// A child's frame reaches the parent's window with its border and its text layer; a message
// cut short is refused.
TEST(LinkFrame, CarriesTheBorderAndTheTextLayer) {
    pc::Frame f;
    f.width = 4;
    f.height = 2;
    f.pixels = {1, 2, 3, 4, 5, 6, 7, 8};
    f.border = {0x0000AA, 18, 0, 8, 6, 400};
    f.text_runs = {{1, 0, 3, 2, 0xFFFFFF, 0x000080, "Lindorm"}, {0, 1, 1, 1, 0x123456, 0, "x"}};
    const std::vector<uint8_t> bytes = pc::link::encode(f);
    pc::Frame got;
    ASSERT_TRUE(pc::link::decode(bytes, &got));
    EXPECT_EQ(got.pixels, f.pixels);
    EXPECT_EQ(got.border, f.border);
    EXPECT_EQ(got.text_runs, f.text_runs);
    EXPECT_FALSE(got.is_text);
    const std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 5);
    EXPECT_FALSE(pc::link::decode(cut, &got));
}
