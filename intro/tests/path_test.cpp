// The figure's path and frame sequence.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "pyre2.h"

namespace {

// One pass of the animation as the tests see it: passes() copies position and step sizes from the
// globals of pyre2 after movesprite(), and keeps the angle that call worked from, so a test can
// recompute the position itself.
struct Pos {
    int x, y, dx, dy;
    float angle;  // at the start of the pass
};

// The positions of n passes from the start, as the animation loop computes them.
std::vector<Pos> passes(int n) {
    // The animation state is global, so without this reset a run would go on from wherever an
    // earlier test left it.
    pyre2::resetanimation();
    std::vector<Pos> out;
    for (int i = 0; i < n; i++) {
        float a = pyre2::angle;
        pyre2::movesprite();
        out.push_back({pyre2::newx, pyre2::newy, pyre2::changeinx, pyre2::changeiny, a});
        pyre2::advanceangle();
    }
    return out;
}

TEST(Path, StartsAtTheCentreAndSpansTheRose) {
    std::vector<Pos> p = passes(315);
    EXPECT_EQ(p[0].x, 127);
    EXPECT_EQ(p[0].y, 53);
    int minx = 999, maxx = -999, miny = 999, maxy = -999, maxdx = 0, maxdy = 0;
    for (const Pos& q : p) {
        minx = std::min(minx, q.x), maxx = std::max(maxx, q.x);
        miny = std::min(miny, q.y), maxy = std::max(maxy, q.y);
        maxdx = std::max(maxdx, q.dx), maxdy = std::max(maxdy, q.dy);
    }
    // The rose's furthest offset is 92 before scaling: 92 * 1.2 cuts to 110 and 92 * 0.6 to 55,
    // which gives 127 -/+ 110 and 53 -/+ 55.
    EXPECT_EQ(minx, 17);
    EXPECT_EQ(maxx, 237);
    EXPECT_EQ(miny, -2);
    EXPECT_EQ(maxy, 108);
    EXPECT_EQ(maxdx, 10);
    EXPECT_EQ(maxdy, 5);
}

TEST(Path, PositionsFollowTheTruncatedFormula) {
    std::vector<Pos> p = passes(40);
    for (const Pos& q : p) {
        float r = float(std::sin(double(4 * q.angle)) * 100);
        int xo = int(std::cos(double(q.angle)) * r), yo = int(std::sin(double(q.angle)) * r);
        // Offsets are cut to whole pixels before the scaling and again after it; scaling the uncut
        // value could land a pixel away.
        yo = int(-yo * 0.6);
        xo = int(xo * 1.2);
        EXPECT_EQ(q.x, 127 + xo);
        EXPECT_EQ(q.y, 53 + yo);
    }
    // Pass 2: angle 0.02, radius 7.99..., x offset 7 * 1.2 -> 8, y offset -0 -> 0.
    EXPECT_EQ(p[1].x, 135);
    EXPECT_EQ(p[1].y, 53);
}

TEST(Path, RevolutionTakes315PassesAndRestartsAtExactlyZero) {
    pyre2::resetanimation();
    int n = 0;
    // The angle is already 0 after the reset, so it is tested after the advance; the limit of 1000
    // ends the loop if 0 never returns.
    do {
        pyre2::advanceangle();
        n++;
    } while (pyre2::angle != 0.0f && n < 1000);
    EXPECT_EQ(n, 315);
    EXPECT_EQ(pyre2::angle, 0.0f);
    // The second revolution repeats the first.
    std::vector<Pos> p = passes(630);
    for (int i = 0; i < 315; i++) {
        ASSERT_EQ(p[i].x, p[i + 315].x) << i;
        ASSERT_EQ(p[i].y, p[i + 315].y) << i;
    }
}

TEST(FrameSequence, HoldsTheEndsAndStepsThroughTheMiddle) {
    pyre2::resetanimation();
    // Run-length of the frame drawn in each pass.
    std::vector<std::pair<int, int>> runs;
    // Each 27 is nine middle frames of 3 passes. The first hold is 52 passes, the later ones 54.
    for (int i = 0; i < 52 + 27 + 54 + 27 + 54 + 27; i++) {
        if (runs.empty() || runs.back().first != pyre2::current)
            runs.push_back({pyre2::current, 0});
        runs.back().second++;
        pyre2::nextframe();
    }
    std::vector<std::pair<int, int>> want = {{1, 52}};
    for (int f = 2; f <= 10; f++) want.push_back({f, 3});
    want.push_back({11, 54});
    for (int f = 10; f >= 2; f--) want.push_back({f, 3});
    want.push_back({1, 54});
    for (int f = 2; f <= 10; f++) want.push_back({f, 3});
    EXPECT_EQ(runs, want);
}

}  // namespace
