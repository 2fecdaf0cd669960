// Finding and replacing without a screen: which items FindAll lists and how
// it shows them (story waits by the texts the author wrote), what ReplaceRow
// refuses and what it stores, and how the go-to page reads its number.

#include "editor/SearchReplace.h"

#include "editor/WaitSettings.h"
#include "tests/editor/BookNotation.h"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using editor::FindAll;
using editor::ReplaceRow;
using editor::SearchResult;

namespace {

// Concatenates piece count times; a count of zero or less gives an empty string.
std::string Repeat(int count, const std::string& piece) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += piece;
    }
    return text;
}

// Reduces rows to their item indexes in FindAll's order, so cases compare plain lists.
std::vector<int> Indexes(const std::vector<SearchResult>& rows) {
    std::vector<int> indexes;
    for (const SearchResult& row : rows) {
        indexes.push_back(row.index);
    }
    return indexes;
}

// "0t>1 1t?2,3 2o>4 3o>5 4w>6 5t! 6t^7 7t" with texts that the cases search.
std::unique_ptr<book::CBook> SampleBook() {
    // Items 4 and 5 get no text here; the cases rely on wait item 4 holding 等一等 and 到了 as MakeBook
    // leaves it.
    auto book = editortest::MakeBook("0t>1 1t?2,3 2o>4 3o>5 4w>6 5t! 6t^7 7t");
    book->SetText(book->FindItem(1), "她推开门，门外是雨。");
    book->SetText(book->FindItem(2), "留下");
    book->SetText(book->FindItem(3), "离开雨夜");
    book->SetText(book->FindItem(6), "Rain falls, rain stays.");
    book->SetText(book->FindItem(7), "第二章的雨");
    return book;
}

TEST(FindAll, ListsMatchingItemsInOrderWithTheirCells) {
    const auto book = SampleBook();
    struct Case {
        const char* term;
        std::vector<int> indexes;
    };
    const Case cases[] = {
        {"雨", {1, 3, 7}},  {"rain", {6}}, // case-sensitive
        {"Rain", {6}},      {"门", {1}},   // one row per item, however often it holds the term
        {"不存在", {}},     {"", {}},      // an empty term finds nothing
        {"等一等", {4}},                   // the wait's own text
        {"到了", {4}},                     // its finish text
        {"分钟", {4}},                     // its shown text, as any item's: no label then
        {"finishtext", {}},                // nor the JSON member names of its stored settings
        {"wait", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Indexes(FindAll(*book, c.term)), c.indexes) << c.term;
    }

    // rows[1] is option item 3, shown as the fourth sentence because cells count from one; rows[2]
    // is item 7, whose chapter field is 1 while its cell reads 第2章.
    const std::vector<SearchResult> rows = FindAll(*book, "雨");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].content, "她推开门，门外是雨。");
    EXPECT_EQ(editor::KindCell(rows[0]), "文本");
    EXPECT_EQ(editor::KindCell(rows[1]), "选项");
    EXPECT_EQ(editor::SentenceCell(rows[1]), "第4句");
    EXPECT_EQ(editor::ChapterCell(rows[0]), "第1章");
    EXPECT_EQ(editor::ChapterCell(rows[2]), "第2章");
    EXPECT_EQ(rows[2].chapter, 1);

    // Only item 4 holds 等; its row shows both wait texts, each in 【】, joined by one space, and
    // carries the story-wait label.
    const std::vector<SearchResult> wait = FindAll(*book, "等");
    ASSERT_EQ(wait.size(), 1u);
    EXPECT_EQ(wait[0].content, "【等一等】 【到了】");
    EXPECT_EQ(wait[0].label, "剧情等待");
    EXPECT_EQ(editor::KindCell(wait[0]), "剧情等待");

    // Found by its shown text alone: the row is the item's text, unlabelled.
    const std::vector<SearchResult> shown = FindAll(*book, "分钟");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].content, book->FindItem(4)->Context());
    EXPECT_EQ(shown[0].label, "");
}

TEST(FindAll, EveryWaitOfABookIsFoundByItsTextsAlone) {
    auto book = editortest::MakeBook("0t>1 1w>2 2w>3 3w");
    // Only item 2 gets its own wait texts; items 1 and 3 keep the defaults, which hold 到了.
    book->SetExtend(book->FindItem(2), editor::BuildWaitSettings(1, 0, 0, "下雨了", "雨停"));
    EXPECT_EQ(Indexes(FindAll(*book, "雨")), std::vector<int>{2});
    // A quoted JSON member name finds nothing, so the stored settings text is not searched.
    EXPECT_EQ(Indexes(FindAll(*book, "\"text\"")), std::vector<int>{});
    // 2's own texts do not hold it, but the text it shows does.
    EXPECT_EQ(Indexes(FindAll(*book, "到了")), (std::vector<int>{1, 2, 3}));
}

