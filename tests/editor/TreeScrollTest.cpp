// Scrolling the story tree view: the 16-bit scroll bars against the tree's
// extents, driven as an author drives them (thumb to either end, arrows,
// pages), on the offscreen platform.

#include "book/BookXml.h"
#include "editor/FixedBookList.h"
#include "editor/ScriptedUi.h"
#include "editor/ui/CTaleloomView.h"
#include "editor/ui/QtTextMeasure.h"
#include "library/CLocalBookStore.h"
#include "library/StoreSaveTarget.h"
#include "tests/common/GuiTestUtil.h"
#include "tests/common/TempDir.h"
#include "tests/editor/BookNotation.h"

#include <QScrollBar>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using editor::CTaleloomView;

namespace {

// A tree of branches of four options, `depth` branches deep, each option
// leading to the next branch (or to a last text node): 4^depth options side
// by side at the bottom.
std::string BranchTree(int depth) {
    std::vector<std::string> items;
    std::function<int(int)> text = [&](int level) -> int {
        const int me = static_cast<int>(items.size());
        items.emplace_back();
        if (level == depth) {
            items[static_cast<std::size_t>(me)] = std::to_string(me);
            items[static_cast<std::size_t>(me)] += 't';
            return me;
        }
        std::vector<int> options;
        for (int k = 0; k < 4; ++k) {
            options.push_back(static_cast<int>(items.size()));
            items.emplace_back();
        }
        std::string branch = std::to_string(me);
        branch += "t?";
        for (int k = 0; k < 4; ++k) {
            const int next = text(level + 1);
            const int option = options[static_cast<std::size_t>(k)];
            std::string entry = std::to_string(option);
            entry += "o>";
            entry += std::to_string(next);
            items[static_cast<std::size_t>(option)] = entry;
            if (k > 0) {
                branch += ',';
            }
            branch += std::to_string(option);
        }
        items[static_cast<std::size_t>(me)] = branch;
        return me;
    };
    text(0);
    std::string notation;
    for (const std::string& item : items) {
        notation += item;
        notation += ' ';
    }
    return notation;
}

// A chain of `count` text nodes, one under the other.
std::string Chain(int count) {
    std::string notation;
    for (int i = 0; i < count; ++i) {
        notation += std::to_string(i);
        notation += 't';
        if (i + 1 < count) {
            notation += '>';
            notation += std::to_string(i + 1);
        }
        notation += ' ';
    }
    return notation;
}

class TreeScroll : public ::testing::Test {
protected:
    void Open(const std::string& notation) {
        const editor::QtTextMeasure measure;
        view = std::make_unique<CTaleloomView>(env, editor::MeasureBoxTexts(measure));
        view->resize(1000, 700);
        view->show();
        view->Engine().SetAccount("author@example.com");
        auto book = editortest::MakeBook(notation);
        std::string xml = book::BookToXml(book.get());
        view->Engine().OpenBook(std::move(book), nullptr, 0, std::move(xml));
        ASSERT_TRUE(testkit::WaitFor([&] { return !view->IsAnimating(); }));
    }

    int ExtentLeft() const { return view->Engine().Layout().ExtentLeft(); }
    int ExtentRight() const { return view->Engine().Layout().ExtentRight(); }
    int Width() const { return view->viewport()->width(); }
    int ScrollX() const { return view->ScrollOffset().x(); }
    int ScrollY() const { return view->ScrollOffset().y(); }
    QScrollBar& H() const { return *view->horizontalScrollBar(); }
    QScrollBar& V() const { return *view->verticalScrollBar(); }
    // The bar's units per pixel of tree.
    double ScaleX() const {
        const int extent = (ExtentRight() - ExtentLeft()) - Width();
        return extent > 65534 ? 65535.0 / extent : 1.0;
    }

