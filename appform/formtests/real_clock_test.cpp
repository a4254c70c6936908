// BOGLENET's intro screen on the real clock, as a user watches it in a window: the 3D name comes
// closer by one step a pass, and each presented frame shows one step more than the one before,
// never two. Frames are counted, not timed, so a loaded machine cannot make this fail.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "form/boglenet.h"
#include "machine/config.h"
#include "testkit/real_clock_host.h"
#include "testkit/testkit.h"

namespace {

TEST(RealClock, TheIntroObjectMovesOneStepPerPresentedFrame) {
    // The eye's distance at each presented frame of the approach (0.1 closer each pass).
    std::vector<double> dist;
    auto host = std::make_unique<testkit::RealClockHost>([&dist](const pc::Frame& f) {
        if (f.is_text || boglenet::CurAction != 0 || boglenet::CurSubAction != 0) return;
        if (dist.empty() || dist.back() != boglenet::FromDist) dist.push_back(boglenet::FromDist);
    });
    testkit::Scratch dir("boglenet_real_clock");
    for (const char* f : {"FONTLOW.DAT", "PALETTE.DAT", "NAME.3D", "BAR.3D"})
        std::filesystem::copy_file(std::filesystem::path(BOGLENET_DATA) / f, dir / f);
    pc::MachineConfig cfg;
    cfg.drive = dir.path().string();
    // The start-up report's key, then the intro screen until Esc.
    cfg.script_path = dir.write("script.txt", "key Space\nwait 1500\nkey Esc\n").string();
    ASSERT_EQ(testkit::RunOnHost(
                  cfg, std::move(host), [] { return boglenet::boglenet_main(0, nullptr); },
                  "BOGLENET", 140),
              0);
    ASSERT_GE(dist.size(), 10u) << "the approach was hardly shown";
    for (size_t i = 1; i < dist.size(); ++i)
        ASSERT_NEAR(dist[i - 1] - dist[i], 0.1, 1e-9) << "frame " << i << " of the approach";
}

}  // namespace