// One replace case: ok and status are what ReplaceRow must return and leave in the row.
struct ReplaceCase {
    const char* name;
    int index;
    std::string find;
    std::string replace;
    bool ok;
    std::string status;
    std::string text; // the item's text afterwards ("" to skip the check)
};

TEST(ReplaceRow, RefusesOrStoresAsTheRulesSay) {
    // Both strings count characters: text300 has 300 and option27 has 27, each ending in its only
    // 雨, so 雨→雨雨 goes one over the limit while 雨→雪 stays at it.
    const std::string text300 = Repeat(299, "字") + "雨";
    const std::string option27 = Repeat(26, "选") + "雨";
    // Option item 3, 离开雨夜, has four characters; swapping 雨 for 24 characters makes exactly 27. The
    // blanks case adds a space, tab, CR, LF and a full-width space to option27 and still passes,
    // so blanks are left out of the count.
    const ReplaceCase cases[] = {
        {"text", 1, "雨", "雪", true, "已替换", "她推开门，门外是雪。"},
        {"every occurrence, no overlap", 6, "ain", "ay", true, "已替换", "Ray falls, ray stays."},
        {"whole text to empty", 2, "留下", "", false, "替换失败，节点为空", "留下"},
        {"option over 27", 9, "雨", "雨雨", false, "替换失败，替换后超长", option27},
        {"option at 27", 3, "雨", Repeat(24, "字"), true, "已替换", ""},
        {"text over 300", 8, "雨", "雨雨", false, "替换失败，替换后超长", text300},
        {"text at 300", 8, "雨", "雪", true, "已替换", Repeat(299, "字") + "雪"},
        {"blanks do not count", 9, "雨", "雨 \t\r\n　", true, "已替换", ""},
        {"missing item", 42, "雨", "雪", false, "替换失败，节点不存在", ""},
    };
    for (const ReplaceCase& c : cases) {
        auto book = SampleBook();
        // Items 8 and 9, the long text and the long option, are added to each fresh book; the
        // length cases address them by those indexes.
        book::BookItem* extra = book->CreateItem(text300, book::kItemText, 8, 0);
        ASSERT_NE(extra, nullptr);
        book->CreateItem(option27, book::kItemOption, 9, 0);
        SearchResult row;
        row.index = c.index;
        // An empty lock check is passed, and every case meant to succeed does, so nothing counts
        // as locked here.
        EXPECT_EQ(ReplaceRow(*book, row, c.find, c.replace, {}), c.ok) << c.name;
        EXPECT_EQ(row.status, c.status) << c.name;
        // An empty expected text skips the read, which matters for item 42, which the book lacks.
        if (!c.text.empty()) {
            EXPECT_EQ(book->FindItem(c.index)->Context(), c.text) << c.name;
        }
    }
}

TEST(ReplaceRow, StoryWaitsChangeTheirTextsAndKeepTheirTimes) {
    // Over 13: 等一等了 holds 等 twice, so each becoming six characters gives 6+1+6+1 = 14, one past
    // the limit; the 13 case replaces the whole wait text.
    const ReplaceCase cases[] = {
        {"both texts", 4, "了", "啦", true, "已替换", ""},
        {"wait text empty", 4, "等一等了", "", false, "替换失败，等待中显示文字不能为空", ""},
        {"finish text empty", 4, "到了", "", false, "替换失败，等待结束推送文字不能为空", ""},
        {"over 13", 4, "等", "等等等等等等", false, "替换失败，替换后超长", ""},
        {"13 exactly", 4, "等一等了", Repeat(13, "等"), true, "已替换", ""},
    };
    for (const ReplaceCase& c : cases) {
        auto book = SampleBook();
        // The settings give hour 2, minute 5 and second 7; after any successful replace they read
        // back unchanged and kind reads 1.
        book->SetExtend(book->FindItem(4), editor::BuildWaitSettings(2, 5, 7, "等一等了", "到了"));
        // Kept to prove that a refused replace leaves the stored settings text byte-for-byte
        // untouched.
        const std::string before = book->FindItem(4)->Extend();
        SearchResult row;
        row.index = 4;
        EXPECT_EQ(ReplaceRow(*book, row, c.find, c.replace, {}), c.ok) << c.name;
        EXPECT_EQ(row.status, c.status) << c.name;
        const book::BookItem* item = book->FindItem(4);
        if (!c.ok) {
            EXPECT_EQ(item->Extend(), before) << c.name;
            continue;
        }
        const editor::WaitSettings wait = editor::ParseWaitSettings(item->Extend());
        EXPECT_EQ(wait.kind, 1);
        EXPECT_EQ(wait.hour, 2);
        EXPECT_EQ(wait.minute, 5);
        EXPECT_EQ(wait.second, 7);
        // The item's visible text must match what WaitDisplayText makes from the stored settings.
        EXPECT_EQ(item->Context(), editor::WaitDisplayText(wait)) << c.name;
    }
    auto book = SampleBook();
    book->SetExtend(book->FindItem(4), editor::BuildWaitSettings(0, 30, 0, "等一等了", "到了"));
    SearchResult row;
    row.index = 4;
    // 了 occurs in both texts, so one replace changes the wait text and the finish text together.
    ASSERT_TRUE(ReplaceRow(*book, row, "了", "啦", {}));
    const editor::WaitSettings wait = editor::ParseWaitSettings(book->FindItem(4)->Extend());
    EXPECT_EQ(wait.text, "等一等啦");
    EXPECT_EQ(wait.finishText, "到啦");
}

