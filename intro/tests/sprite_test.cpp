// The save-under sprite.
#include <gtest/gtest.h>

#include <vector>

#include "mysprite.h"
#include "screen.h"

namespace {

using Picture = std::vector<uint8_t>;
Picture pattern() {
    Picture p(pyre2::SCREEN_BYTES);
    // One step right adds 13 and one step down 65, modulo 256, so background restored to a shifted
    // place would not match.
    for (unsigned i = 0; i < pyre2::SCREEN_BYTES; i++)
        p[i] = uint8_t(i * 13 + i / pyre2::SCREEN_WIDTH + 3);
    return p;
}

// A 4 x 3 frame with transparent holes.
const uint8_t kFrame[12] = {1, 0, 2, 3, 0, 4, 0, 5, 6, 7, 0, 8};
// No zeros, so this frame covers its whole rectangle; kEmpty is the opposite, transparent
// throughout.
const uint8_t kOther[12] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
const uint8_t kEmpty[12] = {};

TEST(Sprite, PutDrawsOpaquePixelsAndEraseRestoresExactly) {
    struct Case {
        int x, y;
    };
    // Inside, at the corners, and partly off every edge (clipped).
    const Case cases[] = {{10, 20}, {0, 0}, {316, 197}, {-2, 5}, {318, 50}, {40, -2}, {200, 198}};
    // At (316,197) the frame just fits, ending at 319 and 199. At (-2,5) its columns 2 and 3 land
    // on x 0 and 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        pyre2::Sprite s(2, 4, 3);
        s.alloc(1, kFrame);
        Picture p = pattern();
        const Picture before = p;
        s.put(1, int16_t(c.x), int16_t(c.y), p.data());
        // The position is kept as given, even when it is negative and the drawing is clipped.
        EXPECT_EQ(s.xsprite, c.x);
        EXPECT_EQ(s.ysprite, c.y);
        for (int y = 0; y < pyre2::SCREEN_HEIGHT; y++) {
            for (int x = 0; x < pyre2::SCREEN_WIDTH; x++) {
                int fx = x - c.x, fy = y - c.y;
                bool in = fx >= 0 && fx < 4 && fy >= 0 && fy < 3;
                // Zero stands both for a hole and for a place outside the frame; either way the
                // old pixel must show.
                uint8_t f = in ? kFrame[fy * 4 + fx] : 0;
                ASSERT_EQ(p[y * pyre2::SCREEN_WIDTH + x],
                          f ? f : before[y * pyre2::SCREEN_WIDTH + x]);
            }
        }
        s.erase(p.data());
        EXPECT_EQ(p, before);
    }
}

TEST(Sprite, EmptyFrameStillSavesAndMoves) {
    pyre2::Sprite s(1, 4, 3);
    s.alloc(1, kEmpty);
    Picture p = pattern();
    const Picture before = p;
    s.put(1, 100, 100, p.data());
    EXPECT_EQ(p, before);
    EXPECT_EQ(s.xsprite, 100);
    EXPECT_EQ(s.savebuffer[0], before[100 * pyre2::SCREEN_WIDTH + 100]);
    // The save buffer holds rows of 4, so its last entry 11 = 2 * 4 + 3 is pixel (103,102).
    EXPECT_EQ(s.savebuffer[11], before[102 * pyre2::SCREEN_WIDTH + 103]);
}

TEST(Sprite, SecondPutWithoutEraseSavesTheFirstDrawing) {
    pyre2::Sprite s(2, 4, 3);
    s.alloc(1, kFrame);
    s.alloc(2, kOther);
    Picture p = pattern();
    s.put(1, 50, 60, p.data());
    const Picture with_first = p;
    // The save buffer now holds the first drawing, so erase takes off the second frame alone. A
    // caller who wants the background back must erase before the next put.
    s.put(2, 50, 60, p.data());
    s.erase(p.data());
    EXPECT_EQ(p, with_first);
}

TEST(Sprite, EraseUsesThePlaceOfTheLastPut) {
    pyre2::Sprite s(1, 4, 3);
    s.alloc(1, kOther);
    Picture p = pattern();
    const Picture before = p;
    s.put(1, 30, 40, p.data());
    s.xsprite = 30;  // the caller's next place is elsewhere; erase still restores (30, 40)
    s.erase(p.data());
    EXPECT_EQ(p, before);
}

TEST(Sprite, GrabCopiesOnlyRectanglesInsideThePicture) {
    pyre2::Sprite s(2, 4, 3);
    Picture p = pattern();
    // 316 + 4 = 320 and 197 + 3 = 200, the last place where the frame still lies inside.
    s.grab(p.data(), 1, 316, 197);
    // Stops the test here on a null block, before the loop reads through it.
    ASSERT_NE(s.image[1], nullptr);
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 4; c++)
            EXPECT_EQ(s.image[1][r * 4 + c], p[(197 + r) * pyre2::SCREEN_WIDTH + 316 + c]);
    s.grab(p.data(), 2, 317, 10);  // passes x 320: a new block, nothing copied
    ASSERT_NE(s.image[2], nullptr);
    EXPECT_NE(s.image[2], s.image[1]);
    for (int i = 0; i < 12; i++) EXPECT_EQ(s.image[2][i], 0);
    s.grab(p.data(), 2, 10, 198);  // passes y 200
    for (int i = 0; i < 12; i++) EXPECT_EQ(s.image[2][i], 0);
}

}  // namespace
