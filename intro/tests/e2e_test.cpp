// PYRE2.EXE run headless through a script: screenshots of every stage compared with the
// pictures the rules give, and two runs compared byte for byte.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "assets/introart.h"
#include "pyre2.h"
#include "screen.h"
#include "testkit/testkit.h"

namespace {

using Picture = std::vector<uint8_t>;

using Shot = testkit::Image;

// What the display shows for each colour when palette is loaded at level percent.
std::vector<uint32_t> shown(const int8_t* pal, float percent) {
    std::vector<uint32_t> out(256);
    auto expand = [](int v) { return uint32_t((v << 2) | (v >> 4)); };
    for (int i = 0; i < 256; i++) {
        int c[3];
        for (int k = 0; k < 3; k++) c[k] = int(float(pal[i * 3 + k]) * (percent / 100.0f));
        out[i] = expand(c[0]) << 16 | expand(c[1]) << 8 | expand(c[2]);
    }
    return out;
}

// Compares a shot with a picture shown through colours; reports the first mismatch.
::testing::AssertionResult shows(const Shot& s, const Picture& p, const std::vector<uint32_t>& c) {
    if (s.width != pyre2::SCREEN_WIDTH || s.height != pyre2::SCREEN_HEIGHT)
        return ::testing::AssertionFailure() << "shot is " << s.width << "x" << s.height;
    for (int y = 0; y < pyre2::SCREEN_HEIGHT; y++)
        for (int x = 0; x < pyre2::SCREEN_WIDTH; x++)
            if (s.at(x, y) != c[p[y * pyre2::SCREEN_WIDTH + x]])
                return ::testing::AssertionFailure()
                       << "pixel (" << x << "," << y << ") is " << std::hex << s.at(x, y)
                       << ", colour " << std::dec << int(p[y * pyre2::SCREEN_WIDTH + x])
                       << " shows as " << std::hex << c[p[y * pyre2::SCREEN_WIDTH + x]];
    return ::testing::AssertionSuccess();
}

// The final screen without the figure, composed by the rules from the embedded pictures.
Picture composition() {
    Picture p(pyre2::SCREEN_BYTES, 0);
    pyre2::putpacked(pyre2::pyredeco, 0, 0, 160, 99, p.data());
    pyre2::flipy(p.data(), 0, 0, 160, 99, 159, 0);
    pyre2::flipx(p.data(), 0, 0, 160, 99, 0, 99);
    pyre2::flipx(p.data(), 159, 0, 319, 99, 159, 99);
    pyre2::putpacked(pyre2::pyretxt1, 77, 42, 245, 144, p.data());
    pyre2::putpacked(pyre2::pyretxt3, 21, 22, 296, 185, p.data());
    return p;
}

const uint8_t* const kFrames[11] = {pyre2::morph1, pyre2::morph2,  pyre2::morph3, pyre2::morph4,
                                    pyre2::morph5, pyre2::morph6,  pyre2::morph7, pyre2::morph8,
                                    pyre2::morph9, pyre2::morph10, pyre2::morph11};

// Draws frame f (1-based) at (x, y), clipped, colour 0 transparent.
void draw_frame(Picture& p, int f, int x, int y) {
    for (int r = 0; r < 95; r++)
        for (int c = 0; c < 67; c++) {
            int px = x + c, py = y + r;
            uint8_t v = kFrames[f - 1][r * 67 + c];
            if (v && px >= 0 && px < pyre2::SCREEN_WIDTH && py >= 0 && py < pyre2::SCREEN_HEIGHT)
                p[py * pyre2::SCREEN_WIDTH + px] = v;
        }
}

// Position of the figure in pass n (1-based), straight from the path formula.
void path_at(int n, int* x, int* y) {
    float a = 0;
    for (int i = 1; i < n; i++) {
        a = float(a + 0.02);
        if (a > 6.28318) a = 0;
    }
    float r = float(std::sin(double(4 * a)) * 100);
    int xo = int(std::cos(double(a)) * r), yo = int(std::sin(double(a)) * r);
    yo = -yo;
    yo = int(yo * 0.6);
    xo = int(xo * 1.2);
    *x = 127 + xo;
    *y = 53 + yo;
}

// Frame drawn in pass n: 1 for 52 passes, 2..10 for 3 each, 11 for 54, 10..2 for 3 each, 1
// for 54, and so on.
int frame_at(int n) {
    if (n <= 52) return 1;
    n -= 52;
    const int cycle = 27 + 54 + 27 + 54;
    n = (n - 1) % cycle;
    if (n < 27) return 2 + n / 3;
    n -= 27;
    if (n < 54) return 11;
    n -= 54;
    if (n < 27) return 10 - n / 3;
    return 1;
}

// Stages of a run and where the script takes their shots (ms after the previous shot).
const char* const kScript =
    "wait 680\n"
    "shot title1.png\n"
    "wait 1356\n"
    "shot title2.png\n"
    "wait 1356\n"
    "shot title3.png\n"
    "wait 1356\n"
    "shot title4.png\n"
    "wait 1200\n"
    "shot final.png\n"
    "wait 1500\n"
    "shot pass_a.png\n"
    "wait 1427\n"
    "shot pass_b.png\n"
    "key Space\n"
    "wait 1000\n"
    "shot credits.png\n"
    "key Space\n";

// The whole output of a run (stdout then stderr).
struct IntroRun {
    testkit::ExeRun run;
    int status;
    std::string out;
    explicit IntroRun(testkit::ExeRun r)
        : run(std::move(r)), status(run.status), out(run.out + run.err) {}
    std::string file(const std::string& name) const { return run.dir.read(name); }
};

IntroRun run_exe() {
    return IntroRun(testkit::RunExe(PYRE2_EXE, kScript));
}

class IntroE2E : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        first_ = new IntroRun(run_exe());
        second_ = new IntroRun(run_exe());
    }
    static void TearDownTestSuite() {
        delete first_;
        delete second_;
    }
    static Shot shot(const std::string& name) {
        Shot s;
        EXPECT_TRUE(testkit::ReadPng(first_->run.dir / name, &s)) << name;
        return s;
    }
    static IntroRun* first_;
    static IntroRun* second_;
};
IntroRun* IntroE2E::first_ = nullptr;
IntroRun* IntroE2E::second_ = nullptr;

