// The index of what lies near the view: painting and hit testing look only
// at what it returns, so a box, band, bar or connector it misses is neither
// drawn nor clickable. Checked against every box of real layouts.

#include "editor/VisibleBoxIndex.h"

#include "editor/NodeKey.h"
#include "editor/TreeLayout.h"
#include "tests/common/BookGenerator.h"
#include "tests/editor/BookNotation.h"
#include "tests/editor/EditorHarness.h"

#include <algorithm>
#include <random>

#include <gtest/gtest.h>

using editor::kLabelRaise;
using editor::kNearConnector;
using editor::VisibleBoxIndex;

namespace {

// A laid-out book and its index.
struct Indexed {
    explicit Indexed(std::unique_ptr<book::CBook> made) : book(std::move(made)) {
        book->RenumberChapters();
        layout.Rebuild(*book, editortest::kClient, editortest::kMeasures);
        index.Rebuild(layout);
    }
    // Where the box of `key` is drawn, its label included: [top, bottom).
    std::pair<int, int> Drawn(int key) const {
        const ui::Rect* r = layout.FindBox(key);
        return {r->top - kLabelRaise, r->bottom};
    }
    int Bottom() const {
        int bottom = 0;
        for (int key : layout.SortedKeys()) {
            bottom = std::max(bottom, layout.FindBox(key)->bottom);
        }
        return bottom;
    }

