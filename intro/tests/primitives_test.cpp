// The mode-13h primitives on plain pictures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "assets/introart.h"
#include "pyre2.h"
#include "screen.h"

namespace {

using Picture = std::vector<uint8_t>;
Picture picture(uint8_t fill = 0) {
    // Parentheses pick the constructor that takes a size and a fill value; braces would ask for a
    // list of two elements.
    return Picture(pyre2::SCREEN_BYTES, fill);
}
// Gives a reference into the row-by-row buffer without a range check: an x of 320 would silently
// reach the first pixel of the next row.
uint8_t& px(Picture& p, int x, int y) {
    return p[y * pyre2::SCREEN_WIDTH + x];
}
// A picture whose every pixel tells its place.
Picture pattern() {
    Picture p = picture();
    // Values wrap at 256: pixel (0,1) is 2240 + 3 + 1 = 2244, stored as 196. The pixel to the
    // right is 7 higher and the one below 195 higher, modulo 256, so a copy that is off by one
    // column or row does not match.
    for (unsigned i = 0; i < pyre2::SCREEN_BYTES; i++)
        p[i] = uint8_t(i * 7 + i / pyre2::SCREEN_WIDTH * 3 + 1);
    return p;
}

// The data are pairs of colour and run length. Drawing ends when the lengths have filled the
// rectangle, whose corners are inclusive, and the return value is the number of bytes used.
TEST(PutPacked, RunsFillTheRectangleInReadingOrder) {
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        int ulx, uly, lrx, lry;
        std::vector<uint8_t> want;  // the rectangle after drawing over a background of 9
        unsigned bytes;
    };
    // In the zero-length case the lengths 2 + 0 + 4 fill the 3 x 2 rectangle; the pair 5, 0 draws
    // nothing but still counts, hence 6 bytes. Colour 0 moves the position on without writing, so
    // 3 x 1, 0 x 4, 3 x 1 leaves four pixels of background in the middle.
    const Case cases[] = {
        {"one run per row", {1, 3, 2, 3}, 10, 5, 12, 6, {1, 1, 1, 2, 2, 2}, 4},
        {"run across the row end", {1, 4, 2, 2}, 10, 5, 12, 6, {1, 1, 1, 1, 2, 2}, 4},
        {"zero-length run is consumed", {1, 2, 5, 0, 2, 4}, 0, 0, 2, 1, {1, 1, 2, 2, 2, 2}, 6},
        {"colour 0 lets the background show",
         {3, 1, 0, 4, 3, 1},
         0,
         0,
         2,
         1,
         {3, 9, 9, 9, 9, 3},
         6},
        {"one run covers several rows", {4, 9}, 300, 197, 302, 199, {4, 4, 4, 4, 4, 4, 4, 4, 4}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Picture p = picture(9);
        std::vector<uint8_t> data = c.data;
        data.push_back(77);  // must never be read
        data.push_back(77);
        EXPECT_EQ(pyre2::putpacked(data.data(), c.ulx, c.uly, c.lrx, c.lry, p.data()), c.bytes);
        int w = c.lrx - c.ulx + 1;
        for (size_t i = 0; i < c.want.size(); i++)
            EXPECT_EQ(px(p, c.ulx + int(i) % w, c.uly + int(i) / w), c.want[i]) << i;
        // Nothing outside the rectangle changed.
        size_t changed = 0;
        // The rectangle has just been compared pixel by pixel, so equal totals of pixels that
        // differ from 9 mean that no such pixel lies outside it.
        for (uint8_t v : p) changed += v != 9;
        size_t drawn = 0;
        for (uint8_t v : c.want) drawn += v != 9;
        EXPECT_EQ(changed, drawn);
    }
}

TEST(PutPacked, EmbeddedPicturesFillTheirPlacesExactly) {
    struct Case {
        const char* name;
        const uint8_t* data;
        unsigned size;
        int ulx, uly, lrx, lry;
    };
    const Case cases[] = {
        {"hintro1", pyre2::hintro1, pyre2::hintro1_size, 101, 80, 192, 115},
        {"hintro2", pyre2::hintro2, pyre2::hintro2_size, 102, 80, 188, 114},
        {"hintro3", pyre2::hintro3, pyre2::hintro3_size, 59, 80, 266, 116},
        {"hintro4", pyre2::hintro4, pyre2::hintro4_size, 109, 80, 226, 115},
        {"pyredeco", pyre2::pyredeco, pyre2::pyredeco_size, 0, 0, 160, 99},
        {"pyretxt1", pyre2::pyretxt1, pyre2::pyretxt1_size, 77, 42, 245, 144},
        {"pyretxt3", pyre2::pyretxt3, pyre2::pyretxt3_size, 21, 22, 296, 185},
        {"mycreds", pyre2::mycreds, pyre2::mycreds_size, 29, 1, 280, 39},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned total = 0;
        // Run lengths sit at the odd offsets. Their sum must be the area, such as 92 * 36 = 3312
        // for hintro1, or drawing would stop before the end of the data or run past it.
        for (unsigned i = 1; i < c.size; i += 2) total += c.data[i];
        EXPECT_EQ(total, unsigned((c.lrx - c.ulx + 1) * (c.lry - c.uly + 1)));
        // A colour 0 run would leave this fill visible inside the rectangle too, so the loop below
        // tests just the pixels outside.
        Picture p = picture(0xEE);
        EXPECT_EQ(pyre2::putpacked(c.data, c.ulx, c.uly, c.lrx, c.lry, p.data()), c.size);
        for (int y = 0; y < pyre2::SCREEN_HEIGHT; y++) {
            for (int x = 0; x < pyre2::SCREEN_WIDTH; x++) {
                bool outside = x < c.ulx || x > c.lrx || y < c.uly || y > c.lry;
                if (outside) {
                    ASSERT_EQ(px(p, x, y), 0xEE) << x << "," << y;
                }
            }
        }
    }
}

TEST(PutImage, CopiesOddWidthsWholeAndSkipsEmptyBlocks) {
    std::vector<uint8_t> block = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    Picture p = picture();
    // Columns 317 to 319 touch the right edge. With a width of 3, a copy in whole words would lose
    // the third column.
    pyre2::putimage(317, 10, 3, 5, block.data(), p.data());
    for (int r = 0; r < 5; r++)
        for (int c = 0; c < 3; c++) EXPECT_EQ(px(p, 317 + c, 10 + r), block[r * 3 + c]);
    Picture q = picture();
    pyre2::putimage(0, 0, 0, 5, block.data(), q.data());
    pyre2::putimage(0, 0, 3, 0, block.data(), q.data());
    EXPECT_EQ(q, picture());
}

TEST(TransPut, LeavesOutColourZero) {
    std::vector<uint8_t> block = {1, 0, 2, 0, 3, 0};
    Picture p = picture(9);
    // Takes inclusive corners where putimage takes a width and height: 5..7 by 7..8 is the 3 x 2
    // block.
    pyre2::transput(5, 7, 7, 8, block.data(), p.data());
    const uint8_t want[2][3] = {{1, 9, 2}, {9, 3, 9}};
    for (int r = 0; r < 2; r++)
        for (int c = 0; c < 3; c++) EXPECT_EQ(px(p, 5 + c, 7 + r), want[r][c]);
    EXPECT_EQ(px(p, 8, 7), 9);
}

TEST(CTransPut, RecordLengthsAndTheEnd) {
    // Skip 5 (2 bytes, the second ignored), copy 3 with a 0 among them, skips of 127 up to
    // near the end, then a copy record that passes pixel 64000.
    std::vector<uint8_t> s = {128 + 5, 0xEE, 3, 7, 0, 9};
    // Pixels passed so far: 5 skipped and 3 copied.
    unsigned covered = 8;
    // Runs 503 times and stops at 8 + 503 * 127 = 63889, which leaves 111 pixels for the last
    // record.
    while (covered + 127 <= pyre2::SCREEN_BYTES - 2) {
        s.push_back(255);
        s.push_back(0x55);
        covered += 127;
    }
    unsigned left = pyre2::SCREEN_BYTES - covered;
    // A length byte of 128 or more would be read as a skip, so the copy record, here 111 + 3 =
    // 114, must stay within 127.
    ASSERT_LE(left + 3, 127u);
    s.push_back(uint8_t(left + 3));
    for (unsigned i = 0; i < left + 3; i++) s.push_back(uint8_t(40 + i));
    // Taken before the two guard bytes are added. The expected result thus counts the last record
    // whole, including its 3 bytes beyond the end of the picture.
    size_t stream_len = s.size();
    s.push_back(1);  // must never be read
    s.push_back(99);
    Picture p = picture(9);
    EXPECT_EQ(pyre2::ctransput(s.data(), p.data()), stream_len);
    EXPECT_EQ(px(p, 4, 0), 9);
    EXPECT_EQ(p[5], 7);
    EXPECT_EQ(p[6], 0);  // copied, colour 0 included
    EXPECT_EQ(p[7], 9);
    EXPECT_EQ(p[8], 9);
    EXPECT_EQ(p[covered - 1], 9);
    for (unsigned i = 0; i < left; i++) EXPECT_EQ(p[covered + i], uint8_t(40 + i));
}

TEST(FlipY, OverlappingMirrorReadsPixelsAlreadyWritten) {
    Picture p = pattern();
    Picture before = p;
    // Target column 159 + k takes source column 160 - k, left to right. Column 159 gets 160 first;
    // column 160 then reads 159, which already holds the old 160, so both end up with it. From
    // column 161 on the sources are still untouched: 161 takes 158 and 319 takes 0.
    pyre2::flipy(p.data(), 0, 0, 160, 99, 159, 0);
    for (int y : {0, 50, 99}) {
        EXPECT_EQ(px(p, 159, y), px(before, 160, y));
        EXPECT_EQ(px(p, 160, y), px(before, 160, y));
        for (int x = 161; x < 320; x++) ASSERT_EQ(px(p, x, y), px(before, 319 - x, y)) << x;
        for (int x = 0; x < 159; x++) ASSERT_EQ(px(p, x, y), px(before, x, y)) << x;
    }
    EXPECT_TRUE(std::equal(p.begin() + 100 * pyre2::SCREEN_WIDTH, p.end(),
                           before.begin() + 100 * pyre2::SCREEN_WIDTH));
}

TEST(FlipX, MirrorsRowsBottomFirst) {
    Picture p = pattern();
    Picture before = p;
    // Target row 99 + k takes row 99 - k. Row 99 lands on itself, 100 takes 98 and 198 takes 0;
    // the 100 source rows are then used up, so row 199 keeps its old content.
    pyre2::flipx(p.data(), 0, 0, 160, 99, 0, 99);
    for (int x : {0, 80, 160}) {
        EXPECT_EQ(px(p, x, 99), px(before, x, 99));
        for (int y = 100; y <= 198; y++) ASSERT_EQ(px(p, x, y), px(before, x, 198 - y)) << y;
        EXPECT_EQ(px(p, x, 199), px(before, x, 199));
    }
    EXPECT_EQ(px(p, 161, 150), px(before, 161, 150));
}

TEST(Blackout, ClearsTheInclusiveRectangleOnly) {
    Picture p = picture(5);
    // 3 columns by 2 rows with both corners included, hence the 6 zeros.
    pyre2::blackout(10, 20, 12, 21, p.data());
    size_t zeros = 0;
    for (uint8_t v : p) zeros += v == 0;
    EXPECT_EQ(zeros, 6u);
    EXPECT_EQ(px(p, 10, 20), 0);
    EXPECT_EQ(px(p, 12, 21), 0);
    EXPECT_EQ(px(p, 13, 21), 5);
}

TEST(CopyWindow, WidensByTheStepsAndClipsToThePicture) {
    Picture src = pattern();
    struct Case {
        int x1, y1, x2, y2, xs, ys;
        int l, t, r, b;  // the expected copied rectangle
    };
    // The steps widen the rectangle on both sides before it is clipped. In the third case the rows
    // -3..95 with a step of 5 become -8..100 and then 0..100, while the columns 17..84 with a step
    // of 4 become 13..88.
    const Case cases[] = {
        {100, 50, 167, 148, 0, 0, 100, 50, 167, 148},
        {100, 50, 167, 148, 10, 5, 90, 45, 177, 153},
        {17, -3, 84, 95, 4, 5, 13, 0, 88, 100},           // above the top
        {237, 107, 304, 205, 10, 2, 227, 105, 314, 199},  // below the bottom
        {0, 0, 319, 199, 0, 0, 0, 0, 319, 199},
    };
    for (const Case& c : cases) {
        Picture dst = picture(0xFF);
        pyre2::copywindow(src.data(), dst.data(), c.x1, c.y1, c.x2, c.y2, c.xs, c.ys);
        for (int y = 0; y < pyre2::SCREEN_HEIGHT; y++) {
            for (int x = 0; x < pyre2::SCREEN_WIDTH; x++) {
                bool in = x >= c.l && x <= c.r && y >= c.t && y <= c.b;
                ASSERT_EQ(px(dst, x, y), in ? px(src, x, y) : 0xFF) << x << "," << y;
            }
        }
    }
}

TEST(FadeLevel, EndValuesOfThirtyStepFades) {
    int8_t pal[768], out[768];
    for (int i = 0; i < 768; i++) pal[i] = int8_t(i % 64);
    // 30 steps in end at 90 %, out at 10 %.
    std::memset(out, 0x7F, sizeof out);
    // Results are cut, not rounded: 63 * 0.9 = 56.7 gives 56.
    pyre2::fadelevel(out, pal, 0, 255, 90.0f);
    EXPECT_EQ(out[63], 56);
    EXPECT_EQ(out[10], 9);
    // The level applies to pal and not to the previous output: 63 * 0.1 gives 6, whereas 56 * 0.1
    // would give 5.
    pyre2::fadelevel(out, pal, 0, 255, 10.0f);
    EXPECT_EQ(out[63], 6);
    EXPECT_EQ(out[9], 0);
    for (int i = 0; i < 768; i++) EXPECT_EQ(out[i], int8_t(int(float(pal[i]) * 0.1f))) << i;
    // Only the colours asked for change.
    std::memset(out, 0x7F, sizeof out);
    // Three bytes a colour, so colours 2 and 3 are bytes 6 to 11. Byte 11 holds 11 and becomes 5;
    // bytes 5 and 12 keep 0x7F, a value no palette entry here can produce.
    pyre2::fadelevel(out, pal, 2, 3, 50.0f);
    EXPECT_EQ(out[5], 0x7F);
    EXPECT_EQ(out[6], 3);
    EXPECT_EQ(out[11], 5);
    EXPECT_EQ(out[12], 0x7F);
}

}  // namespace
