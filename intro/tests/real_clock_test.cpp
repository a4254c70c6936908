// PYRE2 on the real clock, as a user watches it in a window: every frame the machine presents is
// recorded with the DAC it shows, and every step of every fade must reach the screen as a frame
// of its own. Frames are counted, not timed, so a loaded machine cannot make these fail.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "assets/introart.h"
#include "machine/machine.h"
#include "pyre2.h"
#include "screen.h"
#include "testkit/real_clock_host.h"
#include "testkit/testkit.h"

namespace {

using Dac = std::array<uint8_t, 768>;

// The DAC of each presented frame, a frame that shows the same DAC as the one before it left out.
struct Shown {
    std::vector<Dac> dacs;
    void record() {
        Dac d;
        for (int i = 0; i < 256; ++i)
            pc::Machine::current()->vga.get_dac(static_cast<uint8_t>(i), &d[i * 3], &d[i * 3 + 1],
                                                &d[i * 3 + 2]);
        if (dacs.empty() || dacs.back() != d) dacs.push_back(d);
    }
};

std::unique_ptr<pc::Host> recording_host(Shown* shown, testkit::Slowness slow = {}) {
    return std::make_unique<testkit::RealClockHost>([shown](const pc::Frame&) { shown->record(); },
                                                    slow);
}

// A fade's 30 steps: from 3 % up to 90 %, or from 97 % down to 10 %. A last step that the
// program replaces with another palette before the next retrace is never on the screen.
struct Fade {
    const char* name;
    const int8_t* palette;
    bool in;
    bool last_shown = true;
    std::vector<Dac> steps() const {
        std::vector<Dac> out;
        for (int k = 1; k <= (last_shown ? 30 : 29); ++k) {
            const float percent = in ? 3.0f * k : 100.0f - 3.0f * k;
            Dac d;
            for (int i = 0; i < 768; ++i)
                d[i] = static_cast<uint8_t>(static_cast<int>(float(palette[i]) * (percent / 100)));
            out.push_back(d);
        }
        return out;
    }
};

// Each fade's steps, in order, as consecutive presented frames, the fades one after another.
void expect_every_step_shown(const Shown& shown, const std::vector<Fade>& fades) {
    size_t from = 0;
    for (const Fade& fade : fades) {
        SCOPED_TRACE(fade.name);
        const std::vector<Dac> steps = fade.steps();
        size_t at = from;
        while (at < shown.dacs.size() && shown.dacs[at] != steps[0]) ++at;
        ASSERT_LT(at, shown.dacs.size()) << "the fade's first step was never presented";
        for (size_t k = 1; k < steps.size(); ++k)
            ASSERT_TRUE(at + k < shown.dacs.size() && shown.dacs[at + k] == steps[k])
                << "step " << k + 1 << " of " << steps.size() << " is not the frame after step "
                << k;
        from = at + steps.size();
    }
}

TEST(RealClock, EveryFadeOfTheIntroShowsItsThirtyStepsFrameByFrame) {
    Shown shown;
    testkit::Scratch dir("pyre2_real_clock");
    pc::MachineConfig cfg;
    // A key ends the final screen and one the credits; each waits until it is read.
    cfg.script_path = dir.write("script.txt", "key Space\nkey Space\n").string();
    int rc = testkit::RunOnHost(
        cfg, recording_host(&shown), [] { return pyre2::pyre2_main(0, nullptr); }, "PYRE2", 120);
    ASSERT_EQ(rc, 0);
    std::vector<Fade> fades;
    for (const char* title : {"title 1", "title 2", "title 3", "title 4"}) {
        fades.push_back({title, pyre2::palette, true});
        // The final screen starts black at once after the last title.
        fades.push_back({title, pyre2::palette, false, title[6] != '4'});
    }
    fades.push_back({"final screen", pyre2::palette, true});
    // The key that ended the final screen is read at once, and the credits start black.
    fades.push_back({"final screen", pyre2::palette, false, false});
    fades.push_back({"credits", pyre2::credpal, true});
    // The program ends at once after it, setting the text mode.
    fades.push_back({"credits", pyre2::credpal, false, false});
    expect_every_step_shown(shown, fades);
}

// A slow window (a present takes longer than a frame) that also wakes up late: the frames it
// cannot show are dropped, and still no two steps of a fade fall into one presented frame.
TEST(RealClock, ASlowLateHostStillShowsEveryFadeStep) {
    Shown shown;
    int rc = testkit::RunOnHost(
        {}, recording_host(&shown, {20'000'000, 3'000'000}),
        [] {
            pyre2::setgmode(0x13);
            static const int8_t black[768] = {};
            pyre2::setpalette(black);
            pyre2::putpacked(pyre2::hintro1, 101, 80, 192, 115, pyre2::screenmem());
            pyre2::fadeinout(0, 255, 30, pyre2::palette);
            pyre2::fadeinout(0, 255, -30, pyre2::palette);
            delay(100);
            pyre2::setgmode(3);
            return 0;
        },
        "PYRE2", 120);
    ASSERT_EQ(rc, 0);
    expect_every_step_shown(shown, {{"in", pyre2::palette, true}, {"out", pyre2::palette, false}});
}

}  // namespace
