// The tree layout: box geometry, option shifts, row separation, chapter
// bands, and the fast paths against the rules as worded.

#include "editor/NodeKey.h"
#include "editor/TreeLayout.h"
#include "tests/common/BookGenerator.h"
#include "tests/editor/BookNotation.h"
#include "tests/editor/EditorHarness.h"

#include <random>

#include <gtest/gtest.h>

using editor::TreeLayout;
using editortest::kMeasures;
using editortest::MakeBook;

namespace {

// The row rule as worded: whole passes until one changes nothing.
void LiteralPasses(std::vector<ui::Rect>& row) {
    const int count = static_cast<int>(row.size());
    for (bool changed = true; changed;) {
        changed = false;
        for (int j = 0; j + 1 < count; ++j) {
            ui::Rect& left = row[static_cast<std::size_t>(j)];
            ui::Rect& right = row[static_cast<std::size_t>(j) + 1];
            const int overlap = left.right - right.left;
            if (overlap < 0) {
                continue;
            }
            ui::Rect& moved = j > count / 2 ? right : left;
            const int shift = j > count / 2 ? overlap + 20 : -(overlap + 20);
            moved.left += shift;
            moved.right += shift;
            changed = true;
        }
    }
}

void NoOverlapPass(std::vector<ui::Rect>&) {}

int CentreX(const ui::Rect& rect) {
    return rect.left + rect.Width() / 2;
}

TreeLayout LayOut(book::CBook& book, const editor::LayoutOptions& options = {},
                  const ui::Rect& client = editortest::kClient) {
    book.RenumberChapters();
    TreeLayout layout;
    layout.Rebuild(book, client, kMeasures, options);
    return layout;
}

TEST(Layout, TitleAndFirstBoxSitBelowTheClientTop) {
    auto book = MakeBook("0t");
    const TreeLayout layout = LayOut(*book, {}, {10, 50, 1010, 850});
    EXPECT_EQ(layout.TitleBox(), (ui::Rect{410, 70, 610, 170}));
    // Text boxes are 2 x 60 wide and 7 x 11 high, centred under the title.
    EXPECT_EQ(*layout.FindBox(0), (ui::Rect{450, 230, 570, 307}));
    EXPECT_EQ(layout.FindBox(0)->top - 50, 180);
    EXPECT_EQ(layout.ExtentLeft(), 10);
    EXPECT_EQ(layout.ExtentRight(), 1010);
}

TEST(Layout, OptionsAreShiftedLopsidedly) {
    const struct {
        const char* book;
        std::vector<int> shifts;
    } cases[] = {
        {"0t?1 1o", {0}},
        {"0t?1,2 1o 2o", {-55, 55}},
        {"0t?1,2,3 1o 2o 3o", {-45, 0, 117}},
        {"0t?1,2,3,4 1o 2o 3o 4o", {-85, -50, 50, 205}},
    };
    for (const auto& c : cases) {
        auto book = MakeBook(c.book);
        const TreeLayout layout = LayOut(*book, {&NoOverlapPass, false});
        const int centre = CentreX(*layout.FindBox(0));
        for (std::size_t i = 0; i < c.shifts.size(); ++i) {
            const ui::Rect& option = *layout.FindBox(static_cast<int>(i) + 1);
            EXPECT_EQ(CentreX(option) - centre, c.shifts[i]) << c.book << " option " << i;
            EXPECT_EQ(option.top, layout.FindBox(0)->top + 160);
            EXPECT_EQ(option.Width(), 240);
            EXPECT_EQ(option.Height(), 55);
        }
    }
}

TEST(Layout, NeighboursEndUpApart) {
    // Three options of 240 px centred at 455, 500 and 617: with count / 2 = 1
    // both pairs move their left box, so the third option stays put, the
    // second ends 20 px left of it, and the first, moved twice, 20 px left
    // of the second.
    auto book = MakeBook("0t?1,2,3 1o 2o 3o");
    const TreeLayout layout = LayOut(*book);
    EXPECT_EQ(*layout.FindBox(1), (ui::Rect{-23, 340, 217, 395}));
    EXPECT_EQ(*layout.FindBox(2), (ui::Rect{237, 340, 477, 395}));
    EXPECT_EQ(*layout.FindBox(3), (ui::Rect{497, 340, 737, 395}));
    EXPECT_EQ(layout.ExtentLeft(), -23);

    // On generated books every row ends with no two neighbours touching.
    for (std::uint32_t seed = 1; seed <= 4; ++seed) {
        auto generated = testkit::GenerateBook(600, seed);
        const TreeLayout wide = LayOut(*generated);
        for (const auto& [row, keys] : wide.Rows()) {
            for (std::size_t j = 0; j + 1 < keys.size(); ++j) {
                ASSERT_LT(wide.FindBox(keys[j])->right, wide.FindBox(keys[j + 1])->left)
                    << "seed " << seed << " row " << row;
            }
        }
    }
}

TEST(Layout, OnlyReachableItemsArePlaced) {
    // 3 and 4 are orphans (nothing links to them); 2 jumps to the orphan 3.
    auto book = MakeBook("0t>1 1t>2 2t@3 3t>4 4t");
    const TreeLayout layout = LayOut(*book);
    EXPECT_NE(layout.FindBox(2), nullptr);
    EXPECT_EQ(layout.FindBox(3), nullptr);
    EXPECT_EQ(layout.FindBox(4), nullptr);
    // The proxy of 2 shows 3 in the row below 2.
    const ui::Rect* proxy = layout.FindBox(editor::ProxyKey(2));
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->top, layout.FindBox(2)->top + 160);
    EXPECT_EQ(layout.RowOf(editor::ProxyKey(2)), layout.RowOf(2) + 1);
    EXPECT_EQ(layout.ParentOf(editor::ProxyKey(2)), 2);
    EXPECT_EQ(layout.SortedKeys(), (std::vector<int>{0, 1, 2, editor::ProxyKey(2)}));
}

