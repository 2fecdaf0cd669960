// The state texts of book-list entries and which side of the version choice
// is newer.

#include "library/BookListRules.h"

#include <gtest/gtest.h>

namespace {

// Review state 1 gives its text whatever the rest. Otherwise, online state 2 gives one text
// whether published or not. Published books differ between online state 0 and 1. Unpublished books
// not at online state 2 share one text, even with review state 3.
TEST(BookListRules, StateTextFollowsReviewThenPublishingThenOnlineState) {
    struct Case {
        int review;
        int published;
        int online;
        const char* text;
    };
    const Case cases[] = {
        {1, 1, 1, "待审核"}, {1, 0, 2, "待审核"}, {0, 1, 0, "待发布"}, {2, 1, 1, "已发布"},
        {0, 1, 2, "已下线"}, {0, 0, 2, "已下线"}, {0, 0, 0, "创作中"}, {3, 0, 1, "创作中"},
    };
    for (const Case& c : cases) {
        BookInfo entry;
        entry.reviewState = static_cast<std::uint8_t>(c.review);
        entry.published = static_cast<std::uint8_t>(c.published);
        entry.onlineState = static_cast<std::uint8_t>(c.online);
        // The streamed values name the failing case.
        EXPECT_EQ(library::BookStateText(entry), c.text)
            << c.review << " " << c.published << " " << c.online;
    }
}

TEST(BookListRules, NewerSideAndTimeText) {
    // NewerSide gives -1 when the first time is later, 1 when the second is, and 0 when they are
    // equal.
    EXPECT_EQ(library::NewerSide(200, 100), -1);
    EXPECT_EQ(library::NewerSide(100, 200), 1);
    EXPECT_EQ(library::NewerSide(100, 100), 0);
    EXPECT_EQ(library::NewerSide(0, 0), 0);
    EXPECT_EQ(library::NewerSide(5, 0), -1); // a missing server side counts as time 0

    // Only the length and separators are checked, so the test holds in any time zone. Nineteen
    // characters fit a year-month-day hour:minute:second layout.
    const std::string text = library::LocalTimeText(1700000000);
    ASSERT_EQ(text.size(), 19u) << text;
    EXPECT_EQ(text[4], '-');
    EXPECT_EQ(text[10], ' ');
    EXPECT_EQ(text[13], ':');
}

} // namespace
