// The SAUCE title rules and the five-row window of the file list.
#include <gtest/gtest.h>

#include <cstring>

#include "../common/sauce.h"
#include "../shell/browser.h"

namespace {

TEST(Sauce, TitleIsCutAt23OrAtAZero) {
    ormview::SAUCEREC rec{};
    std::memcpy(rec.ID, "SAUCE", 5);
    EXPECT_TRUE(ormview::sauce_valid(rec));
    char out[24];
    std::memcpy(rec.Title, "A title longer than twenty-three characters", 35);
    EXPECT_EQ(ormview::sauce_title(rec, out), 23);
    EXPECT_STREQ(out, "A title longer than twe");
    std::memset(rec.Title, 0, sizeof rec.Title);
    std::memcpy(rec.Title, "Short", 5);
    EXPECT_EQ(ormview::sauce_title(rec, out), 5);
    EXPECT_STREQ(out, "Short");
    // No zero byte anywhere in the title: still only 23 characters.
    std::memset(rec.Title, 'x', sizeof rec.Title);
    std::memset(rec.Author, 'y', sizeof rec.Author);
    EXPECT_EQ(ormview::sauce_title(rec, out), 23);
    std::memcpy(rec.ID, "SAUCf", 5);
    EXPECT_FALSE(ormview::sauce_valid(rec));
}

// Entry shown in each of the five rows, -1 for a blank row, and the selection row.
struct Window {
    int rows[5];
    int sel;
};

Window window(unsigned pos, int count) {
    Window w{};
    w.sel = ormview::selection_row(pos, count);
    for (int k = 0; k < 5; ++k) {
        int e = static_cast<int>(pos) - w.sel + k;
        w.rows[k] = (e < 0 || e > count) ? -1 : e;
    }
    return w;
}

TEST(BrowserWindow, SelectionStaysInTheMiddleExceptAtTheEnds) {
    struct Case {
        unsigned pos;
        int count;
        Window want;
    };
    const Case cases[] = {
        {0, 6, {{0, 1, 2, 3, 4}, 0}},  // seven entries, first
        {1, 6, {{0, 1, 2, 3, 4}, 1}},
        {3, 6, {{1, 2, 3, 4, 5}, 2}},  // middle
        {4, 6, {{2, 3, 4, 5, 6}, 2}},
        {5, 6, {{2, 3, 4, 5, 6}, 3}},    // selection on entry 5: row 3
        {6, 6, {{2, 3, 4, 5, 6}, 4}},    // the last entry on the bottom row
        {0, 2, {{0, 1, 2, -1, -1}, 0}},  // three entries
        {1, 2, {{0, 1, 2, -1, -1}, 1}},
        {2, 2, {{-1, -1, 0, 1, 2}, 4}},      // the third: two blank rows above
        {0, 0, {{0, -1, -1, -1, -1}, 0}},    // one entry
        {0, -1, {{-1, -1, -1, -1, -1}, 0}},  // empty list
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pos " << c.pos << " count " << c.count);
        Window w = window(c.pos, c.count);
        EXPECT_EQ(w.sel, c.want.sel);
        for (int k = 0; k < 5; ++k) EXPECT_EQ(w.rows[k], c.want.rows[k]) << "row " << k;
    }
}

}  // namespace
