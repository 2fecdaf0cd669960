// The phone preview's layout without a screen: a fixed text measure, books in
// the test notation, and the geometry a reader sees.

#include "preview/PreviewLayout.h"

#include "book/CBook.h"
#include "editor/TextRules.h"
#include "tests/editor/BookNotation.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using editortest::MakeBook;
using preview::PreviewEntry;
using preview::PreviewLayout;
using ui::Rect;

// Every text measures 20 high (a box of 68 + 32) unless the test says more.
class FixedMeasure final : public preview::WrappedTextMeasure {
public:
    int WrappedHeight(std::string_view text, std::string_view family, int pixelSize,
                      int width) const override {
        EXPECT_EQ(family, "宋体");
        EXPECT_EQ(pixelSize, 14);
        EXPECT_EQ(width, 238);
        const auto found = heights.find(std::string(text));
        return found != heights.end() ? found->second : 20;
    }
    std::map<std::string, int> heights;
};

// A client of 344 x 800: centre (172, 400), screen 21..323 x 138..662, boxes
// from x 37, option columns at 37 and 176, an odd option at 106.
constexpr int kWidth = 344;
constexpr int kHeight = 800;
constexpr int kLeft = 37;

class PreviewLayoutTest : public ::testing::Test {
protected:
    void Load(const std::string& notation) {
        book = MakeBook(notation);
        layout.SetBook(book.get());
        layout.SetClientSize(kWidth, kHeight);
    }
    std::vector<int> Items() const {
        std::vector<int> out;
        for (const PreviewEntry& e : layout.Entries()) {
            out.push_back(e.item);
        }
        return out;
    }
    std::vector<int> States() const {
        std::vector<int> out;
        for (const PreviewEntry& e : layout.Entries()) {
            out.push_back(e.state);
        }
        return out;
    }
    const PreviewEntry& EntryOf(int item) const {
        for (const PreviewEntry& e : layout.Entries()) {
            if (e.item == item) {
                return e;
            }
        }
        ADD_FAILURE() << "no entry for item " << item;
        static const PreviewEntry none;
        return none;
    }

    FixedMeasure measure;
    PreviewLayout layout{measure};
    std::unique_ptr<book::CBook> book;
};