TEST(Layout, ProxyBoxHasTheSizeOfItsTarget) {
    auto book = MakeBook("0t?1,2 1o>3 2o@1 3t");
    const TreeLayout layout = LayOut(*book);
    EXPECT_EQ(layout.FindBox(editor::ProxyKey(2))->Width(), 240); // an option
    EXPECT_EQ(layout.FindBox(editor::ProxyKey(2))->Height(), 55);
}

TEST(Layout, ChapterBandsStackOneBelowTheOther) {
    auto book = MakeBook("0t>1 1t?2,3 2o>4 3o 4o^5 5t>6 6o^7 7t");
    const TreeLayout layout = LayOut(*book);
    ASSERT_EQ(layout.ChapterBands().size(), 3U);
    const ui::Rect& first = layout.ChapterBands().at(0);
    int lowest = 0;
    for (int key : {0, 1, 2, 3, 4}) {
        lowest = std::max(lowest, layout.FindBox(key)->bottom);
    }
    EXPECT_EQ(first.top, layout.FindBox(0)->top);
    EXPECT_EQ(first.bottom, lowest + 74);
    // Chapter 2 starts where chapter 1's band ends.
    EXPECT_EQ(layout.FindBox(5)->top, first.bottom);
    const ui::Rect& second = layout.ChapterBands().at(1);
    EXPECT_EQ(second.top, first.bottom);
    EXPECT_EQ(second.bottom, first.bottom + (layout.FindBox(6)->bottom - first.bottom) + 74);
    EXPECT_EQ(layout.FindBox(7)->top, second.bottom);
    EXPECT_EQ(layout.ChapterBands().at(2).top, second.bottom);
    // Rows of different chapters never mix.
    EXPECT_EQ(layout.RowOf(5), 1000000);
    EXPECT_EQ(layout.RowOf(6), 1000001);
    EXPECT_EQ(layout.RowOf(7), 2000000);
    EXPECT_EQ(layout.GroupOf(6), 5);
    EXPECT_EQ(layout.ChapterStarts().at(0), std::vector<int>{0});
    EXPECT_EQ(layout.ChapterStarts().at(1), std::vector<int>{5});
}

TEST(Layout, JumpToAChapterStartIsDrawnInTheJumpersBand) {
    // 5 (chapter 2) jumps back to 2, the first item of chapter 1. Its proxy
    // box hangs under 5 and belongs to chapter 2's band; counted in chapter
    // 1's, it stretched that band down to the jump and pushed chapter 2
    // below it (and on real books, past the int range).
    auto book = MakeBook("0t>1 1o^2 2t>3 3o^4 4t>5 5t@2");
    const TreeLayout layout = LayOut(*book);
    const auto& bands = layout.ChapterBands();
    ASSERT_EQ(bands.size(), 3U);
    EXPECT_EQ(bands.at(0), (ui::Rect{380, 180, 620, 469}));
    EXPECT_EQ(bands.at(1), (ui::Rect{380, 469, 620, 758}));
    EXPECT_EQ(bands.at(2), (ui::Rect{440, 758, 560, 1229}));
    EXPECT_EQ(layout.FindBox(4)->top, 758);
    EXPECT_EQ(*layout.FindBox(editor::ProxyKey(5)), (ui::Rect{440, 1078, 560, 1155}));
    EXPECT_EQ(layout.GroupOf(editor::ProxyKey(5)), 4);
    EXPECT_EQ(editortest::CheckChapterBands(layout, *book), "");
}

