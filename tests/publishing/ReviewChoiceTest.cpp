// The chapter choice of a long book's submission: statuses, marks and what
// "下一步" decides.

#include "publishing/ReviewChoice.h"

#include <gtest/gtest.h>

namespace {

using publishing::ReviewChoice;
using publishing::ReviewPosition;

std::vector<publishing::ModifiedItem> ChangeIn(int chapter) {
    return {{5, chapter, "旧", "新"}};
}

TEST(ReviewChoice, StatusOfEachChapter) {
    const ReviewChoice choice({1, true, 3}, ChangeIn(1));
    const char* expected[] = {"已发布", "修改线上内容", "已提审", "已提审", "未上线"};
    for (int e = 0; e < 5; ++e) {
        EXPECT_EQ(choice.StatusText(e), expected[e]) << e;
    }
    // Without a pending submission nothing is "已提审".
    EXPECT_EQ(ReviewChoice({1, false, 3}, {}).StatusText(2), "未上线");
    // Never published: no chapter is online.
    EXPECT_EQ(ReviewChoice({-1, false, 0}, {}).StatusText(0), "未上线");
}

struct NextCase {
    const char* name;
    ReviewPosition position;
    bool modified;
    std::optional<int> selected;
    std::string refusal;
    int lastChapter;
    int firstChecked;
    std::string marks; // "√" rows among the first four, as 1/0
};

TEST(ReviewChoice, WhatNextDecides) {
    const NextCase cases[] = {
        {"nothing selected",
         {1, false, 0},
         false,
         std::nullopt,
         "请选择要提审的章节！",
         -1,
         0,
         "0000"},
        {"a published chapter without changes",
         {1, false, 0},
         false,
         1,
         "没有要提审的章节！",
         -1,
         0,
         "0000"},
        {"new chapters after the published ones", {1, false, 0}, false, 3, "", 3, 2, "0011"},
        {"never published", {-1, false, 0}, false, 2, "", 2, 0, "1110"},
        // Changed online content and a published row: only the changes, all
        // of the book checked.
        {"changes, published row", {1, false, 0}, true, 0, "", 1, 0, "1100"},
        // Changes and a new chapter: up to the new chapter, checked from the
        // first unpublished one; the published rows stay marked.
        {"changes, new chapter", {1, false, 0}, true, 2, "", 2, 2, "1110"},
        // Published up to chapter 0: the changes need a selected row.
        {"changes, published to 0", {0, false, 0}, true, 0, "", 0, 0, "1000"},
        {"changes, published to 0, nothing selected",
         {0, false, 0},
         true,
         std::nullopt,
         "请选择要提审的章节！",
         -1,
         0,
         "1000"},
    };
    for (const NextCase& c : cases) {
        const ReviewChoice choice(c.position, c.modified ? ChangeIn(0)
                                                         : std::vector<publishing::ModifiedItem>{});
        const ReviewChoice::Decision decision = choice.Next(c.selected);
        EXPECT_EQ(decision.refusal, c.refusal) << c.name;
        if (c.refusal.empty()) {
            EXPECT_EQ(decision.lastChapter, c.lastChapter) << c.name;
            EXPECT_EQ(decision.firstChecked, c.firstChecked) << c.name;
        }
        std::string marks;
        for (int row = 0; row < 4; ++row) {
            marks += choice.Marked(row, c.selected) ? '1' : '0';
        }
        EXPECT_EQ(marks, c.marks) << c.name;
    }
    const ReviewChoice choice({0, false, 0}, {});
    EXPECT_EQ(choice.RowLabel(1, 1), "√ 第2章");
    EXPECT_EQ(choice.RowLabel(0, 1), "   第1章");
}

TEST(ReviewChoice, FirstChapterOfTheSubmissionDialog) {
    EXPECT_EQ(publishing::FirstChapterToSubmit(-1, true), 0);
    EXPECT_EQ(publishing::FirstChapterToSubmit(2, true), 3);
    EXPECT_EQ(publishing::FirstChapterToSubmit(2, false), 0);
}

} // namespace
