// Counting the open book: characters, branches, options, story-line ends,
// story waits and chapter ends, per chapter and in total.

#include "publishing/BookStatistics.h"

#include "editor/WaitSettings.h"
#include "tests/common/BookGenerator.h"
#include "tests/editor/BookNotation.h"

#include <gtest/gtest.h>

namespace {

TEST(BookStatistics, CountsCharactersWithoutPunctuationAndBlanks) {
    const std::pair<std::string, int> cases[] = {
        {"第1章结束！", 5},
        {"春天，来了！", 4},
        {"a b", 2},
        {"\xE3\x80\x80\xE3\x80\x80雨夜\r\n\xE3\x80\x80\xE3\x80\x80门。", 3}, // indent and breaks
        {"“你好”‘嗯’?!.,;:'\"\t", 3},
        {"\xF0\x9F\x98\x80", 2}, // one character outside the BMP is two UTF-16 units
        {"", 0},
    };
    for (const auto& [text, count] : cases) {
        EXPECT_EQ(publishing::BookStatistics::CountCharacters(text), count) << text;
    }
}

TEST(BookStatistics, CountsPerChapterAndInTotal) {
    // Chapter 0: start, a branch of three options, one option ends its
    // story line, one waits, one closes the chapter; chapter 1: a branch
    // whose options are all gone, and its chapter end.
    auto book = editortest::MakeBook("0t?1,2,3 1o! 2o>4 3o^5 4w 5t?");
    book->SetText(book->FindItem(0), "开始，");
    book->SetText(book->FindItem(1), "左");
    book->SetText(book->FindItem(2), "右边");
    book->SetText(book->FindItem(3), "走");
    book->SetText(book->FindItem(4), "等");
    book->SetExtend(book->FindItem(4), editor::BuildWaitSettings(0, 30, 0, "等一等", ""));
    book->SetText(book->FindItem(5), "下一章");
    publishing::BookStatistics stats;
    stats.Compute(*book);

    ASSERT_EQ(stats.Chapters().size(), 2u);
    const publishing::ChapterStats first = *stats.FindChapter(0);
    EXPECT_EQ(first.characters, 2 + 1 + 2 + 1 + 1 + 3); // the wait adds its own text
    EXPECT_EQ(first.branches, 1);
    EXPECT_EQ(first.options, 3);
    EXPECT_EQ(first.storyLineEnds, 1);
    EXPECT_EQ(first.storyWaits, 1);
    EXPECT_EQ(first.chapterEnds, 1);
    const publishing::ChapterStats second = *stats.FindChapter(1);
    EXPECT_EQ(second.characters, 3);
    EXPECT_EQ(second.branches, 0);
    EXPECT_EQ(second.options, 0);
    EXPECT_FALSE(stats.FindChapter(2).has_value());
    EXPECT_EQ(stats.Totals().characters, first.characters + second.characters);
    EXPECT_EQ(stats.Totals().options, 3);
    EXPECT_EQ(stats.StoryLineEnds(), std::vector<int>{1});
}

TEST(BookStatistics, TotalsAreTheSumsOfTheChapterRecords) {
    auto book = testkit::GenerateBook(2000, 11);
    publishing::BookStatistics stats;
    stats.Compute(*book);
    ASSERT_GT(stats.Chapters().size(), 1u);
    publishing::ChapterStats sum;
    for (const auto& c : stats.Chapters()) {
        sum.characters += c.characters;
        sum.branches += c.branches;
        sum.options += c.options;
        sum.storyLineEnds += c.storyLineEnds;
        sum.storyWaits += c.storyWaits;
        sum.chapterEnds += c.chapterEnds;
    }
    EXPECT_EQ(stats.Totals().characters, sum.characters);
    EXPECT_EQ(stats.Totals().options, sum.options);
    EXPECT_EQ(stats.Totals().chapterEnds, sum.chapterEnds);
    EXPECT_EQ(static_cast<int>(stats.StoryLineEnds().size()), sum.storyLineEnds);
    // Counting again gives the same, not twice as much.
    stats.Compute(*book);
    EXPECT_EQ(stats.Totals().characters, sum.characters);
}

} // namespace