TEST(Layout, ManyChapterBooksStayStackedAndInRange) {
    // Generated books with dozens of chapters, branches and jumps back,
    // some of them to first items of chapters.
    for (const auto& [items, seed] : {std::pair{20000, 1U}, {30000, 3U}}) {
        auto book = testkit::GenerateBook(items, seed);
        const TreeLayout layout = LayOut(*book);
        ASSERT_GT(layout.ChapterBands().size(), 20U) << seed;
        EXPECT_EQ(editortest::CheckChapterBands(layout, *book), "") << seed;
        // Every row below adds 160 px and every chapter at most a box and
        // its 74 px tail; nothing may lie above the first row.
        const std::int64_t lowest =
            180 + 160 * static_cast<std::int64_t>(layout.BoxCount()) +
            (77 + 74) * static_cast<std::int64_t>(layout.ChapterBands().size());
        for (int key : layout.SortedKeys()) {
            const ui::Rect& box = *layout.FindBox(key);
            ASSERT_GE(box.top, 180) << "seed " << seed << " key " << key;
            ASSERT_LE(box.bottom, lowest) << "seed " << seed << " key " << key;
        }
    }
}

TEST(Layout, RowKeysOfLateChaptersDoNotOverflow) {
    // A line of 2 200 chapters: text, chapter end, text, ...
    std::string notation;
    const int chapters = 2200;
    for (int c = 0; c < chapters; ++c) {
        notation += std::to_string(2 * c) + "t>" + std::to_string(2 * c + 1) + " ";
        notation += std::to_string(2 * c + 1) + "o^" + std::to_string(2 * c + 2) + " ";
    }
    notation += std::to_string(2 * chapters) + "t";
    auto book = MakeBook(notation);
    const TreeLayout layout = LayOut(*book);
    EXPECT_EQ(layout.RowOf(2 * chapters), std::int64_t{chapters} * 1000000);
    EXPECT_EQ(layout.ChapterBands().size(), static_cast<std::size_t>(chapters) + 1);
    EXPECT_GT(layout.FindBox(2 * chapters)->top, layout.FindBox(2 * chapters - 2)->top);
}

TEST(Layout, LongLinesNeedNoDeepStack) {
    std::string notation;
    const int length = 60000;
    for (int i = 0; i + 1 < length; ++i) {
        notation += std::to_string(i) + "t>" + std::to_string(i + 1) + " ";
    }
    notation += std::to_string(length - 1) + "t";
    auto book = MakeBook(notation);
    const TreeLayout layout = LayOut(*book);
    EXPECT_EQ(layout.BoxCount(), static_cast<std::size_t>(length));
    EXPECT_EQ(layout.FindBox(length - 1)->top, 180 + 160 * (length - 1));
}

// The fast row pass against whole passes, on rows of random boxes.
TEST(LayoutEquivalence, RowPassMatchesWholePassesOnRandomRows) {
    std::mt19937 random(20260101);
    for (int round = 0; round < 3000; ++round) {
        const int count = std::uniform_int_distribution<int>(0, 40)(random);
        const int spread = std::uniform_int_distribution<int>(1, 4000)(random);
        std::vector<ui::Rect> row;
        for (int i = 0; i < count; ++i) {
            const int left = std::uniform_int_distribution<int>(-spread, spread)(random);
            const int width = std::uniform_int_distribution<int>(0, 300)(random);
            row.push_back({left, 0, left + width, 10});
        }
        std::vector<ui::Rect> fast = row;
        editor::ResolveRowOverlaps(fast);
        LiteralPasses(row);
        ASSERT_EQ(fast, row) << "round " << round;
    }
}

// The whole layout with both fast paths against the rules as worded, on
// generated books.
TEST(LayoutEquivalence, FastLayoutMatchesTheWordedRulesOnGeneratedBooks) {
    const editor::LayoutOptions worded{&LiteralPasses, true};
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
        auto book = testkit::GenerateBook(150 + 90 * static_cast<int>(seed), seed);
        const TreeLayout fast = LayOut(*book);
        const TreeLayout literal = LayOut(*book, worded);
        ASSERT_EQ(fast.SortedKeys(), literal.SortedKeys()) << seed;
        for (int key : fast.SortedKeys()) {
            ASSERT_EQ(*fast.FindBox(key), *literal.FindBox(key))
                << "seed " << seed << " key " << key;
        }
        EXPECT_EQ(fast.ChapterBands(), literal.ChapterBands()) << seed;
        EXPECT_EQ(fast.ExtentLeft(), literal.ExtentLeft()) << seed;
        EXPECT_EQ(fast.ExtentRight(), literal.ExtentRight()) << seed;
        EXPECT_GT(fast.ChapterBands().size(), 1U) << "the generated book should have chapters";
    }
}

// The same on one larger book with dozens of chapters, several starts per
// chapter and jumps back to first items of chapters.
TEST(LayoutEquivalence, FastLayoutMatchesTheWordedRulesOnAManyChapterBook) {
    auto book = testkit::GenerateBook(6000, 3);
    const TreeLayout fast = LayOut(*book);
    const TreeLayout literal = LayOut(*book, {&LiteralPasses, true});
    ASSERT_GT(fast.ChapterBands().size(), 10U);
    ASSERT_EQ(fast.SortedKeys(), literal.SortedKeys());
    for (int key : fast.SortedKeys()) {
        ASSERT_EQ(*fast.FindBox(key), *literal.FindBox(key)) << "key " << key;
    }
    EXPECT_EQ(fast.ChapterBands(), literal.ChapterBands());
}

} // namespace