TEST(ReplaceRows, LockedRowsFailAndTheRestChange) {
    // Ten rows, two of them in a locked chapter.
    std::string notation;
    // Builds 0t>1 1t^2 2t>3 up to 9t: item 9 has no successor, and the ^ after item 1 starts
    // chapter 1, leaving items 0 and 1 in chapter 0.
    for (int i = 0; i < 10; ++i) {
        notation += std::to_string(i) + "t" +
                    (i < 9 ? (i == 1 ? "^" : ">") + std::to_string(i + 1) : "") + " ";
    }
    auto book = editortest::MakeBook(notation);
    for (int i = 0; i < 10; ++i) {
        book->SetText(book->FindItem(i), "夜" + std::to_string(i));
    }
    std::vector<SearchResult> rows = FindAll(*book, "夜");
    ASSERT_EQ(rows.size(), 10u);
    const editor::LockCheck locked = [&](int index) {
        return book->FindItem(index)->Chapter() == 0;
    };
    // ReplaceRows goes on past locked rows, counting each outcome and writing it into that row's
    // status.
    const editor::ReplaceSummary summary = editor::ReplaceRows(*book, rows, "夜", "昼", locked);
    EXPECT_EQ(summary.failed, 2);
    EXPECT_EQ(summary.succeeded, 8);
    EXPECT_EQ(rows[0].status, "替换失败，节点已发布或处于提审锁定状态");
    EXPECT_EQ(rows[1].status, "替换失败，节点已发布或处于提审锁定状态");
    EXPECT_EQ(book->FindItem(0)->Context(), "夜0");
    for (int i = 2; i < 10; ++i) {
        EXPECT_EQ(rows[i].status, "已替换");
        EXPECT_EQ(book->FindItem(i)->Context(), "昼" + std::to_string(i));
    }
    // Searched again, the changed rows are gone and the locked ones stay.
    EXPECT_EQ(Indexes(FindAll(*book, "夜")), (std::vector<int>{0, 1}));
}

TEST(ReplaceAllIn, LeftToRightWithoutOverlaps) {
    // aaa with aa gives ba because scanning resumes after each match, so matches never overlap; an
    // empty pattern changes nothing, and a replacement holding the pattern is not scanned again.
    EXPECT_EQ(editor::ReplaceAllIn("aaaa", "aa", "b"), "bb");
    EXPECT_EQ(editor::ReplaceAllIn("aaa", "aa", "b"), "ba");
    EXPECT_EQ(editor::ReplaceAllIn("abc", "", "x"), "abc");
    EXPECT_EQ(editor::ReplaceAllIn("雨雨", "雨", "雨雨"), "雨雨雨雨");
    EXPECT_EQ(editor::ReplaceAllIn("A", "A", "A"), "A");
}

TEST(SentenceIndex, ReadsLeadingDigits) {
    // The text is a one-based sentence number and the result zero-based: 12abc reads 12 and gives
    // 11, 007 gives 6; zero, empty or non-digit text gives -1, and a number past the int range
    // gives 2147483646, the largest int less one.
    const std::pair<const char*, int> cases[] = {
        {"1", 0},
        {"0", -1},
        {"", -1},
        {"12abc", 11},
        {"abc", -1},
        {"007", 6},
        {"99999999999", 2147483646},
    };
    for (const auto& [text, index] : cases) {
        EXPECT_EQ(editor::SentenceIndex(text), index) << text;
    }
}

} // namespace