TEST_F(IntroE2E, RunsToTheEndAndTwoRunsAreByteIdentical) {
    EXPECT_EQ(first_->status, 0) << first_->out;
    EXPECT_EQ(second_->status, 0) << second_->out;
    EXPECT_EQ(first_->out, second_->out);
    for (const char* n : {"title1.png", "title2.png", "title3.png", "title4.png", "final.png",
                          "pass_a.png", "pass_b.png", "credits.png"}) {
        std::string a = first_->file(n), b = second_->file(n);
        EXPECT_FALSE(a.empty()) << n;
        EXPECT_EQ(a, b) << n;
    }
}

TEST_F(IntroE2E, EachTitleShowsAloneAtItsPlaceAtNinetyPercent) {
    struct Title {
        const char* shot;
        const uint8_t* data;
        int x1, y1, x2, y2;
    };
    const Title titles[] = {
        {"title1.png", pyre2::hintro1, 101, 80, 192, 115},
        {"title2.png", pyre2::hintro2, 102, 80, 188, 114},
        {"title3.png", pyre2::hintro3, 59, 80, 266, 116},
        {"title4.png", pyre2::hintro4, 109, 80, 226, 115},
    };
    std::vector<uint32_t> colours = shown(pyre2::palette, 90);
    for (const Title& t : titles) {
        SCOPED_TRACE(t.shot);
        Picture p(pyre2::SCREEN_BYTES, 0);
        pyre2::putpacked(t.data, t.x1, t.y1, t.x2, t.y2, p.data());
        EXPECT_TRUE(shows(shot(t.shot), p, colours));
    }
}

TEST_F(IntroE2E, FinalScreenIsTheMirroredCompositionWithTheFigureAtItsStart) {
    Shot s = shot("final.png");
    Picture p = composition();
    draw_frame(p, 1, 127, 53);
    EXPECT_TRUE(shows(s, p, shown(pyre2::palette, 90)));

    // Where neither lettering layer nor the figure lies, the screen is mirror-symmetric about
    // column 159.5 (column 159 repeats 160) and row 99, and row 199 is black.
    Picture over(pyre2::SCREEN_BYTES, 0);
    pyre2::putpacked(pyre2::pyretxt1, 77, 42, 245, 144, over.data());
    pyre2::putpacked(pyre2::pyretxt3, 21, 22, 296, 185, over.data());
    draw_frame(over, 1, 127, 53);
    auto free_at = [&](int x, int y) { return over[y * pyre2::SCREEN_WIDTH + x] == 0; };
    int checked = 0;
    for (int y = 0; y <= 198; y++) {
        for (int x = 0; x < pyre2::SCREEN_WIDTH; x++) {
            int mx = x >= 161 ? 319 - x : x == 159 ? 160 : x;
            int my = y >= 100 ? 198 - y : y;
            if (!free_at(x, y) || !free_at(mx, my)) continue;
            ASSERT_EQ(s.at(x, y), s.at(mx, my)) << x << "," << y;
            checked++;
        }
    }
    EXPECT_GT(checked, 30000);
    for (int x = 0; x < pyre2::SCREEN_WIDTH; x++) EXPECT_EQ(s.at(x, 199), 0u) << x;
}

// The screen during the animation is the composition with the figure of pass n at its place
// on the path. Finds n; -1 if no pass in the first 1000 matches.
int matching_pass(const Shot& s) {
    Picture base = composition();
    std::vector<uint32_t> colours = shown(pyre2::palette, 90);
    for (int n = 1; n <= 1000; n++) {
        int x, y;
        path_at(n, &x, &y);
        Picture p = base;
        draw_frame(p, frame_at(n), x, y);
        if (shows(s, p, colours)) return n;
    }
    return -1;
}

TEST_F(IntroE2E, AnimationFollowsThePathAtOnePassPerFrame) {
    int a = matching_pass(shot("pass_a.png"));
    int b = matching_pass(shot("pass_b.png"));
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    // The loop starts about 6050 ms into the run and the first shot is taken about 7450 ms
    // in: some 98 frames; the next shot 1427 ms (100 frames) later.
    EXPECT_NEAR(a, 98, 3);
    EXPECT_NEAR(b - a, 100, 1);
}

TEST_F(IntroE2E, CreditsShowInTheirOwnPalette) {
    Picture p(pyre2::SCREEN_BYTES, 0);
    pyre2::putpacked(pyre2::mycreds, 29, 1, 280, 39, p.data());
    EXPECT_TRUE(shows(shot("credits.png"), p, shown(pyre2::credpal, 90)));
}

TEST(IntroE2EMemory, WithoutRoomForTheOffScreenPictureItSaysSoInTextMode) {
    const testkit::ExeRun r = testkit::RunExe(PYRE2_EXE, "key Space\n", {"PC_CONVMEM=40"});
    EXPECT_EQ(r.status, 1);
    // The final text screen is printed at exit only in a text mode.
    EXPECT_NE((r.out + r.err).find("PYRE2 needs 64000 bytes of free memory."), std::string::npos);
}

}  // namespace
