// The routines that need the machine: the fades' DAC values and pace, the window copies to the
// screen, and whole runs of the intro inside the headless machine (mode restored, keys).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "assets/introart.h"
#include "machine/config.h"
#include "pc/pc.h"
#include "pyre2.h"
#include "screen.h"
#include "testkit/testkit.h"

namespace {

// Runs body as the DOS program of a fresh headless machine fed by script (may be empty).
int run_machine(const std::string& script, std::function<int()> body) {
    pc::MachineConfig cfg;
    testkit::Scratch dir("pyre2");
    if (!script.empty()) cfg.script_path = dir.write("script.txt", script).string();
    return testkit::RunInMachine(cfg, std::move(body), "PYRE2", 120);
}

void read_dac(uint8_t out[768]) {
    outp(0x3C7, 0);
    for (int i = 0; i < 768; i++) out[i] = inp(0x3C9);
}

TEST(Fade, ThirtyStepsOneRetraceEachEndAtNinetyAndTenPercent) {
    uint8_t in_dac[768], out_dac[768];
    uint32_t t0 = 0, t1 = 0, t2 = 0;
    int rc = run_machine("", [&] {
        pyre2::setgmode(0x13);
        t0 = pc_millis();
        pyre2::fadeinout(0, 255, 30, pyre2::palette);
        t1 = pc_millis();
        read_dac(in_dac);
        pyre2::fadeinout(0, 255, -30, pyre2::palette);
        t2 = pc_millis();
        read_dac(out_dac);
        pyre2::setgmode(3);
        return 0;
    });
    ASSERT_EQ(rc, 0);
    bool saw63 = false;
    for (int i = 0; i < 768; i++) {
        EXPECT_EQ(in_dac[i], int(float(pyre2::palette[i]) * 0.9f)) << i;
        EXPECT_EQ(out_dac[i], int(float(pyre2::palette[i]) * 0.1f)) << i;
        if (pyre2::palette[i] == 63) {
            saw63 = true;
            EXPECT_EQ(in_dac[i], 56);
            EXPECT_EQ(out_dac[i], 6);
        }
    }
    EXPECT_TRUE(saw63);
    // Each step waits for its own retrace: 30 frames of about 14.27 ms.
    EXPECT_GE(t1 - t0, 29 * 14u);
    EXPECT_LE(t1 - t0, 31 * 15u);
    EXPECT_GE(t2 - t1, 29 * 14u);
    EXPECT_LE(t2 - t1, 31 * 15u);
}

TEST(Fade, PartialRangeLeavesOtherColoursBlack) {
    uint8_t dac[768];
    run_machine("", [&] {
        pyre2::setgmode(0x13);
        pyre2::fadeinout(10, 20, 5, pyre2::palette);  // 20 % a step: ends at 100 %
        pyre2::fadeinout(0, 255, 0, pyre2::palette);  // no steps: nothing happens
        read_dac(dac);
        pyre2::setgmode(3);
        return 0;
    });
    for (int i = 0; i < 768; i++) {
        int c = i / 3;
        EXPECT_EQ(dac[i], c >= 10 && c <= 20 ? pyre2::palette[i] : 0) << i;
    }
}

TEST(Palette, LoadsEvenWhenTheHeapIsUsedUp) {
    // With the off-screen picture taking the last of the heap there is no room to pass a
    // table to the BIOS; the palette must still reach the DAC.
    uint8_t dac[768];
    run_machine("", [&] {
        pyre2::setgmode(0x13);
        std::vector<void*> taken;
        while (void* b = farmalloc(512)) taken.push_back(b);
        EXPECT_EQ(farmalloc(768), nullptr);
        pyre2::setpalette(pyre2::palette);
        read_dac(dac);
        for (void* b : taken) farfree(b);
        pyre2::setgmode(3);
        return 0;
    });
    for (int i = 0; i < 768; i++) EXPECT_EQ(dac[i], pyre2::palette[i]) << i;
}

TEST(ScreenWindows, PutWindowAndClrWinMoveWholeWordsOnly) {
    std::vector<uint8_t> screen(pyre2::SCREEN_BYTES);
    run_machine("", [&] {
        pyre2::setgmode(0x13);
        uint8_t* pic = static_cast<uint8_t*>(farmalloc(pyre2::SCREEN_BYTES));
        for (unsigned i = 0; i < pyre2::SCREEN_BYTES; i++) pic[i] = uint8_t(1 + i % 200);
        pyre2::cls(pyre2::screenmem());
        pyre2::putwindow(10, 20, 7, 3, FP_OFF(pic), FP_SEG(pic));  // odd width: 6 columns move
        std::memset(pic, 0x55, pyre2::SCREEN_BYTES);
        pyre2::blitscreen(pic);
        pyre2::putwindow(0, 0, 2, 1, FP_OFF(pic), FP_SEG(pic));
        pyre2::clrwin(100, 100, 5, 2, 0, 0xA000);  // odd width: 4 columns cleared
        std::memcpy(screen.data(), pyre2::screenmem(), pyre2::SCREEN_BYTES);
        farfree(pic);
        pyre2::setgmode(3);
        return 0;
    });
    for (int y = 0; y < pyre2::SCREEN_HEIGHT; y++) {
        for (int x = 0; x < pyre2::SCREEN_WIDTH; x++) {
            bool cleared = y >= 100 && y < 102 && x >= 100 && x < 104;
            ASSERT_EQ(screen[y * pyre2::SCREEN_WIDTH + x], cleared ? 0 : 0x55) << x << "," << y;
        }
    }
    std::vector<uint8_t> first(pyre2::SCREEN_BYTES);
    run_machine("", [&] {
        pyre2::setgmode(0x13);
        uint8_t* pic = static_cast<uint8_t*>(farmalloc(pyre2::SCREEN_BYTES));
        for (unsigned i = 0; i < pyre2::SCREEN_BYTES; i++) pic[i] = uint8_t(1 + i % 200);
        pyre2::cls(pyre2::screenmem());
        pyre2::putwindow(10, 20, 7, 3, FP_OFF(pic), FP_SEG(pic));
        std::memcpy(first.data(), pyre2::screenmem(), pyre2::SCREEN_BYTES);
        farfree(pic);
        pyre2::setgmode(3);
        return 0;
    });
    for (int y = 0; y < pyre2::SCREEN_HEIGHT; y++) {
        for (int x = 0; x < pyre2::SCREEN_WIDTH; x++) {
            bool in = y >= 20 && y < 23 && x >= 10 && x < 16;
            unsigned i = y * pyre2::SCREEN_WIDTH + x;
            ASSERT_EQ(first[i], in ? uint8_t(1 + i % 200) : 0) << x << "," << y;
        }
    }
}

// The whole intro in the machine; reports the video mode and the time at its end.
struct Outcome {
    int rc = -1, mode_after = -1, bda_mode_after = -1;
    uint32_t ms = 0;
};
Outcome run_intro(const std::string& script) {
    Outcome o;
    o.rc = run_machine(script, [&] {
        char name[] = "PYRE2";
        char* argv[] = {name, nullptr};
        int r = pyre2::pyre2_main(1, argv);
        REGS regs{};
        regs.h.ah = 0x0F;
        int86(0x10, &regs, &regs);
        o.mode_after = regs.h.al & 0x7F;
        o.bda_mode_after = peekb(0x40, 0x49);
        o.ms = pc_millis();
        return r;
    });
    return o;
}

// Titles: 4 x (fade in, 500 ms, fade out); the final screen's fade and 200 ms; a fade out;
// the credits' fade in and out: 13 fades of 30 frames.
constexpr uint32_t kFadeMs = 428, kTitlesToLoopMs = 4 * (2 * kFadeMs + 500) + kFadeMs + 200;

TEST(IntroRun, EndsInTheTextModeItFound) {
    Outcome o = run_intro("wait 7000\nkey Space\nwait 1000\nkey Space\n");
    EXPECT_EQ(o.rc, 0);
    EXPECT_EQ(o.mode_after, 3);
    EXPECT_EQ(o.bda_mode_after, 3);
}

TEST(IntroRun, KeyDuringTheTitlesEndsTheAnimationAtItsFirstTest) {
    // The key waits through all four titles and the final screen's fade; the animation then
    // ends at once, the key is read after the fade out, and the second key comes 1000 ms
    // later during the credits.
    Outcome o = run_intro("key Space\nwait 1000\nkey Space\n");
    EXPECT_EQ(o.rc, 0);
    uint32_t end = kTitlesToLoopMs + kFadeMs + 1000 + kFadeMs;
    EXPECT_GE(o.ms, end - 50);
    EXPECT_LE(o.ms, end + 100);
}

TEST(IntroRun, TwoCodeKeyEndsAnimationAndCredits) {
    // F1 gives 0 and then its scan code: the second code is found waiting by the credits,
    // which fade in and straight out. No second key is needed (the script would run out).
    Outcome o = run_intro("wait 6500\nkey F1\n");
    EXPECT_EQ(o.rc, 0);
    EXPECT_EQ(o.mode_after, 3);
    uint32_t loop_end = 6500;
    EXPECT_GE(o.ms, loop_end + 3 * kFadeMs - 50);
    EXPECT_LE(o.ms, loop_end + 3 * kFadeMs + 200);
}

TEST(IntroRun, SingleKeyLeavesTheCreditsWaiting) {
    Outcome o = run_intro("wait 6500\nkey Space\n");
    EXPECT_EQ(o.rc, 124);  // the credits wait for a key the script does not give
}

}  // namespace