TEST_F(PreviewLayoutTest, PlainRunIsCentredWithItsPathAboveAndBelow) {
    Load("0t>1 1t>2 2t>3 3t");
    measure.heights["text 2"] = 100; // a box of 104 + 32
    layout.ShowNode(1);
    EXPECT_EQ(layout.Screen(), (Rect{21, 138, 323, 662}));
    EXPECT_EQ(Items(), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(EntryOf(1).rect, (Rect{kLeft, 350, kLeft + 270, 450})); // a short line: 100 high
    EXPECT_EQ(EntryOf(0).rect, (Rect{kLeft, 234, kLeft + 270, 334}));
    EXPECT_EQ(EntryOf(2).rect, (Rect{kLeft, 466, kLeft + 270, 602}));
    EXPECT_EQ(EntryOf(3).rect, (Rect{kLeft, 618, kLeft + 270, 718}));
    EXPECT_EQ(States(), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(layout.ScrollOffset(), 0);
}

TEST_F(PreviewLayoutTest, ShowingNothingOrAnUnknownNodeLeavesNoEntries) {
    Load("0t>1 1t");
    layout.ShowNode(1);
    ASSERT_FALSE(layout.Entries().empty());
    layout.ShowNode(-1);
    EXPECT_TRUE(layout.Entries().empty());
    EXPECT_EQ(layout.CurrentItem(), -1);
    layout.ShowNode(42);
    EXPECT_TRUE(layout.Entries().empty());
    EXPECT_EQ(layout.CurrentItem(), 42);
}

TEST_F(PreviewLayoutTest, ProxyKeyShowsItsTarget) {
    Load("0t>1 1t>2 2t");
    layout.ShowNode(PreviewLayout::kProxyBase + 2);
    EXPECT_EQ(layout.CurrentItem(), 2);
    EXPECT_EQ(Items(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(EntryOf(2).rect.top, 350);
}

// A branch of one to four options below the node shown: two to a row, the
// odd one out centred.
TEST_F(PreviewLayoutTest, OptionsBelowABranchSitTwoToARow) {
    struct Case {
        const char* notation;
        std::vector<Rect> options;
    };
    const Case cases[] = {
        {"0t?1 1o", {{106, 466, 237, 530}}},
        {"0t?1,2 1o 2o", {{kLeft, 466, 168, 530}, {176, 466, 307, 530}}},
        {"0t?1,2,3 1o 2o 3o", {{kLeft, 466, 168, 530}, {176, 466, 307, 530}, {106, 546, 237, 610}}},
        {"0t?1,2,3,4 1o 2o 3o 4o",
         {{kLeft, 466, 168, 530},
          {176, 466, 307, 530},
          {kLeft, 546, 168, 610},
          {176, 546, 307, 610}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notation);
        Load(c.notation);
        layout.ShowNode(0);
        ASSERT_EQ(layout.Entries().size(), c.options.size() + 1);
        for (std::size_t i = 0; i < c.options.size(); ++i) {
            EXPECT_EQ(layout.Entries()[i + 1].rect, c.options[i]) << "option " << i + 1;
            EXPECT_EQ(layout.Entries()[i + 1].state, PreviewEntry::kNormal);
        }
    }
}

TEST_F(PreviewLayoutTest, CurrentOptionShowsItsGroupChosenAndItsContinuation) {
    Load("0t?1,2,3 1o 2o>4 3o 4t");
    layout.ShowNode(2);
    EXPECT_EQ(Items(), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(States(), (std::vector<int>{0, 2, 1, 2, 0}));
    // The group starts at the box the option would have had.
    EXPECT_EQ(EntryOf(1).rect, (Rect{kLeft, 350, 168, 414}));
    EXPECT_EQ(EntryOf(2).rect, (Rect{176, 350, 307, 414}));
    EXPECT_EQ(EntryOf(3).rect, (Rect{106, 430, 237, 494}));
    EXPECT_EQ(EntryOf(0).rect.bottom, 334);
    EXPECT_EQ(EntryOf(4).rect.top, 510); // below the group's second row
}

TEST_F(PreviewLayoutTest, ChapterEndIsAButtonWithTheNextChapterBelow) {
    Load("0t>1 1o^2 2t");
    layout.ShowNode(1);
    EXPECT_EQ(Items(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(EntryOf(1).rect, (Rect{104, 466, 239, 530}));
    EXPECT_EQ(EntryOf(0).rect, (Rect{kLeft, 350, kLeft + 270, 450}));
    EXPECT_EQ(EntryOf(2).rect.top, 546);

    // Reached by the forward walk: the same button, the walk goes on.
    layout.ShowNode(0);
    EXPECT_EQ(Items(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(EntryOf(1).rect, (Rect{104, 466, 239, 530}));
    EXPECT_EQ(EntryOf(2).rect.top, 546);
    // In the history: a button 16 above the box below it.
    layout.ShowNode(2);
    EXPECT_EQ(EntryOf(1).rect, (Rect{104, 270, 239, 334}));
}

// Above a node whose parent is an option: the whole group, the path's option
// chosen, at the distance the group's size gives.
TEST_F(PreviewLayoutTest, HistoryShowsTheOptionGroupThePathWentThrough) {
    struct Case {
        const char* notation;
        int firstRowTop;
        std::vector<int> states;
    };
    const Case cases[] = {
        {"0t?1 1o>2 2t", 270, {0, 1, 0}},                         // 80 above: a gap of 16
        {"0t?1,2 1o 2o>3 3t", 254, {0, 2, 1, 0}},                 // 96 above: a gap of 32
        {"0t?1,2,3 1o 2o 3o>4 4t", 190, {0, 2, 2, 1, 0}},         // rows 160 and 80 above
        {"0t?1,2,3,4 1o 2o 3o>5 4o 5t", 190, {0, 2, 2, 1, 2, 0}}, // a gap of 16 below
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notation);
        Load(c.notation);
        layout.ShowNode(static_cast<int>(c.states.size()) - 1); // the last item
        EXPECT_EQ(States(), c.states);
        ASSERT_GE(layout.Entries().size(), 3u);
        EXPECT_EQ(layout.Entries()[1].rect.top, c.firstRowTop);
        EXPECT_EQ(layout.Entries().back().rect.top, 350);
        EXPECT_EQ(layout.Entries()[0].rect.bottom, c.firstRowTop - 16); // the branch's box
    }
}

TEST_F(PreviewLayoutTest, WalkedJumpIsRememberedAsThePathAboveItsTarget) {
    Load("0t>1 1t@3 2t>3 3t>4 4t");
    measure.heights["text 3"] = 200;
    // Without a walked jump, the path above 4 runs through 3's parent.
    layout.ShowNode(4);
    EXPECT_EQ(Items(), (std::vector<int>{2, 3, 4}));

    layout.ShowNode(1); // walks the jump 1 -> 3
    EXPECT_EQ(Items(), (std::vector<int>{0, 1, 3, 4}));
    ASSERT_EQ(layout.JumpPairs().size(), 1u);
    EXPECT_EQ(layout.JumpPairs()[0], (std::pair<int, int>{3, 1}));

    layout.ShowNode(4);
    EXPECT_EQ(Items(), (std::vector<int>{0, 1, 3, 4}));
    // The jump source is as high as the box below it, whatever its own text.
    EXPECT_EQ(EntryOf(1).rect.Height(), EntryOf(3).rect.Height());
    EXPECT_EQ(EntryOf(1).rect.bottom, EntryOf(3).rect.top - 16);

    // Once the jump is gone, the remembered pair no longer applies.
    ASSERT_TRUE(book->SetActionType(book->FindItem(1), 0));
    layout.ShowNode(4);
    EXPECT_EQ(Items(), (std::vector<int>{2, 3, 4}));
}

TEST_F(PreviewLayoutTest, EachWayStopsAfterTenSteps) {
    std::string chain;
    for (int i = 0; i < 30; ++i) {
        chain += std::to_string(i) + "t>" + std::to_string(i + 1) + " ";
    }
    chain += "30t";
    Load(chain);
    layout.ShowNode(15);
    std::vector<int> expected;
    for (int i = 5; i <= 25; ++i) {
        expected.push_back(i);
    }
    EXPECT_EQ(Items(), expected);

    // A branch's whole option group is one step.
    Load("0t>1 1t?2,3,4 2o>5 3o 4o 5t>6 6t>7 7t>8 8t>9 9t>10 10t>11 11t>12 12t>13 13t");
    layout.ShowNode(0);
    EXPECT_EQ(Items(), (std::vector<int>{0, 1, 2, 3, 4}));
    layout.ShowNode(13);
    EXPECT_EQ(Items(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
}

TEST_F(PreviewLayoutTest, ClickOnAnOptionPlaysItAndCentresIt) {
    Load("0t?1,2 1o>3 2o>4 3t 4t");
    layout.ShowNode(0);
    ASSERT_EQ(Items(), (std::vector<int>{0, 1, 2}));
    // Outside the screen nothing is hit, not even a box's column.
    EXPECT_EQ(layout.Click(10, 400).item, -1);
    EXPECT_EQ(layout.Click(200, 700).item, -1);

    const PreviewLayout::ClickResult result = layout.Click(200, 480); // option 2
    EXPECT_EQ(result.item, 2);
    EXPECT_TRUE(result.played);
    EXPECT_EQ(Items(), (std::vector<int>{0, 1, 2, 4}));
    EXPECT_EQ(States(), (std::vector<int>{0, 2, 1, 0}));
    // The option's centre (498) was below the screen's (400).
    EXPECT_EQ(layout.ScrollOffset(), -98);

    // Choosing the other option replaces the continuation.
    const PreviewLayout::ClickResult other = layout.Click(100, 480 - 98);
    EXPECT_EQ(other.item, 1);
    EXPECT_EQ(Items(), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(States(), (std::vector<int>{0, 1, 2, 0}));
}

TEST_F(PreviewLayoutTest, ClickOnAChapterEndOnlySelectsIt) {
    Load("0t>1 1o^2 2t");
    layout.ShowNode(0);
    const PreviewLayout::ClickResult result = layout.Click(150, 480);
    EXPECT_EQ(result.item, 1);
    EXPECT_FALSE(result.played);
    EXPECT_EQ(Items(), (std::vector<int>{0, 1, 2}));
}

TEST_F(PreviewLayoutTest, WheelStopsAtTheStoryEndsAndExtendsTheWay) {
    Load("0t>1 1t");
    layout.ShowNode(0);
    // Everything fits: neither way moves.
    EXPECT_FALSE(layout.Wheel(120));
    EXPECT_FALSE(layout.Wheel(-120));
    EXPECT_EQ(layout.ScrollOffset(), 0);

    std::string chain;
    for (int i = 0; i < 40; ++i) {
        chain += std::to_string(i) + "t>" + std::to_string(i + 1) + " ";
    }
    chain += "40t";
    Load(chain);
    layout.ShowNode(0);
    EXPECT_EQ(layout.Entries().size(), 11u);
    int moves = 0;
    while (layout.Wheel(-120) && moves < 1000) {
        ++moves;
    }
    // Down to the last node, whose box ends 16 above the screen's bottom.
    EXPECT_EQ(layout.Entries().size(), 41u);
    EXPECT_EQ(layout.Entries().back().rect.bottom + layout.ScrollOffset(), 662 - 16);
    // And back up to the first, which comes back to where it was laid out.
    while (layout.Wheel(120) && moves < 2000) {
        ++moves;
    }
    EXPECT_EQ(layout.ScrollOffset(), 0);

    // Above a node far down the way, the path goes up until the story's
    // first box starts 16 below the screen's top.
    layout.ShowNode(12);
    for (int i = 0; i < 400 && layout.Wheel(120); ++i) {
    }
    EXPECT_EQ(layout.Entries().front().item, 0);
    EXPECT_EQ(layout.Entries().front().rect.top + layout.ScrollOffset(), 138 + 16);

    // Scrolling up from a node deep in the chain brings in its earlier path.
    layout.ShowNode(35);
    EXPECT_EQ(layout.Entries().front().item, 25);
    for (int i = 0; i < 200 && layout.Entries().front().item != 0; ++i) {
        layout.Wheel(120);
    }
    EXPECT_EQ(layout.Entries().front().item, 0);
}

TEST_F(PreviewLayoutTest, ResizeKeepsTheContentAroundTheCentre) {
    Load("0t>1 1t");
    layout.ShowNode(0);
    const Rect before = EntryOf(0).rect;
    layout.SetClientSize(kWidth + 100, kHeight + 60);
    EXPECT_EQ(EntryOf(0).rect.left, before.left + 50);
    EXPECT_EQ(layout.ScrollOffset(), 30);
    EXPECT_EQ(layout.Screen().left, 71);
}

TEST_F(PreviewLayoutTest, TextsSizesAndAlignmentFollowTheKindOfBox) {
    Load("0t?1,2 1o>3 2o 3t! 4w");
    ASSERT_TRUE(book->SetText(book->FindItem(1), "一二三四五六七八九十一二三")); // 13
    ASSERT_TRUE(book->SetText(book->FindItem(2), "一二三四五六七八九十一二"));   // 12
    const PreviewEntry end{3, {}, 0};
    const PreviewEntry wait{4, {}, 0};
    const PreviewEntry text{0, {}, 0};
    layout.ShowNode(0);
    EXPECT_EQ(layout.TextPixelSize({1, {}, 0}), 12);
    EXPECT_EQ(layout.TextPixelSize({2, {}, 0}), 14);
    EXPECT_EQ(layout.TextPixelSize(text), 14);
    EXPECT_TRUE(layout.IsButton({1, {}, 0}));
    EXPECT_FALSE(layout.IsButton(text));
    EXPECT_EQ(layout.EntryText(end), PreviewLayout::kEndText);
    EXPECT_FALSE(layout.IsLeftAligned(end)); // the end text is always centred
    EXPECT_NE(layout.EntryText(wait).find("30分钟"), std::string::npos);
    EXPECT_TRUE(layout.IsLeftAligned(text));
    // Centred text follows the book's setting at the next show.
    editor::SetSetting(*book, "align_center", true);
    layout.ShowNode(0);
    EXPECT_FALSE(layout.IsLeftAligned(text));
}

TEST_F(PreviewLayoutTest, AnotherBookForgetsTheWalkedJumps) {
    Load("0t>1 1t@3 2t>3 3t>4 4t");
    layout.ShowNode(1);
    ASSERT_FALSE(layout.JumpPairs().empty());
    auto other = MakeBook("0t>1 1t");
    layout.SetBook(other.get());
    EXPECT_TRUE(layout.JumpPairs().empty());
    EXPECT_TRUE(layout.Entries().empty());
}

} // namespace