    std::unique_ptr<book::CBook> book;
    editor::TreeLayout layout;
    VisibleBoxIndex index;
};

bool Ascending(const std::vector<int>& keys) {
    return std::adjacent_find(keys.begin(), keys.end(), std::greater_equal<>()) == keys.end();
}

bool Has(const std::vector<int>& keys, int key) {
    return std::binary_search(keys.begin(), keys.end(), key);
}

// A chain of `count` text nodes after the start node.
std::string Chain(int count) {
    std::string notation;
    for (int i = 0; i < count; ++i) {
        notation += std::to_string(i);
        notation += "t>";
        notation += std::to_string(i + 1);
        notation += ' ';
    }
    notation += std::to_string(count);
    notation += 't';
    return notation;
}

TEST(VisibleBoxIndex, EveryBoxMeetingARangeIsFoundAndNothingFarFromIt) {
    for (const std::uint32_t seed : {1u, 5u, 9u}) {
        SCOPED_TRACE(seed);
        const Indexed t(testkit::GenerateBook(400, seed));
        const std::vector<int>& all = t.layout.SortedKeys();
        ASSERT_GT(all.size(), 100u);
        const int bottom = t.Bottom();
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> at(-300, bottom + 300);
        std::uniform_int_distribution<int> height(1, 900);
        for (int round = 0; round < 300; ++round) {
            const int top = at(random);
            const int end = top + height(random);
            const std::vector<int> keys = t.index.KeysInRange(top, end);
            ASSERT_TRUE(Ascending(keys)) << top << " " << end;
            for (int key : all) {
                const auto [drawnTop, drawnBottom] = t.Drawn(key);
                const bool meets = drawnTop < end && drawnBottom > top;
                if (meets) {
                    EXPECT_TRUE(Has(keys, key)) << "missed " << key << " in " << top << " " << end;
                }
                // Candidates come from the stripes (256 px) the range meets.
                if (Has(keys, key)) {
                    EXPECT_TRUE(drawnTop < end + 256 && drawnBottom > top - 256)
                        << key << " far from " << top << " " << end;
                }
            }
        }
    }
}

TEST(VisibleBoxIndex, TheFirstAndLastDrawnRowsOfABoxFindIt) {
    // A click is a one-row range: on the label's top row and on the box's
    // bottom row the box must be found, wherever the box lies against the
    // stripes.
    for (const std::uint32_t seed : {2u, 3u, 7u}) {
        const Indexed t(testkit::GenerateBook(300, seed));
        for (int key : t.layout.SortedKeys()) {
            const auto [top, bottom] = t.Drawn(key);
            EXPECT_TRUE(Has(t.index.KeysInRange(top, top + 1), key)) << key;
            EXPECT_TRUE(Has(t.index.KeysInRange(bottom - 1, bottom), key)) << key;
        }
    }
}

TEST(VisibleBoxIndex, RangesBeyondEveryBoxOrEmptyFindNothing) {
    const Indexed t(editortest::MakeBook(Chain(10)));
    const int first = t.Drawn(0).first;
    const int bottom = t.Bottom();
    const struct {
        const char* what;
        int top, bottom;
    } cases[] = {
        {"above every label", first - 5000, first},
        {"a stripe below every box", bottom + 256, bottom + 5000},
        {"empty", first + 50, first + 50},
        {"upside down", first + 60, first + 50},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(t.index.KeysInRange(c.top, c.bottom).empty()) << c.what;
    }
    EXPECT_EQ(t.index.KeysInRange(first - 5000, bottom + 5000), t.layout.SortedKeys());

    VisibleBoxIndex empty;
    EXPECT_TRUE(empty.KeysInRange(-100000, 100000).empty());
    EXPECT_TRUE(empty.ChaptersInRange(-100000, 100000).empty());
    empty.Rebuild(editor::TreeLayout{});
    EXPECT_TRUE(empty.KeysInRange(-100000, 100000).empty());
}

TEST(VisibleBoxIndex, ChapterBandsAreFoundWhereTheyAreDrawn) {
    // A long-form book of several chapters, with a long one in the middle.
    const Indexed t(editortest::MakeBook(
        "0t>1 1o^2 2t>3 3t>4 4t>5 5t>6 6t>7 7t>8 8t>9 9o^10 10t>11 11o^12 12t"));
    const auto& bands = t.layout.ChapterBands();
    ASSERT_GE(bands.size(), 3u);
    for (const auto& [chapter, band] : bands) {
        const int top = band.top - editor::kBandRaise;
        const int bottom = band.bottom - editor::kBandRaise;
        for (const auto& [from, to] : std::vector<std::pair<int, int>>{
                 {top, top + 1}, {bottom - 1, bottom}, {top - 300, top + 1}, {top, bottom}}) {
            const std::vector<int> chapters = t.index.ChaptersInRange(from, to);
            EXPECT_TRUE(Ascending(chapters));
            EXPECT_TRUE(Has(chapters, chapter)) << chapter << " in " << from << " " << to;
        }
    }
    // The last band reaches below the last box: a view that shows only its
    // lower part, past every box, still gets it.
    const auto& [last, lastBand] = *bands.rbegin();
    const int below = t.Bottom() + 1;
    ASSERT_LT(below, lastBand.bottom - editor::kBandRaise);
    EXPECT_TRUE(Has(t.index.ChaptersInRange(below, below + 1), last));
    EXPECT_TRUE(t.index.ChaptersInRange(below + 1, below).empty());
}

TEST(VisibleBoxIndex, BarsAreFoundByTheirAnchorExactly) {
    const Indexed t(editortest::MakeBook(Chain(40)));
    VisibleBoxIndex index = t.index;
    // Bars under boxes 3, 17 and 40, filed out of order on purpose: the
    // answers name bars by their place in `anchors`.
    const std::vector<int> anchors = {t.layout.FindBox(17)->bottom, t.layout.FindBox(3)->bottom,
                                      t.layout.FindBox(40)->bottom};
    index.IndexBars(anchors);
    for (std::size_t bar = 0; bar < anchors.size(); ++bar) {
        const int a = anchors[bar];
        SCOPED_TRACE(bar);
        EXPECT_EQ(index.BarsInRange(a, a + 1), std::vector<std::size_t>{bar});
        EXPECT_EQ(index.BarsInRange(a - 45, a + 1), std::vector<std::size_t>{bar});
        EXPECT_TRUE(index.BarsInRange(a + 1, a + 100).empty());
        EXPECT_TRUE(index.BarsInRange(a - 100, a).empty());
    }
    EXPECT_EQ(index.BarsInRange(-100000, 100000), (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_TRUE(index.BarsInRange(anchors[0], anchors[0]).empty());

    // Laying out again forgets the bars until they are filed again.
    index.Rebuild(t.layout);
    EXPECT_TRUE(index.BarsInRange(-100000, 100000).empty());
    // Without boxes there is nothing to file bars by.
    VisibleBoxIndex empty;
    empty.IndexBars(anchors);
    EXPECT_TRUE(empty.BarsInRange(-100000, 100000).empty());
}

TEST(VisibleBoxIndex, EveryConnectorCrossingTheViewIsNearItOrLong) {
    // A chapter end high on a short branch continues below a long one of
    // `length` boxes: its connector runs through one screen or many.
    for (int length = 2; length <= 40; length += 2) {
        SCOPED_TRACE(length);
        std::string notation = "0t?1,2 1o>3 2o>6 3t>4 4o^5 5t";
        for (int i = 6; i < 6 + length; ++i) {
            notation += ' ';
            notation += std::to_string(i);
            notation += "t>";
            notation += std::to_string(i + 1);
        }
        notation += ' ';
        notation += std::to_string(6 + length);
        notation += 't';
        const Indexed t(editortest::MakeBook(notation));
        ASSERT_EQ(t.layout.ParentOf(5), 4);

        const std::vector<int>& longOnes = t.index.LongConnectors();
        EXPECT_TRUE(Ascending(longOnes));
        const int bottom = t.Bottom();
        // Views of one row and of a screen.
        for (const int height : {1, 600}) {
            for (int top = -200; top < bottom; top += 37) {
                const int end = top + height;
                const std::vector<int> near =
                    t.index.KeysInRange(top - kNearConnector, end + kNearConnector);
                for (int key : t.layout.SortedKeys()) {
                    const int parent = t.layout.ParentOf(key);
                    if (parent < 0 || !t.layout.FindBox(parent)) {
                        continue;
                    }
                    const int from = t.layout.FindBox(parent)->bottom;
                    const int to = t.Drawn(key).first;
                    if (std::min(from, to) < end && std::max(from, to) >= top) {
                        EXPECT_TRUE(Has(near, key) || Has(longOnes, key))
                            << "connector of " << key << " not drawn in " << top << " " << end;
                    }
                }
            }
        }
        // Only a connector that needs it is kept apart.
        for (int key : longOnes) {
            EXPECT_EQ(key, 5);
        }
    }
}

} // namespace
