// The smooth scroll on the real clock, as a user watches it in a window: a held key moves the
// picture one text row per presented frame, never two rows between two frames. Frames are
// counted, not timed, so a loaded machine cannot make this fail.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../ansi/ansi.h"
#include "../ansi/scroll.h"
#include "../common/settings.h"
#include "../common/textscreen.h"
#include "machine/config.h"
#include "testkit/real_clock_host.h"
#include "testkit/testkit.h"

namespace {

struct Case {
    const char* name;
    testkit::Slowness slow;
};

TEST(RealClock, HeldDownScrollsOneRowPerPresentedFrame) {
    const Case cases[] = {{"a quick host", {}},
                          {"a slow window that wakes up late", {20'000'000, 3'000'000}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The picture row at the top of each presented frame that moved, read from its cells:
        // every picture row starts with its number.
        std::vector<int> tops;
        auto host = std::make_unique<testkit::RealClockHost>(
            [&tops](const pc::Frame& f) {
                if (!f.is_text || f.text.cols < 5) return;
                int row = 0;
                for (int i = 0; i < 5; ++i) {
                    const uint8_t ch = f.text.chars[i];
                    if (ch < '0' || ch > '9') return;  // not the picture yet
                    row = row * 10 + (ch - '0');
                }
                if (tops.empty() || tops.back() != row) tops.push_back(row);
            },
            c.slow);
        testkit::Scratch dir("scroll_real_clock");
        pc::MachineConfig cfg;
        cfg.script_path = dir.write("script.txt", "wait 200\nhold Down 40\nwait 200\nkey Esc\n");
        const int rc = testkit::RunOnHost(
            cfg, std::move(host),
            [] {
                ormview::reset_settings();
                ormview::clear_buffer();
                ormview::bottom_row = 199;
                for (int r = 0; r <= 199; ++r) {
                    const std::string n = std::to_string(100000 + r).substr(1);
                    for (int i = 0; i < 5; ++i) {
                        ormview::charbuf[r * ormview::kPicCols + i] = static_cast<uint8_t>(n[i]);
                        ormview::attrbuf[r * ormview::kPicCols + i] = 0x07;
                    }
                }
                ormview::set_vmode(3);
                ormview::scroll(25);
                return 0;
            },
            "ORMVIEW", 200);
        ASSERT_EQ(rc, 0);
        ASSERT_GE(tops.size(), 2u);
        EXPECT_EQ(tops.front(), 0);
        EXPECT_GT(tops.back(), 10) << "the held key scrolled hardly at all";
        for (size_t i = 1; i < tops.size(); ++i)
            ASSERT_EQ(tops[i], tops[i - 1] + 1) << "frame " << i << " of the scroll";
    }
}

}  // namespace
