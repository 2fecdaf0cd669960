// The self-review checker: its rows, their order, the limits it loads and the
// whole-book totals of a long book.

#include "editor/WaitSettings.h"
#include "publishing/CBookReviewChecker.h"
#include "publishing/ForbiddenWordMatcher.h"
#include "tests/editor/BookNotation.h"

#include <gtest/gtest.h>

namespace publishing {
// Rows print as the tool prints them.
void PrintTo(const ReviewResult& row, std::ostream* out);
// Lets gtest print a failing row as item, chapter and reason. It is declared in the publishing
// namespace so gtest finds it by argument-dependent lookup.
void PrintTo(const ReviewResult& row, std::ostream* out) {
    *out << row.item << ' ' << row.chapter << ' ' << row.reason;
}
} // namespace publishing

namespace {

using publishing::CBookReviewChecker;
using publishing::ReviewResult;
using publishing::ReviewRules;
using services::ReviewLimit;
using services::ReviewLimits;

// Limits that every chapter meets, so only the structural rows show.
const char* kNoLimits = "<review_short charactercount='0' selectcount='0'/>"
                        "<review_long charactercount='0' selectcount='0'/>"
                        "<review_long_total charactercount='0' selectcount='0'/>"
                        "<sign_short charactercount='0' selectcount='0'/>"
                        "<sign_long charactercount='0' selectcount='0'/>"
                        "<sign_long_total charactercount='0' selectcount='0'/>";

// A rule set holding a review XML text and an optional forbidden word list; the cloud limits stay
// unset.
ReviewRules Rules(std::string xml, std::vector<std::string> words = {}) {
    ReviewRules rules;
    rules.reviewXml = std::move(xml);
    rules.words = std::move(words);
    return rules;
}

// Runs one check and returns its rows. By default it treats the book as short, covers chapters 0
// to 100 (past the end of every book used here) and checks for review.
std::vector<ReviewResult> Check(const book::CBook* book, ReviewRules rules, bool longBook = false,
                                int first = 0, int last = 100,
                                int purpose = publishing::kPurposeReview) {
    CBookReviewChecker checker(std::move(rules));
    checker.Check(book, longBook, first, last, purpose);
    return checker.Rows();
}

// kNoSuccessor follows "第" and the 1-based item number, so item 2 gives "第3" + kNoSuccessor. Item
// fields in rows stay 0-based.
const std::string kNoSuccessor = "句,后续没有连接 “章节结束”或“支线结束”节点";
const std::string kNoEnding = "当前章节没有设置“支线结束节点”或“章节结束节点”";

// One structural case: the book notation, the texts to set as (item, text) pairs, and the expected
// rows in order.
struct StructureCase {
    const char* name;
    const char* notation;
    std::vector<std::pair<int, std::string>> texts; // item, text
    std::vector<ReviewResult> rows;
};

// Every case runs against kNoLimits, so only rows about empty texts, missing successors and
// missing endings can appear. Item 0 left with the text MakeBook gives it is reported empty, while
// "开始" or a longer text passes. An empty node that ends the story line, or an empty wait, raises
// no empty row.
TEST(ReviewChecker, StructuralRowsOfEachKind) {
    const StructureCase cases[] = {
        {"a finished chapter passes", "0t>1 1t!", {{0, "开始"}}, {}},
        {"the start text counts as empty", "0t>1 1t!", {}, {{0, 0, "第1句,内容为空"}}},
        {"more than the start text is not empty", "0t>1 1t!", {{0, "开启剧情吧"}}, {}},
        {"the placeholder name is empty",
         "0t>1 1t>2 2t!",
         {{0, "开始"}, {1, "未命名"}},
         {{1, 0, "第2句,内容为空"}}},
        {"an empty text", "0t>1 1t>2 2t!", {{0, "开始"}, {1, ""}}, {{1, 0, "第2句,内容为空"}}},
        // Only nodes that lead on (or nowhere) are judged empty.
        {"an empty story-line end", "0t>1 1t!", {{0, "开始"}, {1, ""}}, {}},
        {"an empty option", "0t?1 1o>2 2t!", {{0, "开始"}, {1, ""}}, {{1, 0, "第2句,内容为空"}}},
        {"an open end", "0t>1 1t! 2t", {{0, "开始"}}, {{2, 0, "第3" + kNoSuccessor}}},
        {"next without a target", "0t>1 1t> 2t!", {{0, "开始"}}, {{1, 0, "第2" + kNoSuccessor}}},
        {"a branch without options adds a row and no options",
         "0t? 1t!",
         {{0, "开始"}},
         {{0, 0, "第1" + kNoSuccessor}}},
        {"a jump without a target", "0t>1 1t@ 2t!", {{0, "开始"}}, {{1, 0, "第2" + kNoSuccessor}}},
        {"a jump with its target passes", "0t>1 1t@0 2t!", {{0, "开始"}}, {}},
        {"a chapter without any ending", "0t>1 1t@0", {{0, "开始"}}, {{-1, 0, kNoEnding}}},
        {"a chapter end ends the chapter", "0t>1 1o^2 2t!", {{0, "开始"}}, {}},
        {"an empty story wait is not empty", "0t>1 1w>2 2t!", {{0, "开始"}, {1, ""}}, {}},
        {"empty text and no successor, in that order",
         "0t>1 1t 2t!",
         {{0, "开始"}, {1, ""}},
         {{1, 0, "第2句,内容为空"}, {1, 0, "第2" + kNoSuccessor}}},
    };
    // Each case builds a fresh book, so texts set in one case cannot carry into the next.
    for (const StructureCase& c : cases) {
        auto book = editortest::MakeBook(c.notation);
        for (const auto& [item, text] : c.texts) {
            book->SetText(book->FindItem(item), text);
        }
        // Whole vectors are compared, so both the set of rows and their order must match.
        EXPECT_EQ(Check(book.get(), Rules(kNoLimits)), c.rows) << c.name;
    }
}

TEST(ReviewChecker, EmptyBooksAndRangesGiveNoRows) {
    // A null book yields no rows.
    EXPECT_TRUE(Check(nullptr, Rules(kNoLimits)).empty());
    book::CBook empty(1, "空", "a");
    // With default ReviewRules (no rule text), a short empty book yields nothing. A long one is
    // still judged as a whole against 5000 characters and 30 options, and those rows carry chapter
    // -1.
    EXPECT_TRUE(Check(&empty, ReviewRules{}).empty());
    // A long book that reaches its last chapter is still judged as a whole.
    EXPECT_EQ(
        Check(&empty, ReviewRules{}, true),
        (std::vector<ReviewResult>{{-1, -1, "字数不足5000字"}, {-1, -1, "选项数目少于30个"}}));
    // Chapters 0 and 1 have items; the range 5 to 9 has none.
    auto book = editortest::MakeBook("0t>1 1o^2 2t");
    // Chapters 5 to 9 do not exist in this book, so nothing in the range is checked.
    EXPECT_TRUE(Check(book.get(), ReviewRules{}, false, 5, 9).empty());
}

// Total: 7 units in item 0, 5 from the wait's two texts ("等一等" 3 + "好了" 2) and 1 in item 2, making
// 13, one short of 14. Adding "。" reaches 14 and the row disappears.
TEST(ReviewChecker, CountsUtf16UnitsOfTextAndWaitTexts) {
    // Punctuation and blanks count; a character outside the BMP counts two.
    const std::string xml = "<review_short charactercount='14' selectcount='0'/>";
    auto book = editortest::MakeBook("0t>1 1w>2 2t!");
    // Two Han characters, a comma, a space and "a" count 5, and the four-byte character counts as
    // a surrogate pair of 2.
    book->SetText(book->FindItem(0), "中文, a\xF0\x9F\x98\x80"); // 7 units
    book->SetText(book->FindItem(1), "");                        // a wait: 3 + 2 below
    book->SetExtend(book->FindItem(1), editor::BuildWaitSettings(0, 1, 0, "等一等", "好了"));
    book->SetText(book->FindItem(2), "完"); // 1 unit, 13 in all
    EXPECT_EQ(Check(book.get(), Rules(xml)), (std::vector<ReviewResult>{{-1, 0, "字数不足14字"}}));
    book->SetText(book->FindItem(2), "完。");
    EXPECT_TRUE(Check(book.get(), Rules(xml)).empty());
}

// Three options against selectcount 4 gives a row for chapter 0. Three against 3 passes, so a
// shortfall means strictly fewer.
TEST(ReviewChecker, CountsOptionsAgainstTheLimit) {
    auto book = editortest::MakeBook("0t?1,2,3 1o! 2o! 3o!");
    book->SetText(book->FindItem(0), "开始");
    EXPECT_EQ(Check(book.get(), Rules("<review_short charactercount='0' selectcount='4'/>")),
              (std::vector<ReviewResult>{{-1, 0, "选项数目少于4个"}}));
    EXPECT_TRUE(
        Check(book.get(), Rules("<review_short charactercount='0' selectcount='3'/>")).empty());
}

// Each item gets at most one word row naming every word it contains once. Words follow list order,
// not text order: item 0 mentions 赌博 first, yet 毒品 is named first. The empty word and the absent
// word never match, and the wait's settings text is searched as well.
TEST(ReviewChecker, ForbiddenWordsNamedOnceInListOrder) {
    auto book = editortest::MakeBook("0t>1 1t>2 2w!");
    book->SetText(book->FindItem(0), "赌博和毒品，又是赌博");
    book->SetText(book->FindItem(1), "干净");
    book->SetExtend(book->FindItem(2), editor::BuildWaitSettings(0, 1, 0, "等", "毒品"));
    const std::vector<std::string> words = {"", "毒品", "不在", "赌博"};
    EXPECT_EQ(Check(book.get(), Rules(kNoLimits, words)),
              (std::vector<ReviewResult>{{0, 0, "第1句,含有以下非法字符：毒品,赌博"},
                                         {2, 0, "第3句,含有以下非法字符：毒品"}}));
    // Case-sensitive, byte-wise.
    book->SetText(book->FindItem(0), "Poker");
    // "Poker" does not contain "poker", so matching is case-sensitive.
    EXPECT_TRUE(Check(book.get(), Rules(kNoLimits, {"poker"})).empty());
}

TEST(ReviewChecker, RowOrderWithinAChapter) {
    // Long book: the chapter name row, then per item its word row and its
    // structural rows, then the counts and the ending row.
    auto book = editortest::MakeBook("0t>1 1t");
    book->SetText(book->FindItem(0), "坏词");
    book->SetText(book->FindItem(1), "");
    const std::vector<ReviewResult> expected = {
        {-1, 0, "第1章的章节名还未填写"},
        {0, 0, "第1句,含有以下非法字符：坏词"},
        {1, 0, "第2句,内容为空"},
        {1, 0, "第2" + kNoSuccessor},
        {-1, 0, "字数不足2000字"},
        {-1, 0, "选项数目少于8个"},
        {-1, 0, kNoEnding},
        {-1, -1, "字数不足5000字"},
        {-1, -1, "选项数目少于30个"},
    };
    EXPECT_EQ(Check(book.get(), Rules("<x/>", {"坏词"}), true), expected);
}

TEST(ReviewChecker, ChapterNamesOfLongBooks) {
    // An empty name and the placeholder name, with or without a chapter prefix, count as unfilled;
    // "雨夜" does not.
    const std::pair<std::string, bool> cases[] = {
        {"", true}, {"未命名(双击修改)", true}, {"第一章 未命名(双击修改)", true}, {"雨夜", false}};
    for (const auto& [name, reported] : cases) {
        auto book = editortest::MakeBook("0t>1 1t!");
        book->SetText(book->FindItem(0), "开始");
        book->SetChapterName(0, name);
        const auto rows = Check(book.get(), Rules(kNoLimits), true);
        EXPECT_EQ(!rows.empty() && rows[0].reason == "第1章的章节名还未填写", reported) << name;
        // Short books have no chapter names to check.
        EXPECT_TRUE(Check(book.get(), Rules(kNoLimits), false).empty()) << name;
    }
}

// Three chapters of 10 characters and 2 options each.
std::unique_ptr<book::CBook> ThreeChapters() {
    // Each chapter has one six-character text and two two-character options: 10 characters and 2
    // options per chapter, 30 and 6 for the book. Chapter names are set so that long-book checks
    // raise no name rows.
    auto book = editortest::MakeBook("0t?1,2 1o! 2o^3 3t?4,5 4o! 5o^6 6t?7,8 7o! 8o!");
    for (int i = 0; i < book->GetItemCount(); ++i) {
        book::BookItem* item = book->GetItemAt(i);
        book->SetText(item, item->Type() == book::kItemText ? "一二三四五六" : "甲乙");
    }
    for (int c = 0; c < book->GetChapterCount(); ++c) {
        book->SetChapterName(c, "章" + std::to_string(c));
    }
    return book;
}

TEST(ReviewChecker, LongBookTotalsAddTheChaptersBeforeTheRange) {
    auto book = ThreeChapters();
    ASSERT_EQ(book->GetChapterCount(), 3);
    const std::string xml = "<review_long charactercount='10' selectcount='3'/>"
                            "<review_long_total charactercount='31' selectcount='6'/>";
    // From chapter 2 to the end: the rows of chapter 2, then of 0 and 1,
    // then the whole book (30 characters, 6 options).
    EXPECT_EQ(Check(book.get(), Rules(xml), true, 2, 2),
              (std::vector<ReviewResult>{{-1, 2, "选项数目少于3个"},
                                         {-1, 0, "选项数目少于3个"},
                                         {-1, 1, "选项数目少于3个"},
                                         {-1, -1, "字数不足31字"}}));
    // A range short of the last chapter never judges the whole book.
    EXPECT_EQ(Check(book.get(), Rules(xml), true, 1, 1),
              (std::vector<ReviewResult>{{-1, 1, "选项数目少于3个"}}));
    // Nor does a short book.
    const std::string shortXml = "<review_short charactercount='10' selectcount='2'/>"
                                 "<review_long_total charactercount='99' selectcount='99'/>";
    // Every chapter meets the short limits of 10 and 2, and review_long_total is not consulted for
    // a short book.
    EXPECT_TRUE(Check(book.get(), Rules(shortXml), false, 0, 2).empty());
    // Signing uses the sign limits.
    const std::string signXml = "<sign_long charactercount='0' selectcount='0'/>"
                                "<sign_long_total charactercount='30' selectcount='7'/>";
    // sign_long 0/0 passes every chapter. The book's 30 characters meet 30, but its 6 options fall
    // below 7.
    EXPECT_EQ(Check(book.get(), Rules(signXml), true, 0, 2, publishing::kPurposeSign),
              (std::vector<ReviewResult>{{-1, -1, "选项数目少于7个"}}));
}

// One LimitsCase: the rule text (absent when nullopt), whether cloud limits are supplied, the
// purpose and the limits LoadLimits must return.
struct LimitsCase {
    const char* name;
    std::optional<std::string> xml;
    bool cloud;
    int purpose;
    ReviewLimits expected;
};

// When the rule text is absent, empty or broken, LoadLimits returns the initial limits, even with
// cloud limits supplied.
TEST(ReviewChecker, LoadsLimitsFromTheRuleTextAndTheCloud) {
    ReviewLimits cloud;
    cloud.reviewShort = {1, 2};
    cloud.reviewLong = {3, 4};
    cloud.reviewLongTotal = {5, 6};
    cloud.signShort = {7, 8};
    cloud.signLong = {9, 10};
    cloud.signLongTotal = {11, 12};
    const ReviewLimits initial;
    // Returns a copy of limits with the pair named by the member pointer replaced.
    auto with = [](ReviewLimits limits, ReviewLimit ReviewLimits::*pair, ReviewLimit value) {
        limits.*pair = value;
        return limits;
    };
    ReviewLimits reviewFromCloud = initial;
    reviewFromCloud.reviewShort = cloud.reviewShort;
    reviewFromCloud.reviewLong = cloud.reviewLong;
    reviewFromCloud.reviewLongTotal = cloud.reviewLongTotal;
    // Two top-level elements without a root. The sign_long values are hexadecimal with either
    // prefix case: 0x10 is 16 and 0X0a is 10.
    const std::string all = "<review_short charactercount='100' selectcount='1'/>"
                            "<sign_long charactercount='0x10' selectcount='0X0a'/>";
    // Purpose 3 loads the sign pairs as well as the review pairs, while purpose 2 loads only the
    // review pairs. Out-of-range values clamp to the int range: 99999999999 becomes 2147483647,
    // and -0x7fffffffff becomes -2147483648.
    const LimitsCase cases[] = {
        {"no rule text", std::nullopt, false, 2, initial},
        // Without a rule text the cloud limits are not applied either.
        {"no rule text, cloud", std::nullopt, true, 3, initial},
        {"broken rule text", "<review_short charactercount=", true, 2, initial},
        {"empty rule text", "", true, 2, initial},
        {"unknown elements only", "<other/>", false, 2, initial},
        {"several top-level elements, hexadecimal", all, false, 3,
         with(with(initial, &ReviewLimits::reviewShort, {100, 1}), &ReviewLimits::signLong,
              {16, 10})},
        // A review check leaves the sign limits as they start.
        {"sign limits only for signing", all, false, 2,
         with(initial, &ReviewLimits::reviewShort, {100, 1})},
        // Missing attributes: 5000/30, and 2000/8 for the long pairs (sign_long
        // starts at 10 options but falls back to 8).
        {"missing attributes", "<sign_long/><review_long/><review_short selectcount='3'/>", false,
         3,
         with(with(initial, &ReviewLimits::signLong, {2000, 8}), &ReviewLimits::reviewShort,
              {5000, 3})},
        // Only top-level elements are limits.
        {"inside a root", "<review><review_long_total charactercount='7'/></review>", false, 2,
         initial},
        {"cloud replaces the review pairs", all, true, 2, reviewFromCloud},
        {"cloud replaces all pairs when signing", all, true, 3, cloud},
        {"clamped", "<review_short charactercount='99999999999' selectcount='-0x7fffffffff'/>",
         false, 2, with(initial, &ReviewLimits::reviewShort, {2147483647, -2147483647 - 1})},
    };
    for (const LimitsCase& c : cases) {
        ReviewRules rules;
        rules.reviewXml = c.xml;
        if (c.cloud) {
            // Cloud limits are supplied only when the case asks for them.
            rules.cloudLimits = cloud;
        }
        EXPECT_EQ(CBookReviewChecker::LoadLimits(rules, c.purpose), c.expected) << c.name;
    }
}

// The matcher must return the same indices as a plain substring search over each non-empty word,
// in list order. That includes duplicates ("she" at 1 and 6) and words that overlap or nest inside
// others.
TEST(ForbiddenWordMatcher, FindsEveryWordLikeASubstringSearch) {
    const std::vector<std::string> words = {"he", "she", "his", "hers", "",
                                            "s",  "she", "毒",  "毒品", "品"};
    // "ushers" contains "he", "she", "hers" and "s", so its indices are 0, 1, 3, 5 and 6. The
    // two-byte truncated sequence matches nothing.
    const std::pair<std::string, std::vector<int>> cases[] = {
        {"ushers", {0, 1, 3, 5, 6}}, {"his", {2, 5}},  {"h", {}},        {"", {}},
        {"毒品", {7, 8, 9}},         {"品毒", {7, 9}}, {"\xE6\xAF", {}}, // a cut character
    };
    const publishing::ForbiddenWordMatcher matcher(words);
    for (const auto& [text, found] : cases) {
        EXPECT_EQ(matcher.Find(text), found) << text;
        std::vector<int> naive;
        for (int w = 0; w < static_cast<int>(words.size()); ++w) {
            if (!words[w].empty() && text.find(words[w]) != std::string::npos) {
                naive.push_back(w);
            }
        }
        EXPECT_EQ(naive, found) << text;
    }
    // A list made only of empty words never reports a match.
    EXPECT_TRUE(publishing::ForbiddenWordMatcher({"", ""}).Find("abc").empty());
}

} // namespace
