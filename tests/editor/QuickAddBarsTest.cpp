// The quick-add bars under the open ends: which buttons and fly-out entries
// each kind of open end gets, where they are clicked, how a fly-out is kept
// inside the view and which bars a paint must draw. Real books laid out by
// the real layout; no screen.

#include "editor/QuickAddBars.h"

#include "editor/OpenEndIndex.h"
#include "editor/TreeLayout.h"
#include "editor/VisibleBoxIndex.h"
#include "tests/common/BookGenerator.h"
#include "tests/editor/BookNotation.h"
#include "tests/editor/EditorHarness.h"

#include <algorithm>

#include <gtest/gtest.h>

using editor::BarViewport;
using editor::Point;
using editor::QuickAddBars;
using editor::QuickAddButton;

namespace {

// A book laid out at the top of a 1000 x 800 client, with its bars filed.
struct Scene {
    explicit Scene(std::unique_ptr<book::CBook> made, bool longForm = false)
        : book(std::move(made)) {
        book->RenumberChapters();
        layout.Rebuild(*book, editortest::kClient, editortest::kMeasures);
        ends.Rebuild(*book);
        index.Rebuild(layout);
        bars.Rebuild(*book, layout, ends, longForm);
        index.IndexBars(bars.Anchors());
    }
    explicit Scene(const std::string& notation, bool longForm = false)
        : Scene(editortest::MakeBook(notation), longForm) {}

    QuickAddButton& Button(int node, const std::string& caption) {
        for (std::size_t i = 0; i < bars.Buttons().size(); ++i) {
            if (bars.Buttons()[i].node == node && bars.Buttons()[i].caption == caption) {
                return bars.ButtonAt(i);
            }
        }
        ADD_FAILURE() << "no " << caption << " under " << node;
        static QuickAddButton none;
        return none;
    }
    // A view of `width` x `height` scrolled so that the top left corner of
    // `button` stands at `at`.
    static BarViewport ViewWith(const QuickAddButton& button, Point at, int width = 1000,
                                int height = 800) {
        BarViewport view;
        view.scroll = {at.x - button.rect.left, at.y - button.rect.top};
        view.width = width;
        view.height = height;
        return view;
    }

