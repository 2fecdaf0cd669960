// The state a book is shown in: the book list and the editor's status box
// both take it from here.

#include "editor/BookListEntry.h"

#include <gtest/gtest.h>

namespace {

TEST(BookStateText, ReviewComesFirstThenPublishingThenOffline) {
    const struct {
        int review, published, online;
        const char* text;
    } cases[] = {
        // Under review whatever else the entry says.
        {1, 0, 0, "待审核"},
        {1, 1, 1, "待审核"},
        {1, 0, 2, "待审核"},
        // Published: waiting to go online, or online; other review states
        // (passed, rejected, withdrawn) do not matter.
        {0, 1, 0, "待发布"},
        {2, 1, 0, "待发布"},
        {2, 1, 1, "已发布"},
        {4, 1, 1, "已发布"},
        // Taken offline, published or not.
        {0, 1, 2, "已下线"},
        {0, 0, 2, "已下线"},
        // Everything else is still being written: a new entry, online without
        // a publication, an online state the editor does not know.
        {0, 0, 0, "创作中"},
        {3, 0, 1, "创作中"},
        {0, 1, 3, "创作中"},
        {0, 2, 1, "创作中"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(editor::BookStateText(c.review, c.published, c.online), c.text)
            << c.review << " " << c.published << " " << c.online;
    }
    // A default entry (the editor without a book-list entry) is being written.
    const editor::BookListEntry none;
    EXPECT_EQ(editor::BookStateText(none.reviewState, none.published, none.onlineState), "创作中");
}

} // namespace