    testkit::TempDir dir;
    library::CLocalBookStore store{dir.Path() / "data", dir.Path() / "tmp"};
    library::StoreSaveTarget target{store};
    editor::ScriptedUi ui;
    editor::FixedBookList list{editor::BookListEntry{}};
    editor::EditorEnvironment env{ui, ui, ui, ui, ui, ui, ui, ui, target, list};
    std::unique_ptr<CTaleloomView> view;
};

TEST_F(TreeScroll, HorizontalBarFollowsTheExtentsAndItsThumbReachesBothEdges) {
    struct Case {
        const char* what;
        std::string notation;
        bool wider;  // the tree is wider than the view
        bool scaled; // its extent is over 65 534 px
    };
    const Case cases[] = {
        {"narrower than the view", "0t>1 1t", false, false},
        {"three options, the first left of the title", "0t?1,2,3 1o 2o 3o", true, false},
        {"wider on both sides", BranchTree(2), true, false},
        {"extent above 65 534", BranchTree(4), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open(c.notation);
        ASSERT_LE(ExtentLeft(), 0);
        const int extent = (ExtentRight() - ExtentLeft()) - Width();
        EXPECT_EQ(extent > 0, c.wider) << extent;
        EXPECT_EQ(extent > 65534, c.scaled) << extent;
        EXPECT_EQ(H().isVisible(), c.wider);
        EXPECT_EQ(H().maximum(), std::min(std::max(extent, 0), 65535));
        if (!c.wider) {
            continue;
        }
        // Whatever the scroll, the thumb stands where the view shows the
        // tree: as far from the left end as the extent's left edge is
        // hidden (a tree that sticks out left never has its thumb at the
        // far left).
        const double scale = ScaleX();
        const double slack = 1 / scale + 1;
        EXPECT_NEAR(H().value(), std::abs(ExtentLeft() + ScrollX()) * scale, 1);
        if (ExtentLeft() + ScrollX() < 0) {
            EXPECT_GT(H().value(), 0);
        }

        // Thumb to the left end: the extent's left edge at the view's left.
        H().setValue(H().minimum());
        EXPECT_NEAR(ScrollX(), -ExtentLeft(), slack);
        const int leftmost = ScrollX();
        // Thumb to the right end: the extent's right edge at the view's right,
        // the whole way across and the right way round.
        H().setValue(H().maximum());
        EXPECT_NEAR(ScrollX() + ExtentRight(), Width(), slack);
        EXPECT_NEAR(leftmost - ScrollX(), extent, 2 * slack);
        // The left arrow and a page left move the tree right by 80 and 240
        // bar units (that many pixels divided by the scale), or as far as
        // the left end.
        for (const auto& [action, units] : {std::pair{QAbstractSlider::SliderSingleStepSub, 80},
                                            std::pair{QAbstractSlider::SliderPageStepSub, 240}}) {
            const int before = ScrollX();
            const int room = H().value();
            H().triggerAction(action);
            EXPECT_NEAR(ScrollX() - before, std::min(units, room) / scale, slack) << units;
        }
        // Dragging the background to the far right stops at the left edge,
        // where the thumb is at its left end again.
        view->SetScrollOffset(QPoint(ScrollX() + 10 * extent + 1000, ScrollY()));
        EXPECT_EQ(ScrollX(), -ExtentLeft());
        EXPECT_EQ(H().value(), 0);
    }
}

TEST_F(TreeScroll, VerticalLinesAndPagesMoveEightyAndTwoHundredFortyUnits) {
    struct Case {
        const char* what;
        int nodes;
    };
    // About 110 px a node: the second chain is over 65 534 px tall.
    const Case cases[] = {{"a few screens", 60}, {"scaled", 700}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open(Chain(c.nodes));
        const auto& bands = view->Engine().Layout().ChapterBands();
        ASSERT_FALSE(bands.empty());
        const int extent = bands.rbegin()->second.bottom;
        const double scale = extent > 65534 ? 65535.0 / extent : 1.0;
        EXPECT_EQ(extent > 65534, c.nodes > 600);
        EXPECT_TRUE(V().isVisible());
        V().setValue(V().minimum());
        EXPECT_EQ(ScrollY(), 0);
        for (const auto& [action, units] : {std::pair{QAbstractSlider::SliderSingleStepAdd, 80},
                                            std::pair{QAbstractSlider::SliderPageStepAdd, 240},
                                            std::pair{QAbstractSlider::SliderSingleStepSub, -80}}) {
            const int before = ScrollY();
            V().triggerAction(action);
            EXPECT_NEAR(before - ScrollY(), units / scale, 1 / scale + 1) << units;
        }
        // The thumb at the bottom end brings the last band's bottom to the
        // top of the view.
        V().setValue(V().maximum());
        EXPECT_NEAR(ScrollY(), -extent, 1 / scale + 1);
    }
}

} // namespace