    std::unique_ptr<book::CBook> book;
    editor::TreeLayout layout;
    editor::OpenEndIndex ends;
    editor::VisibleBoxIndex index;
    QuickAddBars bars;
};

// Open ends of every kind: 1 an option without followers, 5 a story wait,
// 6 a chapter end without its next chapter, 7 a text node.
constexpr const char* kEnds = "0t?1,2,3,4 1o 2o>5 3o>6 4o>7 5w 6o^ 7t";

Point Centre(const ui::Rect& r) {
    return {r.left + r.Width() / 2, r.top + r.Height() / 2};
}

std::vector<std::string> Captions(const std::vector<QuickAddButton>& buttons) {
    std::vector<std::string> captions;
    for (const QuickAddButton& b : buttons) {
        captions.push_back(b.caption);
    }
    return captions;
}

TEST(QuickAddBars, EachKindOfOpenEndGetsItsButtons) {
    using V = std::vector<std::string>;
    const V branches = {"1个选项", "2个选项", "3个选项", "4个选项"};
    const struct {
        const char* what;
        int node;
        int kind;
        bool longForm;
        V captions;
        std::vector<bool> disabled;
        V other; // the first button's fly-out
        V branch;
    } cases[] = {
        {"text node",
         7,
         editor::kBarFull,
         false,
         {"其他", "文字", "分支"},
         {false, false, false},
         {"跳转", "支线结束", "剧情等待"},
         branches},
        {"text node, long-form",
         7,
         editor::kBarFull,
         true,
         {"其他", "文字", "分支"},
         {false, false, false},
         {"跳转", "章节结束", "支线结束", "剧情等待"},
         branches},
        {"story wait: nothing else after a wait",
         5,
         editor::kBarFull,
         true,
         {"其他", "文字", "分支"},
         {true, false, false},
         {"跳转", "章节结束", "支线结束", "剧情等待"},
         branches},
        {"option: a jump straight away",
         1,
         editor::kBarOption,
         true,
         {"跳转", "文字", "分支"},
         {false, false, false},
         {},
         branches},
        {"chapter start: only text",
         6,
         editor::kBarChapterStart,
         true,
         {"其他", "文字", "分支"},
         {true, false, true},
         {},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scene s(kEnds, c.longForm);
        ASSERT_EQ(s.ends.KindOf(c.node), c.kind);
        std::vector<const QuickAddButton*> bar;
        for (const QuickAddButton& b : s.bars.Buttons()) {
            if (b.node == c.node) {
                bar.push_back(&b);
            }
        }
        ASSERT_EQ(bar.size(), QuickAddBars::kButtonsPerBar);
        for (std::size_t i = 0; i < bar.size(); ++i) {
            EXPECT_EQ(bar[i]->caption, c.captions[i]);
            EXPECT_EQ(bar[i]->disabled, c.disabled[i]) << c.captions[i];
        }
        EXPECT_EQ(Captions(bar[0]->entries), c.other);
        EXPECT_EQ(Captions(bar[2]->entries), c.branch);
        // A button either runs its command or opens its fly-out.
        EXPECT_EQ(bar[0]->command == Command::AddJump, c.kind == editor::kBarOption);
        EXPECT_EQ(bar[1]->command, Command::AddText);
        EXPECT_FALSE(bar[2]->command.has_value());
        for (const QuickAddButton* b : bar) {
            for (const QuickAddButton& e : b->entries) {
                EXPECT_EQ(e.node, c.node);
                EXPECT_TRUE(e.command.has_value()) << e.caption;
            }
        }
        if (!c.branch.empty()) {
            EXPECT_EQ(bar[2]->entries[3].command, Command::AddBranch4);
        }
        if (!c.other.empty()) {
            EXPECT_EQ(bar[0]->entries.back().command, Command::AddStoryWait);
        }
    }
}

TEST(QuickAddBars, EveryOpenEndWithABoxHasOneBarBelowIt) {
    Scene s(testkit::GenerateBook(300, 4));
    std::vector<int> nodes;
    for (std::size_t bar = 0; bar < s.bars.BarCount(); ++bar) {
        const QuickAddButton& first = s.bars.Buttons()[bar * QuickAddBars::kButtonsPerBar];
        nodes.push_back(first.node);
        const ui::Rect& box = *s.layout.FindBox(first.node);
        EXPECT_EQ(s.bars.Anchors()[bar], box.bottom);
        EXPECT_EQ(s.bars.BarOf(first.node), bar);
        // The bar, 140 px wide, is centred under the box.
        const int centre = box.left + box.Width() / 2;
        for (std::size_t k = 0; k < QuickAddBars::kButtonsPerBar; ++k) {
            const ui::Rect& r = s.bars.Buttons()[bar * QuickAddBars::kButtonsPerBar + k].rect;
            EXPECT_GT(r.top, box.bottom);
            EXPECT_GE(r.left, centre - 70);
            EXPECT_LE(r.right, centre + 70);
        }
    }
    std::vector<int> expected;
    for (const auto& [node, kind] : s.ends.Entries()) {
        if (s.layout.FindBox(node)) {
            expected.push_back(node);
        }
    }
    ASSERT_GT(expected.size(), 5u);
    EXPECT_EQ(nodes, expected);
    EXPECT_FALSE(s.bars.BarOf(0).has_value());
}

TEST(QuickAddBars, EveryButtonIsHitOnItsWholeFaceAndNothingBetween) {
    Scene s(testkit::GenerateBook(300, 4));
    ASSERT_GT(s.bars.BarCount(), 5u);
    for (const Point scroll : {Point{0, 0}, Point{-137, -260}, Point{55, 30}}) {
        BarViewport view;
        view.scroll = scroll;
        view.width = 1000;
        view.height = 800;
        for (const QuickAddButton& b : s.bars.Buttons()) {
            const ui::Rect r = s.bars.DrawnRect(b, view);
            EXPECT_EQ(r.left, b.rect.left + scroll.x);
            EXPECT_EQ(r.top, b.rect.top + scroll.y);
            for (const Point p :
                 {Point{r.left, r.top}, Point{r.right - 1, r.top}, Point{r.left, r.bottom - 1},
                  Point{r.right - 1, r.bottom - 1}, Centre(r)}) {
                EXPECT_EQ(s.bars.HitTest(p, view, s.index), &b)
                    << b.node << " " << b.caption << " at " << p.x << "," << p.y;
            }
            // Just above a button and just right of it (the gap to the next
            // one, or past the bar) lies nothing.
            EXPECT_EQ(s.bars.HitTest({r.left + 3, r.top - 1}, view, s.index), nullptr);
            EXPECT_EQ(s.bars.HitTest({r.right, r.top + 3}, view, s.index), nullptr);
        }
    }
}

TEST(QuickAddBars, AnOpenFlyOutIsHitFirstAndItsEntryRunsItsCommand) {
    Scene s(kEnds);
    QuickAddButton& branch = s.Button(7, "分支");
    const BarViewport view = Scene::ViewWith(branch, {400, 300});
    ASSERT_TRUE(s.bars.Click(branch).repaint);
    ASSERT_EQ(s.bars.OpenButton(), &branch);
    // The first entry reaches over the button's lower right corner: there
    // the entry, lying on top, is hit.
    const ui::Rect button = s.bars.DrawnRect(branch, view);
    const ui::Rect first = s.bars.DrawnRect(branch.entries[0], view);
    ASSERT_LT(first.left, button.right);
    ASSERT_LT(first.top, button.bottom);
    EXPECT_EQ(s.bars.HitTest({button.right - 2, button.bottom - 2}, view, s.index),
              &branch.entries[0]);
    EXPECT_EQ(s.bars.HitTest({first.left - 2, button.bottom - 2}, view, s.index), &branch);
    for (const QuickAddButton& e : branch.entries) {
        EXPECT_EQ(s.bars.HitTest(Centre(s.bars.DrawnRect(e, view)), view, s.index), &e);
    }

    const editor::BarClick click = s.bars.Click(
        *s.bars.HitTest(Centre(s.bars.DrawnRect(branch.entries[1], view)), view, s.index));
    EXPECT_EQ(click.command, Command::AddBranch2);
    EXPECT_EQ(click.node, 7);
    EXPECT_TRUE(click.repaint);
    EXPECT_EQ(s.bars.OpenButton(), nullptr);
    EXPECT_FALSE(branch.open);
    // Closed, its entries are not there to be hit.
    EXPECT_EQ(s.bars.HitTest(Centre(first), view, s.index), nullptr);
}

TEST(QuickAddBars, TheHoverBoxCoversBarsAndTakesItsOwnBarDown) {
    Scene s(kEnds);
    const QuickAddButton& text = s.Button(7, "文字");
    const BarViewport plain = Scene::ViewWith(text, {400, 300});
    const ui::Rect natural = s.bars.DrawnRect(text, plain);

    // Node 7 hovered and grown 60 px over its own bar: the bar moves down
    // with it, and where it stood the grown box is hit, not the bar.
    BarViewport hovered = plain;
    const ui::Rect& box = *s.layout.FindBox(7);
    hovered.hoverNode = 7;
    hovered.hoverGrowth = 60;
    hovered.hoverCover = {box.left, box.top - editor::kLabelRaise, box.right, box.bottom + 60};
    const ui::Rect moved = s.bars.DrawnRect(text, hovered);
    EXPECT_EQ(moved.top, natural.top + 60);
    EXPECT_EQ(s.bars.HitTest(Centre(natural), hovered, s.index), nullptr);
    EXPECT_EQ(s.bars.HitTest(Centre(moved), hovered, s.index), &text);
    EXPECT_EQ(QuickAddBars::Shift(7, hovered), 60);
    EXPECT_EQ(QuickAddBars::Shift(1, hovered), 0);

    // A cover over part of a bar it does not own: its right and bottom
    // edges still belong to it (the box's outline is drawn there).
    BarViewport covered = plain;
    covered.hoverNode = 0;
    covered.hoverGrowth = 40;
    covered.hoverCover = {text.rect.left, text.rect.top, text.rect.left + 10, text.rect.top + 10};
    const Point corner{natural.left + 10, natural.top + 10};
    EXPECT_EQ(s.bars.HitTest(corner, covered, s.index), nullptr);
    EXPECT_EQ(s.bars.HitTest({corner.x + 1, corner.y}, covered, s.index), &text);
    EXPECT_EQ(s.bars.HitTest({corner.x, corner.y + 1}, covered, s.index), &text);
    EXPECT_EQ(s.bars.DrawnRect(text, covered), natural) << "another node's growth moved the bar";
}

TEST(QuickAddBars, AFlyOutIsKeptInsideTheViewAtEveryEdge) {
    const struct {
        const char* what;
        const char* button;
        Point at; // where the button's top left corner stands in the view
        int width, height;
        bool upwards;
    } cases[] = {
        {"room everywhere", "分支", {400, 300}, 1000, 800, false},
        {"at the top edge", "分支", {400, 0}, 1000, 800, false},
        {"at the bottom edge", "分支", {400, 770}, 1000, 800, true},
        {"below the view", "其他", {400, 790}, 1000, 800, true},
        {"at the right edge", "分支", {950, 300}, 1000, 800, false},
        {"at the bottom right corner", "分支", {958, 760}, 1000, 800, true},
        {"at the left edge, out of the view", "其他", {-60, 300}, 1000, 800, false},
        {"at the bottom left corner", "其他", {-30, 775}, 1000, 800, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scene s(kEnds, true);
        QuickAddButton& button = s.Button(7, c.button);
        ASSERT_FALSE(button.entries.empty());
        const BarViewport view = Scene::ViewWith(button, c.at, c.width, c.height);
        s.bars.Click(button);
        const ui::Rect owner = s.bars.DrawnRect(button, view);
        ASSERT_EQ(owner.left, c.at.x);
        ASSERT_EQ(owner.top, c.at.y);

        ui::Rect entries;
        const ui::Rect first = s.bars.DrawnRect(button.entries[0], view);
        for (const QuickAddButton& e : button.entries) {
            const ui::Rect r = s.bars.DrawnRect(e, view);
            // Moved together: the entries stay stacked as they were made.
            EXPECT_EQ(r.left - first.left, e.rect.left - button.entries[0].rect.left);
            EXPECT_EQ(r.top - first.top, e.rect.top - button.entries[0].rect.top);
            entries = editor::United(entries, r);
        }
        const ui::Rect frame = editor::Grown(entries, QuickAddBars::kFlyoutFrame);
        EXPECT_GE(frame.left, 0);
        EXPECT_GE(frame.top, 0);
        EXPECT_LE(frame.right, c.width);
        EXPECT_LE(frame.bottom, c.height);
        if (c.upwards) {
            // Above the button, its last entry reaching over the button's
            // top without hiding it.
            EXPECT_LT(entries.top, owner.top);
            EXPECT_GT(entries.bottom, owner.top);
            EXPECT_LE(entries.bottom, owner.top + owner.Height() / 2);
        } else {
            // Below the button's top, reaching over its lower edge.
            EXPECT_GT(entries.top, owner.top);
            EXPECT_LT(entries.top, owner.bottom);
        }
        if (c.at.x + 200 < c.width && c.at.x >= 0) {
            EXPECT_EQ(first.left, button.entries[0].rect.left + view.scroll.x) << "moved sideways";
        }
    }
}

TEST(QuickAddBars, AFlyOutLargerThanTheViewShowsItsTopLeft) {
    Scene s(kEnds);
    QuickAddButton& branch = s.Button(7, "分支");
    s.bars.Click(branch);
    for (const auto& [width, height] :
         {std::pair{1000, 60}, std::pair{40, 800}, std::pair{30, 40}}) {
        const BarViewport view = Scene::ViewWith(branch, {10, 20}, width, height);
        ui::Rect entries;
        for (const QuickAddButton& e : branch.entries) {
            entries = editor::United(entries, s.bars.DrawnRect(e, view));
        }
        const ui::Rect frame = editor::Grown(entries, QuickAddBars::kFlyoutFrame);
        if (frame.Height() > height) {
            EXPECT_EQ(frame.top, 0) << width << " x " << height;
        }
        if (frame.Width() > width) {
            EXPECT_EQ(frame.left, 0) << width << " x " << height;
        }
    }
}

TEST(QuickAddBars, AFlyOutMovesDownWithItsGrownHoverNode) {
    Scene s(kEnds);
    QuickAddButton& branch = s.Button(7, "分支");
    s.bars.Click(branch);
    BarViewport view = Scene::ViewWith(branch, {400, 200});
    const ui::Rect before = s.bars.DrawnRect(branch.entries[0], view);
    view.hoverNode = 7;
    view.hoverGrowth = 90;
    EXPECT_EQ(s.bars.DrawnRect(branch.entries[0], view), editor::Translated(before, 0, 90));
}

TEST(QuickAddBars, ClicksOpenOneFlyOutAtATime) {
    Scene s(kEnds);
    QuickAddButton& other = s.Button(7, "其他");
    QuickAddButton& branch = s.Button(7, "分支");
    QuickAddButton& optionBranch = s.Button(1, "分支");

    s.bars.Click(other);
    EXPECT_TRUE(other.open);
    EXPECT_EQ(s.bars.OpenBar(), s.bars.BarOf(7));
    // Another fly-out closes the first, in its own bar or in another.
    s.bars.Click(branch);
    EXPECT_FALSE(other.open);
    EXPECT_TRUE(branch.open);
    s.bars.Click(optionBranch);
    EXPECT_FALSE(branch.open);
    EXPECT_EQ(s.bars.OpenButton(), &optionBranch);
    EXPECT_EQ(s.bars.OpenBar(), s.bars.BarOf(1));
    // A second click closes it.
    EXPECT_TRUE(s.bars.Click(optionBranch).repaint);
    EXPECT_EQ(s.bars.OpenButton(), nullptr);
    EXPECT_FALSE(s.bars.OpenBar().has_value());

    // A disabled button does nothing at all.
    s.bars.Click(branch);
    QuickAddButton& waitOther = s.Button(5, "其他");
    ASSERT_TRUE(waitOther.disabled);
    const editor::BarClick none = s.bars.Click(waitOther);
    EXPECT_FALSE(none.repaint);
    EXPECT_FALSE(none.command.has_value());
    EXPECT_TRUE(branch.open);

    // A command closes the fly-out and lets go of every pressed button.
    QuickAddButton& text = s.Button(1, "文字");
    text.pressed = true;
    branch.pressed = true;
    const editor::BarClick add = s.bars.Click(text);
    EXPECT_EQ(add.command, Command::AddText);
    EXPECT_EQ(add.node, 1);
    EXPECT_FALSE(branch.open);
    EXPECT_EQ(s.bars.OpenButton(), nullptr);
    for (const QuickAddButton& b : s.bars.Buttons()) {
        EXPECT_FALSE(b.pressed) << b.node << " " << b.caption;
    }

    // New bars start closed.
    s.bars.Click(s.Button(7, "分支"));
    s.bars.Rebuild(*s.book, s.layout, s.ends, false);
    EXPECT_EQ(s.bars.OpenButton(), nullptr);
}

TEST(QuickAddBars, EveryBarThatReachesIntoTheViewIsDrawn) {
    Scene s(testkit::GenerateBook(500, 8), true);
    ASSERT_GT(s.bars.BarCount(), 10u);
    const int width = 1000;
    const int height = 700;
    // What of a bar reaches into the view: its background, its buttons and
    // an open fly-out.
    auto reaches = [&](std::size_t bar, const BarViewport& view) {
        const ui::Rect client{0, 0, width, height};
        auto meets = [&](const ui::Rect& r) {
            return r.left < client.right && r.right > client.left && r.top < client.bottom &&
                   r.bottom > client.top;
        };
        const ui::Rect background =
            editor::Translated(s.bars.BackgroundRect(bar, view), view.scroll.x, view.scroll.y);
        bool any = meets(background);
        for (std::size_t k = 0; k < QuickAddBars::kButtonsPerBar; ++k) {
            const QuickAddButton& b = s.bars.Buttons()[bar * QuickAddBars::kButtonsPerBar + k];
            any = any || meets(s.bars.DrawnRect(b, view));
            if (b.open) {
                for (const QuickAddButton& e : b.entries) {
                    any = any || meets(s.bars.DrawnRect(e, view));
                }
            }
        }
        return any;
    };
    // Each bar in turn with its "分支" fly-out open, seen from a view whose
    // top lies from 200 px above its box's bottom to 200 px below it.
    for (std::size_t bar = 0; bar < s.bars.BarCount(); bar += 3) {
        QuickAddButton& branch = s.bars.ButtonAt(bar * QuickAddBars::kButtonsPerBar + 2);
        if (branch.disabled) {
            continue;
        }
        s.bars.Click(branch);
        ASSERT_TRUE(branch.open);
        for (int dy = -200; dy <= 200; dy += 25) {
            BarViewport view;
            view.scroll = {-(branch.rect.left - 300), -(s.bars.Anchors()[bar] + dy)};
            view.width = width;
            view.height = height;
            const std::vector<std::size_t> drawn = s.bars.BarsToDraw(view, s.index);
            EXPECT_TRUE(std::is_sorted(drawn.begin(), drawn.end()));
            for (std::size_t other = 0; other < s.bars.BarCount(); ++other) {
                const bool isDrawn = std::binary_search(drawn.begin(), drawn.end(), other);
                if (reaches(other, view)) {
                    EXPECT_TRUE(isDrawn) << "bar " << other << " missing at " << dy;
                }
                // Nothing far from the view.
                const int anchor = s.bars.Anchors()[other] + view.scroll.y;
                if (isDrawn) {
                    EXPECT_TRUE(anchor > -300 && anchor < height + 300) << other << " at " << dy;
                }
            }
        }
        s.bars.Click(branch);
    }

    // A hover node grown far down takes its bar into a view its box is far
    // above.
    const std::size_t bar = 0;
    const int node = s.bars.Buttons()[0].node;
    BarViewport view;
    view.width = width;
    view.height = height;
    view.scroll = {-(s.bars.Buttons()[0].rect.left - 300), -(s.bars.Anchors()[bar] + 2000)};
    const std::vector<std::size_t> before = s.bars.BarsToDraw(view, s.index);
    EXPECT_FALSE(std::binary_search(before.begin(), before.end(), bar));
    view.hoverNode = node;
    view.hoverGrowth = 2100;
    ASSERT_TRUE(reaches(bar, view));
    const std::vector<std::size_t> after = s.bars.BarsToDraw(view, s.index);
    EXPECT_TRUE(std::binary_search(after.begin(), after.end(), bar));
}

} // namespace
