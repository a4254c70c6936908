// Triangle rasteriser: rows Y1 + 1 to Y3, rounding of the span ends, clipping and rejection.
#include "3d/tri.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "form/gliblow.h"

namespace {

// Row -> (first, last) column of the colour 5; checks each row is one run.
using Rows = std::map<int, std::pair<int, int>>;

struct Canvas {
    std::vector<uint8_t> mem = std::vector<uint8_t>(boglenet::kScreenBytes, 0);
    Canvas() {
        boglenet::ScreenBuf = mem.data();
        boglenet::ClipLeft = 0, boglenet::ClipTop = 0, boglenet::ClipRight = 319,
        boglenet::ClipBottom = 199;
    }
    ~Canvas() { boglenet::ScreenBuf = nullptr; }
    Rows Filled() const {
        Rows r;
        for (int y = 0; y < 200; ++y) {
            int first = -1, last = -1, count = 0;
            for (int x = 0; x < 320; ++x) {
                if (mem[y * 320 + x] == 5) {
                    if (first < 0) first = x;
                    last = x;
                    ++count;
                } else {
                    EXPECT_EQ(mem[y * 320 + x], 0);
                }
            }
            if (first >= 0) {
                EXPECT_EQ(count, last - first + 1) << "row " << y << " is not one span";
                r[y] = {first, last};
            }
        }
        return r;
    }
};

Rows Span(std::initializer_list<std::pair<int, std::pair<int, int>>> l) {
    return Rows(l.begin(), l.end());
}

TEST(Tri, RowsAndSpansFromTheRules) {
    struct Case {
        const char* name;
        int x1, y1, x2, y2, x3, y3;
        Rows want;
    };
    Rows right10;  // (0,0),(10,0),(0,10): row y spans 0 .. 10 - y
    for (int y = 1; y <= 10; ++y) right10[y] = {0, 10 - y};
    Rows down;  // flat bottom, apex at (10, 0): ends 10 -/+ round(0.5 k), ties to even
    const int half[] = {0, 0, 1, 2, 2, 2, 3, 4, 4};  // round(0.5 k) for k = 0..8
    for (int k = 1; k <= 8; ++k) down[k] = {10 - half[k], 10 + half[k]};
    const Case cases[] = {
        {"right angle", 0, 0, 10, 0, 0, 10, right10},
        {"same, corners reordered", 0, 10, 0, 0, 10, 0, right10},
        {"flat bottom", 10, 0, 6, 8, 14, 8, down},
        {"flat top", 0, 5, 4, 5, 0, 9, Span({{6, {0, 3}}, {7, {0, 2}}, {8, {0, 1}}, {9, {0, 0}}})},
        {"three on a row", 0, 3, 5, 3, 9, 3, {}},
        {"one point", 4, 4, 4, 4, 4, 4, {}},
        {"a vertical line", 7, 0, 7, 3, 7, 3, Span({{1, {7, 7}}, {2, {7, 7}}, {3, {7, 7}}})},
        // A bend: upper part from (0,0) to (4,2), lower part from (4,2) to (0,4).
        {"bent right", 0, 0, 4, 2, 0, 4,
         Span({{1, {0, 2}}, {2, {0, 4}}, {3, {0, 2}}, {4, {0, 0}}})},
    };
    for (const auto& c : cases) {
        Canvas s;
        boglenet::GTri(c.x1, c.y1, c.x2, c.y2, c.x3, c.y3, 5);
        EXPECT_EQ(s.Filled(), c.want) << c.name;
    }
}

TEST(Tri, SpansOfOneToFiveBytes) {
    for (int n = 1; n <= 5; ++n) {
        for (int start = 0; start < 4; ++start) {  // every alignment of the first byte
            Canvas s;
            boglenet::Color1 = 5;
            boglenet::GTri(0, 0, 0, 0, 0, 0, 5);  // prepares the colour patterns
            boglenet::DispLine(320 + start, 320 + start + n - 1);
            EXPECT_EQ(s.Filled(), Span({{1, {start, start + n - 1}}})) << n << " at " << start;
        }
    }
}

TEST(Tri, ClippedToTheViewRectangle) {
    {
        Canvas s;
        boglenet::ClipLeft = 3, boglenet::ClipTop = 2, boglenet::ClipRight = 6,
        boglenet::ClipBottom = 8;
        boglenet::GTri(0, 0, 10, 0, 0, 10, 5);
        Rows want;
        for (int y = 2; y <= 7; ++y) want[y] = {3, std::min(6, 10 - y)};  // row 8 ends at 2
        EXPECT_EQ(s.Filled(), want);
    }
    {
        // One corner inside, two far outside: drawn only inside the rectangle and the picture.
        Canvas s;
        boglenet::ClipLeft = 0, boglenet::ClipTop = 0, boglenet::ClipRight = 319,
        boglenet::ClipBottom = 199;
        boglenet::GTri(100, 100, -30000, 30000, 30000, 30000, 5);
        Rows got = s.Filled();
        EXPECT_EQ(got.size(), 99u);
        EXPECT_EQ(got.begin()->first, 101);
        EXPECT_EQ(got.rbegin()->second, std::make_pair(0, 199));  // 100 - 99.66 .. 100 + 99
    }
    {
        // A clip rectangle larger than the picture still writes only inside the buffer.
        Canvas s;
        boglenet::ClipLeft = -500, boglenet::ClipTop = -500, boglenet::ClipRight = 900,
        boglenet::ClipBottom = 900;
        boglenet::GTri(-100, -100, 500, 150, 100, 400, 5);
        EXPECT_FALSE(s.Filled().empty());
    }
}

TEST(Tri, RejectionAndSortedCorners) {
    Canvas s;
    boglenet::ClipLeft = 10, boglenet::ClipTop = 10, boglenet::ClipRight = 20,
    boglenet::ClipBottom = 20;
    struct Case {
        int x1, y1, x2, y2, x3, y3;
    };
    const Case outside[] = {{0, 0, 30, 5, 15, 9},
                            {0, 21, 30, 25, 15, 29},
                            {0, 0, 9, 30, 5, 15},
                            {21, 0, 30, 30, 25, 15}};
    for (const auto& c : outside) {
        boglenet::GTri(c.x1, c.y1, c.x2, c.y2, c.x3, c.y3, 5);
        // Rejected before sorting: the corners stay as given.
        EXPECT_EQ(boglenet::X1, c.x1);
        EXPECT_EQ(boglenet::Y2, c.y2);
        EXPECT_EQ(boglenet::Y3, c.y3);
    }
    EXPECT_TRUE(s.Filled().empty());
    boglenet::GTri(11, 30, 12, 12, 13, 12, 5);
    EXPECT_EQ(std::vector<int32_t>({boglenet::X1, boglenet::Y1, boglenet::X2, boglenet::Y2,
                                    boglenet::X3, boglenet::Y3}),
              std::vector<int32_t>({12, 12, 13, 12, 11, 30}));
}

TEST(Tri, SharedEdgeIsDrawnByBoth) {
    Canvas s;
    boglenet::GTri(0, 0, 10, 0, 0, 10, 5);
    boglenet::GTri(10, 0, 0, 10, 10, 10, 6);
    // The diagonal x = 10 - y belongs to the second triangle, drawn last.
    for (int y = 1; y <= 10; ++y) EXPECT_EQ(s.mem[y * 320 + 10 - y], 6) << y;
    EXPECT_EQ(s.mem[5 * 320 + 4], 5);
}

}  // namespace
