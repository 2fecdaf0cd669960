/*
 * Tests the story tree view with a generated 200-item book opened in a 1000×700 view before each
 * test, waiting until its opening animation settles. The helpers grab the viewport as an ARGB
 * image and measure how much of a rectangle is one exact colour, scroll a node's box to a fixed
 * spot, find the first open text end, and count the book's pending save files. Tests drive the
 * view with mouse clicks, wheel events, keys and context menus, then check the book, the save
 * store, the click log and the painted pixels. Tests that need shortcuts or frame commands hand
 * the view to a main frame, and a release guard makes the frame its only owner.
 */
#include "book/BookXml.h"
#include "editor/FixedBookList.h"
#include "editor/NodeKey.h"
#include "editor/ScriptedUi.h"
#include "editor/ui/CTaleloomView.h"
#include "editor/ui/QtTextMeasure.h"
#include "library/CLocalBookStore.h"
#include "library/StoreSaveTarget.h"
#include "shell/ui/CMainFrame.h"
#include "shell/ui/ViewCommands.h"
#include "tests/common/BookGenerator.h"
#include "tests/common/GuiTestUtil.h"
#include "tests/common/TempDir.h"
#include "tests/editor/BookNotation.h"

#include <QApplication>
#include <QDateTime>
#include <QImage>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>

#include <gtest/gtest.h>

using editor::CTaleloomView;

namespace {

// The engine's account and the store queries in PendingSaves use this same value, so the counted
// save files are the ones this book writes.
constexpr const char* kAccount = "author@example.com";

// The fixture's book list serves this entry, and the status tests reset to it so the other fields
// start from their defaults.
editor::BookListEntry LongForm() {
    editor::BookListEntry entry;
    entry.type = 1;
    return entry;
}

// The share of a rectangle's pixels painted in `colour`.
double ShareOf(const QImage& image, const QRect& rect, QRgb colour) {
    // Clipping to the image keeps pixel() inside its bounds, and an empty result returns 0 instead
    // of dividing by zero.
    const QRect r = rect.intersected(image.rect());
    if (r.isEmpty()) {
        return 0;
    }
    // Only exact ARGB matches count, so antialiased borders lower the share; callers shrink
    // rectangles by a few pixels for this reason.
    int hits = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            hits += image.pixel(x, y) == colour ? 1 : 0;
        }
    }
    // For example, 40 matching pixels in a 10×10 rectangle give 0.4.
    return double(hits) / (r.width() * r.height());
}

// Chooses the entry at `path` ("新建", "文字") of the next context menu.
void OnNextPopup(std::vector<QString> path) {
    // The menu's event loop blocks inside the right-click, so the choice has to come from a timer
    // armed beforehand. The timer polls every 10 ms and deletes itself once a popup shows.
    auto* timer = new QTimer();
    QObject::connect(timer, &QTimer::timeout, [timer, path] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // Ticks before the popup opens do nothing, so arming the timer early is harmless.
        if (!menu) {
            return;
        }
        timer->stop();
        timer->deleteLater();
        QMenu* current = menu;
        for (std::size_t i = 0; i < path.size(); ++i) {
            QAction* found = nullptr;
            // When several actions share a caption, the last one found wins.
            for (QAction* action : current->actions()) {
                if (action->text() == path[i]) {
                    found = action;
                }
            }
            // On a wrong caption the whole popup is closed, so the test fails at its wait instead
            // of hanging inside the menu.
            if (!found) {
                menu->close();
                return;
            }
            // Every element but the last must open a submenu. For {"新建", "文字"}, 新建 is followed
            // into its menu and 文字 is triggered.
            if (i + 1 < path.size()) {
                current = found->menu();
                if (!current) {
                    menu->close();
                    return;
                }
            } else {
                found->trigger();
                menu->close();
            }
        }
    });
    timer->start(10);
}

// No splash and a 10 ms close grace keep frame construction and teardown from stalling the test.
shell::FrameOptions FrameWithoutWaits() {
    shell::FrameOptions options;
    options.showSplash = false;
    options.closeGraceMs = 10;
    return options;
}

class TreeViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        const editor::QtTextMeasure measure;
        view = std::make_unique<CTaleloomView>(env, editor::MeasureBoxTexts(measure));
        view->resize(1000, 700);
        view->show();
        view->Engine().SetAccount(kAccount);
        // A 200-item generated book gives several chapter bands and a jump or two for the paint
        // and proxy tests.
        auto book = testkit::GenerateBook(200, 7);
        std::string xml = book::BookToXml(book.get());
        view->Engine().OpenBook(std::move(book), nullptr, 1, std::move(xml));
        // An assertion inside SetUp ends the test here if the opening animation never finishes.
        ASSERT_TRUE(testkit::WaitFor([&] { return !view->IsAnimating(); }));
    }

    QImage Paint() {
        // Converting to ARGB32 makes pixel() return values that compare directly with the 0xFF…
        // constants the tests use.
        return view->viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    }

    // Scrolls so that the box of `key` sits near the top left of the view.
    QRect Bring(int key) {
        // Viewport position is layout position plus scroll offset. A box at (1500, 900) gets
        // offset (-1200, -700) and lands at (300, 200), unless the view clamps the offset. Callers
        // only pass keys that have a box.
        const ui::Rect* box = view->Engine().Layout().FindBox(key);
        view->SetScrollOffset(QPoint(-(box->left - 300), -(box->top - 200)));
        return view->NodeRectInViewport(key);
    }

    // The first open end of bar kind 0 (a text node with nothing after it).
    int OpenTextEnd() const {
        // Entries are scanned in the order the open-ends list gives, and ends without a layout box
        // are skipped. kNoNode comes back when none qualify, and every caller asserts against
        // that.
        for (const auto& [index, kind] : view->Engine().OpenEnds().Entries()) {
            if (kind == 0 && view->Engine().Layout().FindBox(index)) {
                return index;
            }
        }
        return editor::kNoNode;
    }

    std::size_t PendingSaves() const {
        // Counts the book's save files matching *.pbf. Tests compare counts before and after an
        // edit to see how many saves it wrote.
        return store.ListFiles(kAccount, view->Engine().Book()->GetId(), "*.pbf", false).size();
    }

    testkit::TempDir dir;
    library::CLocalBookStore store{dir.Path() / "data", dir.Path() / "tmp"};
    library::StoreSaveTarget target{store};
    editor::ScriptedUi ui;
    editor::FixedBookList list{LongForm()};
    editor::EditorEnvironment env{ui, ui, ui, ui, ui, ui, ui, ui, target, list};
    // The frame's splitter owns the view once it is the frame's pane; the
    // guard, made after the frame, makes the fixture let go of it before the
    // frame goes.
    struct LetGo {
        // Refers to the fixture's own pointer, so release() empties it.
        std::unique_ptr<CTaleloomView>& held;
        // Release drops ownership without deleting, so the view is destroyed only by its new
        // parent and not a second time by the fixture.
        ~LetGo() { (void)held.release(); }
    };
    // Discarding the returned guard would destroy it at once and empty the fixture's pointer
    // before the test could use the view.
    [[nodiscard]] LetGo PutInFrame(shell::CMainFrame& frame) {
        frame.resize(1208, 822);
        frame.SetViewPane(view.get());
        return LetGo{view};
    }

    std::unique_ptr<CTaleloomView> view;
};

TEST_F(TreeViewTest, PaintsBandsAndBoxFills) {
    const editor::TreeLayout& layout = view->Engine().Layout();
    ASSERT_GE(layout.ChapterBands().size(), 2u);
    testkit::Screenshot(*view, QStringLiteral("view-200-nodes"));
    // Each band, brought to the top of the view, shows its colour at the
    // left edge, away from the boxes; odd chapters are darker.
    for (const auto& [chapter, band] : layout.ChapterBands()) {
        // Short bands are skipped because the sample point sits 30 px below a position 42 px above
        // the band's top.
        if (band.Height() < 100) {
            continue;
        }
        // If the offset is not clamped, y comes out as exactly 30. A clamped offset shifts y, so
        // it is recomputed from the actual offset and rejected if it falls off screen or on a
        // node.
        view->SetScrollOffset(QPoint(view->ScrollOffset().x(), -(band.top - 42)));
        const int y = band.top - 42 + view->ScrollOffset().y() + 30;
        if (y < 0 || y >= view->viewport()->height() ||
            view->HitTestNode({view->viewport()->width() - 5, y}) != -1) {
            continue;
        }
        // Odd chapters should show 0xFFEBEBEB and even ones 0xFFF2F2F2, sampled 5 px from the
        // right edge.
        const QRgb expected = chapter % 2 != 0 ? 0xFFEBEBEB : 0xFFF2F2F2;
        const QImage img = Paint();
        EXPECT_EQ(img.pixel(img.width() - 5, y), expected) << "chapter " << chapter << " y " << y;
    }
    // A text node's box is mostly its pale yellow fill, an option's dark blue.
    const book::CBook& book = *view->Engine().Book();
    struct Case {
        const char* what;
        std::function<bool(const book::BookItem&)> pick;
        QRgb fill;
    };
    // The predicates pick items by raw type and action values: type 0 with action 1, type 1
    // without action 5, and any item with action 5.
    const std::vector<Case> cases = {
        {"text", [](const book::BookItem& i) { return i.Type() == 0 && i.Action() == 1; },
         0xFFFAFABE},
        {"option", [](const book::BookItem& i) { return i.Type() == 1 && i.Action() != 5; },
         0xFF4D76A0},
        {"chapter end", [](const book::BookItem& i) { return i.Action() == 5; }, 0xFF5EEEB3},
    };
    for (const Case& c : cases) {
        int key = editor::kNoNode;
        // The loop condition stops at the first item in book order that matches and has a box.
        for (int n = 0; n < book.GetItemCount() && key == editor::kNoNode; ++n) {
            const book::BookItem* item = book.GetItemAt(n);
            if (item && c.pick(*item) && layout.FindBox(item->Index())) {
                key = item->Index();
            }
        }
        ASSERT_NE(key, editor::kNoNode) << c.what;
        // A 4 px inset avoids the border, and more than 40% of the remaining pixels must be the
        // exact fill.
        const QRect r = Bring(key).adjusted(4, 4, -4, -4);
        EXPECT_GT(ShareOf(Paint(), r, c.fill), 0.4) << c.what;
    }
}

TEST_F(TreeViewTest, ScrollToNodeFlashesTheTargetRed) {
    const int key = OpenTextEnd();
    ASSERT_NE(key, editor::kNoNode);
    // Bringing the node on screen first makes its rectangle visible at the start of the animation,
    // where the red is sampled.
    Bring(key);
    view->ScrollToNodeAnimated(key);
    EXPECT_EQ(view->AnimationTarget(), key);
    const QRect during = view->NodeRectInViewport(key).adjusted(4, 4, -4, -4);
    // Sampled straight after the call, before any animation frame has advanced.
    EXPECT_GT(ShareOf(Paint(), during, 0xFFFF0000), 0.3);
    ASSERT_TRUE(testkit::WaitFor([&] { return !view->IsAnimating(); }));
    const QRect after = view->NodeRectInViewport(key);
    // The node ends near the top centre of the view, no longer red.
    EXPECT_NEAR(after.center().x(), view->viewport()->width() / 2, 40);
    EXPECT_EQ(ShareOf(Paint(), after.adjusted(4, 4, -4, -4), 0xFFFF0000), 0.0);
}

TEST_F(TreeViewTest, WheelScrollsFiftyPixelsANotchAndStopsAtTheTitle) {
    struct Case {
        int startY;
        int delta;
        int expectedY;
    };
    // Each notch of 120 moves 50 px. From -20 a notch up would reach +30 but stops at 0, and a
    // single event of 60 leaves the offset unchanged.
    const std::vector<Case> cases = {
        {-500, -120, -550},                // one notch down moves the tree up
        {-500, 120, -450},                 // one notch up moves it down
        {-500, 240, -400},  {-20, 120, 0}, // the title box never goes below its home
        {-500, 60, -500},                  // half a notch does nothing
    };
    for (const Case& c : cases) {
        view->SetScrollOffset(QPoint(view->ScrollOffset().x(), c.startY));
        // Confirms the start was not clamped; otherwise the expected values would not hold.
        ASSERT_EQ(view->ScrollOffset().y(), c.startY);
        const QPointF at(200, 200);
        // The pixel delta is empty, so only the angle delta (0, delta) drives the scroll.
        // sendEvent delivers it synchronously.
        QWheelEvent wheel(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, c.delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &wheel);
        EXPECT_EQ(view->ScrollOffset().y(), c.expectedY) << c.startY << " " << c.delta;
    }
}

TEST_F(TreeViewTest, ContextMenuAddsTextAndDeletesWithConfirmation) {
    const int key = OpenTextEnd();
    ASSERT_NE(key, editor::kNoNode);
    const std::size_t savesBefore = PendingSaves();
    const int itemsBefore = view->Engine().Book()->GetItemCount();

    // Right-click the open end, take 新建 → 文字 and type the text.
    QRect r = Bring(key);
    // Text and popup choice are queued before the click because the menu and the edit dialog both
    // run inside it.
    ui.QueueEditText("雨夜里她推开了门。");
    OnNextPopup({QStringLiteral("新建"), QStringLiteral("文字")});
    QTest::mouseClick(view->viewport(), Qt::RightButton, Qt::NoModifier, r.center());
    // The add happens on a timer tick inside the menu loop, so the test waits for the item count
    // to grow.
    ASSERT_TRUE(
        testkit::WaitFor([&] { return view->Engine().Book()->GetItemCount() > itemsBefore; }));
    // The new text is expected as the open end's direct successor.
    const book::BookItem* added =
        view->Engine().Book()->GetNext(view->Engine().Book()->FindItem(key));
    ASSERT_NE(added, nullptr);
    // The text dialog indents text nodes with two ideographic spaces.
    EXPECT_EQ(added->Context(), "\u3000\u3000雨夜里她推开了门。");
    const std::size_t savesAfterAdd = PendingSaves();
    EXPECT_GT(savesAfterAdd, savesBefore);
    testkit::Screenshot(*view, QStringLiteral("view-after-add"));

    // Delete the new node through its menu; the confirmation is answered yes.
    const int addedKey = added->Index();
    // An add can start an animation that moves boxes; bringing the node during it would give a
    // stale rectangle.
    ASSERT_TRUE(testkit::WaitFor([&] { return !view->IsAnimating(); }));
    r = Bring(addedKey);
    // Makes sure the click lands on the new node's box and not on a bar button over it.
    ASSERT_EQ(view->HitTestNode(r.center()), addedKey);
    ui.QueueAnswer(ui::Answer::Yes);
    OnNextPopup({QStringLiteral("删除(&D)")});
    QTest::mouseClick(view->viewport(), Qt::RightButton, Qt::NoModifier, r.center());
    ASSERT_TRUE(
        testkit::WaitFor([&] { return view->Engine().Book()->FindItem(addedKey) == nullptr; }));
    // After the delete, the open end has no successor again and exactly one more save file exists.
    EXPECT_EQ(view->Engine().Book()->GetNext(view->Engine().Book()->FindItem(key)), nullptr);
    EXPECT_EQ(PendingSaves(), savesAfterAdd + 1);
    EXPECT_FALSE(ui.HasUnusedAnswers());
}

TEST_F(TreeViewTest, DoubleClickOnAProxyScrollsToTheJumpTarget) {
    const book::CBook& book = *view->Engine().Book();
    int proxy = editor::kNoNode;
    // Takes the first jump whose proxy has a layout box; the generated book may have none, which
    // skips the test.
    for (const auto& [jumper, targetIndex] : book.GetJumpMap()) {
        if (view->Engine().Layout().FindBox(editor::ProxyKey(jumper))) {
            proxy = editor::ProxyKey(jumper);
            break;
        }
    }
    if (proxy == editor::kNoNode) {
        GTEST_SKIP() << "the generated book has no jump";
    }
    // JumperOf recovers the jumping item from the proxy key, and the jump map gives its target.
    const int target = book.GetJumpMap().at(editor::JumperOf(proxy));
    const QRect r = Bring(proxy);
    // More than 30% of the proxy box must be its 0xFFFFAA5F fill.
    EXPECT_GT(ShareOf(Paint(), r.adjusted(4, 4, -4, -4), 0xFFFFAA5F), 0.3);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    // The double-click starts the scroll synchronously, so the target is already set before any
    // wait.
    EXPECT_EQ(view->AnimationTarget(), target);
    ASSERT_TRUE(testkit::WaitFor([&] { return !view->IsAnimating(); }));
    EXPECT_NEAR(view->NodeRectInViewport(target).center().x(), view->viewport()->width() / 2, 40);
}

TEST_F(TreeViewTest, QuickAddTextAndUndoWithCtrlZ) {
    // The view sits in the main frame, whose Ctrl+Z reaches the engine.
    shell::FrameOptions options;
    options.showSplash = false;
    options.closeGraceMs = 10;
    shell::CMainFrame frame(options);
    // Declared after the frame, the guard is destroyed first and releases the view while the frame
    // still exists.
    const LetGo letGo = PutInFrame(frame);
    CTaleloomView* inFrame = view.get();
    // Routes the frame's Undo command to the engine so Ctrl+Z in the frame reaches it.
    frame.SetHandler(Command::Undo, [&] { inFrame->Engine().OnCommand(Command::Undo); });
    frame.EnterLoggedIn();
    frame.EnterBookOpened(false);
    frame.show();
    frame.activateWindow();
    // Keyboard shortcuts only fire in the active window, so the test waits for activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    ASSERT_TRUE(testkit::WaitFor([&] { return !inFrame->IsAnimating(); }));

    const int key = OpenTextEnd();
    ASSERT_NE(key, editor::kNoNode);
    const book::CBook& book = *inFrame->Engine().Book();
    const int itemsBefore = book.GetItemCount();
    const std::string before = book::BookToXml(&book);
    Bring(key);
    const CTaleloomView::BarButton* textButton = nullptr;
    for (const auto& b : inFrame->QuickAddButtons()) {
        if (b.node == key && b.caption == "文字") {
            textButton = &b;
        }
    }
    ASSERT_NE(textButton, nullptr);
    ui.QueueEditText("钟声停了。");
    // Button rectangles are in layout coordinates; ToViewport converts them for the click.
    QTest::mouseClick(inFrame->viewport(), Qt::LeftButton, Qt::NoModifier,
                      inFrame->ToViewport(textButton->rect).center());
    // The add completes inside the click, so no wait is needed.
    ASSERT_EQ(book.GetItemCount(), itemsBefore + 1);
    const book::BookItem* added = book.GetNext(book.FindItem(key));
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->Context(), "\u3000\u3000钟声停了。");
    const std::string bookId = std::to_string(book.GetId());
    // The click log must hold "btn_shortcut_text " followed by the book id.
    EXPECT_NE(std::find(ui.Clicks().begin(), ui.Clicks().end(), "btn_shortcut_text " + bookId),
              ui.Clicks().end());

    // The add and the text each saved a state; Ctrl+Z takes both back.
    for (int i = 0; i < 2; ++i) {
        // Mirrors the engine's undo state into the frame before each press, so each Ctrl+Z finds
        // Undo available.
        frame.SetUndoAvailable(inFrame->Engine().IsUndoEnabled());
        QTest::keyClick(inFrame->viewport(), Qt::Key_Z, Qt::ControlModifier);
    }
    EXPECT_EQ(std::count(ui.Clicks().begin(), ui.Clicks().end(), std::string("btn_undo -1")), 2);
    // The book is read again through the engine because undo replaces the book object; the old
    // reference is not used.
    EXPECT_TRUE(book::BookToXml(inFrame->Engine().Book()) == before);
}

TEST_F(TreeViewTest, CtrlEnterInTheFrameGoesOnWritingAfterTheNodeJustAdded) {
    shell::CMainFrame frame(FrameWithoutWaits());
    const LetGo letGo = PutInFrame(frame);
    CTaleloomView* inFrame = view.get();
    // Connects the frame's commands, including the Ctrl+Enter confirm key, to this view.
    shell::InstallViewCommands(frame, *inFrame);
    frame.EnterLoggedIn();
    frame.EnterBookOpened(false);
    frame.show();
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    EXPECT_TRUE(frame.IsCommandEnabled(Command::ConfirmKey));

    // A text added after an open end is the node just added ...
    const int key = OpenTextEnd();
    ASSERT_NE(key, editor::kNoNode);
    const book::CBook& book = *inFrame->Engine().Book();
    // AddText adds after the current node, so setting it picks where the text goes.
    inFrame->Engine().SetCurrentNode(key);
    ui.QueueEditText("钟声停了。");
    inFrame->Engine().OnCommand(Command::AddText);
    const book::BookItem* added = book.GetNext(book.FindItem(key));
    ASSERT_NE(added, nullptr);
    const int addedIndex = added->Index();
    // ... and Ctrl+Enter writes the next one after it.
    ui.QueueEditText("她转身离开。");
    // Ctrl+Return adds a text synchronously; the result is expected as the successor of the node
    // just added.
    QTest::keyClick(inFrame->viewport(), Qt::Key_Return, Qt::ControlModifier);
    const book::BookItem* next = book.GetNext(book.FindItem(addedIndex));
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->Context(), "\u3000\u3000她转身离开。");
}

TEST_F(TreeViewTest, BranchFlyOutOpensAndAddsOptions) {
    const int key = OpenTextEnd();
    ASSERT_NE(key, editor::kNoNode);
    Bring(key);
    // The returned pointer refers into the view's button list and stays valid only while the list
    // is not rebuilt.
    auto find = [&](const QString& caption) -> const CTaleloomView::BarButton* {
        for (const auto& b : view->QuickAddButtons()) {
            if (b.node == key && QString::fromStdString(b.caption) == caption) {
                return &b;
            }
        }
        return nullptr;
    };
    const CTaleloomView::BarButton* branch = find(QStringLiteral("分支"));
    ASSERT_NE(branch, nullptr);
    // The branch button offers four entries; the second, checked below, adds two options.
    ASSERT_EQ(branch->entries.size(), 4u);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      view->ToViewport(branch->rect).center());
    // Read through the same pointer, so the click must have toggled the stored button and not
    // rebuilt the list.
    ASSERT_TRUE(branch->open);
    testkit::Screenshot(*view, QStringLiteral("view-branch-flyout"));
    const QRect second = view->ToViewport(branch->entries[1].rect);
    EXPECT_EQ(branch->entries[1].caption, "2个选项");
    // One text is queued for each of the two new options.
    ui.QueueEditText("向左走");
    ui.QueueEditText("向右走");
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, second.center());
    const book::CBook& book = *view->Engine().Book();
    // The open end becomes a select action with exactly two options.
    EXPECT_EQ(book.GetActionType(book.FindItem(key)), book::kActionSelect);
    EXPECT_EQ(book.GetSelectCount(book.FindItem(key)), 2);
}

TEST_F(TreeViewTest, LongTextsAreCutUnlessHovered) {
    const struct {
        int length;
        bool whole;
        int shown; // characters, "..." included
    } cases[] = {
        {57, false, 57}, {58, false, 58}, {120, false, 58}, {120, true, 120}, {0, false, 0}};
    for (const auto& c : cases) {
        std::string text;
        for (int i = 0; i < c.length; ++i) {
            text += "字";
        }
        const QString shown = CTaleloomView::ShownBoxText(text, c.whole);
        EXPECT_EQ(shown.size(), c.shown) << c.length;
        EXPECT_EQ(shown.endsWith(QStringLiteral("...")), c.length > 57 && !c.whole) << c.length;
    }

    // A long text in a box: hovered, the box grows down to show all of it.
    const int key = OpenTextEnd();
    ASSERT_NE(key, editor::kNoNode);
    std::string text;
    for (int i = 0; i < 200; ++i) {
        text += "长";
    }
    book::CBook& book = *view->Engine().Book();
    // The text is set straight on the book, bypassing commands and undo, only to make the box
    // long.
    book.SetText(book.FindItem(key), text);
    const QRect box = Bring(key);
    // The strip just below the box's layout rectangle, left of its middle
    // (where no connector runs).
    const QRect below(box.left() + 4, box.bottom() + 4, box.width() / 2 - 8, 12);
    // Before hover, less than 5% of the strip under the box has the text fill.
    EXPECT_LT(ShareOf(Paint(), below, 0xFFFAFABE), 0.05);
    // Making the node current expands its box as a hover would; afterwards over 30% of the strip
    // is fill.
    view->Engine().SetCurrentNode(key);
    const QImage hovered = Paint();
    EXPECT_GT(ShareOf(hovered, below, 0xFFFAFABE), 0.3);
    testkit::Screenshot(*view, QStringLiteral("view-hover-expanded"));
    // Its quick-add bar moved down with it.
    for (const auto& b : view->QuickAddButtons()) {
        if (b.node == key && b.caption == "文字") {
            // Where the bar now lies, the area is less than 30% white.
            EXPECT_LT(ShareOf(hovered, view->ToViewport(b.rect).adjusted(2, 2, -2, -2), 0xFFFFFFFF),
                      0.3);
        }
    }
}

TEST_F(TreeViewTest, StatisticsStripAndStatusBox) {
    const publishing::ChapterStats before = view->Statistics().Totals();
    EXPECT_EQ(view->StatisticsText(),
              QStringLiteral("文字数:%1  分支数:%2  选项数:%3  结局数:%4  剧情等待:%5  ")
                  .arg(before.characters)
                  .arg(before.branches)
                  .arg(before.options)
                  .arg(before.storyLineEnds)
                  .arg(before.storyWaits));
    // Adding a text of four characters and a full stop counts four more.
    const int key = OpenTextEnd();
    ASSERT_NE(key, editor::kNoNode);
    view->Engine().SetCurrentNode(key);
    ui.QueueEditText("钟声停了。");
    view->Engine().OnCommand(Command::AddText);
    // The statistics and their text update straight after the command, with no refresh call.
    EXPECT_EQ(view->Statistics().Totals().characters, before.characters + 4);
    EXPECT_TRUE(view->StatisticsText().startsWith(
        QStringLiteral("文字数:%1  ").arg(before.characters + 4)));
    // The strip and the box are shaded over the tree.
    const QImage img = Paint();
    // Pixels at the top right and at (200, 22) must be darker than grey level 140, showing the
    // shaded strip and box.
    EXPECT_LT(qGray(img.pixel(img.width() - 3, 7)), 140);
    EXPECT_LT(qGray(img.pixel(200, 22)), 140);
    testkit::Screenshot(*view, QStringLiteral("view-overlays"));

    // The state text follows the book-list entry.
    const struct {
        int review, published, online;
        const char* state;
    } states[] = {{1, 1, 1, "待审核"}, {0, 1, 0, "待发布"}, {2, 1, 1, "已发布"},
                  {0, 0, 2, "已下线"}, {0, 0, 0, "创作中"}, {3, 0, 1, "创作中"}};
    for (const auto& c : states) {
        editor::BookListEntry entry = LongForm();
        entry.reviewState = c.review;
        entry.published = c.published;
        entry.onlineState = c.online;
        list.SetEntry(entry);
        // Read right after SetEntry, without RefreshStatus.
        EXPECT_EQ(view->StatusStateText(), QString::fromUtf8(c.state))
            << c.review << c.published << c.online;
    }

    // The time is the newest confirmed save's, else the entry's.
    editor::BookListEntry entry = LongForm();
    // Seconds since the epoch, formatted in local time by the helper below.
    entry.modified = 1700000000;
    list.SetEntry(entry);
    const auto format = [](std::int64_t t) {
        return QDateTime::fromSecsSinceEpoch(t).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    };
    // The time text changes only on RefreshStatus, so it is called before each check.
    view->RefreshStatus();
    EXPECT_EQ(view->StatusTimeText(), format(1700000000));
    const std::int64_t id = view->Engine().Book()->GetId();
    const auto pending = store.ListFiles(kAccount, id, "*.pbf", true);
    ASSERT_FALSE(pending.empty());
    // Adding ".ok" marks the file as a confirmed save, whose modification time then takes
    // precedence over the entry's.
    store.AddSuffix({pending.front()}, ".ok");
    view->RefreshStatus();
    EXPECT_EQ(view->StatusTimeText(), format(pending.front().modified));

    // The link: its tooltip after a rest, and a click that only asks for
    // the modified-content list (not built yet, so nothing opens).
    const QRect link = view->StatusLinkRect();
    ASSERT_FALSE(link.isEmpty());
    QTest::mouseMove(view->viewport(), link.center());
    // The tooltip only appears after the pointer rests, so the test waits for it.
    ASSERT_TRUE(testkit::WaitFor([&] { return view->IsStatusTipShown(); }));
    QSignalSpy asked(view.get(), &CTaleloomView::ModifyListRequested);
    const std::string xml = book::BookToXml(view->Engine().Book());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, link.center());
    EXPECT_EQ(asked.count(), 1);
    // The click must leave the book's XML unchanged and open no modal dialog.
    EXPECT_EQ(book::BookToXml(view->Engine().Book()), xml);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(TreeViewTest, AlignmentAndIndentCommandsReformatTheBook) {
    shell::FrameOptions options;
    options.showSplash = false;
    options.closeGraceMs = 10;
    shell::CMainFrame frame(options);
    // The frame is never shown; commands run through Execute directly.
    shell::InstallViewCommands(frame, *view);
    frame.EnterLoggedIn();
    frame.EnterBookOpened(false);
    const std::string indent = "\u3000\u3000";
    // Text nodes of the generated book with a text, indented as the book
    // says; options never are. (Undo replaces the book object.)
    auto indentedTexts = [&] {
        const book::CBook& book = *view->Engine().Book();
        int indented = 0;
        for (int n = 0; n < book.GetItemCount(); ++n) {
            const book::BookItem* item = book.GetItemAt(n);
            // rfind(indent, 0) == 0 is a prefix test for the two ideographic spaces.
            if (item && !item->Context().empty() && item->Context().rfind(indent, 0) == 0) {
                EXPECT_EQ(item->Type(), book::kItemText) << item->Index();
                ++indented;
            }
        }
        return indented;
    };
    auto enabled = [&] {
        return std::vector<bool>{frame.IsCommandEnabled(Command::AlignCenter),
                                 frame.IsCommandEnabled(Command::AlignLeft),
                                 frame.IsCommandEnabled(Command::TextIndent),
                                 frame.IsCommandEnabled(Command::NoTextIndent)};
    };
    // Order is centre, left, indent, no indent. Left alignment is the starting state, so only its
    // command is off.
    EXPECT_EQ(enabled(), (std::vector<bool>{true, false, true, true}));
    // Indent on first, so that every text node carries it.
    frame.Execute(Command::TextIndent);
    const int textNodes = indentedTexts();
    // More than ten indented nodes make the later count comparisons meaningful.
    ASSERT_GT(textNodes, 10);
    const std::size_t saves = PendingSaves();

    frame.Execute(Command::AlignCenter);
    EXPECT_TRUE(view->IsTextCentred());
    EXPECT_EQ(indentedTexts(), 0);
    // Centring removes every indent with a single save.
    EXPECT_EQ(PendingSaves(), saves + 1);
    EXPECT_EQ(enabled(), (std::vector<bool>{false, true, false, false}));
    // Centred: the indent commands and centring again do nothing.
    for (Command c : {Command::TextIndent, Command::AlignCenter}) {
        frame.Execute(c);
    }
    // While centred, neither command writes a save.
    EXPECT_EQ(PendingSaves(), saves + 1);
    testkit::Screenshot(*view, QStringLiteral("view-centred"));

    frame.Execute(Command::AlignLeft);
    EXPECT_FALSE(view->IsTextCentred());
    // Going back to left alignment restores the indent on the same number of nodes.
    EXPECT_EQ(indentedTexts(), textNodes);
    EXPECT_EQ(enabled(), (std::vector<bool>{true, false, true, true}));
    frame.Execute(Command::NoTextIndent);
    EXPECT_EQ(indentedTexts(), 0);
    // Three saves in all: centre, left and no indent.
    EXPECT_EQ(PendingSaves(), saves + 3);
    // Each change is one undo step.
    view->Engine().Undo();
    // One undo reverts only the last command, NoTextIndent.
    EXPECT_EQ(indentedTexts(), textNodes);
}

TEST_F(TreeViewTest, ThreeChapterLongFormBook) {
    // Chapter ends 6 and 12 close the first two chapters.
    auto book = editortest::MakeBook("0t>1 1t?2,3 2o>4 3o>5 4t>6 5t! 6o^7 7t?8,9 8o>10 9o>11 "
                                     "10t>12 11t! 12o^13 13t>14 14t");
    // Items 6 and 12 get no text; options have no indent, and text nodes start with two
    // ideographic spaces.
    const std::pair<int, const char*> texts[] = {{0, "　　开启剧情"},
                                                 {1, "　　雨下了一整夜，她站在门口。"},
                                                 {2, "推开门"},
                                                 {3, "转身离开"},
                                                 {4, "　　门后是一条长廊。"},
                                                 {5, "　　她再也没有回来。"},
                                                 {7, "　　第二天清晨，钟声响起。"},
                                                 {8, "去钟楼"},
                                                 {9, "留在家中"},
                                                 {10, "　　钟楼上空无一人。"},
                                                 {11, "　　故事到此为止。"},
                                                 {13, "　　第三章，一切重新开始。"},
                                                 {14, "　　她终于明白了。"}};
    for (const auto& [index, text] : texts) {
        book->SetText(book->FindItem(index), text);
    }
    book->SetName("雨夜");
    editor::BookListEntry entry = LongForm();
    entry.modified = 1765600000;
    list.SetEntry(entry);
    std::string xml = book::BookToXml(book.get());
    view->Engine().OpenBook(std::move(book), nullptr, 1, std::move(xml));
    ASSERT_TRUE(testkit::WaitFor([&] { return !view->IsAnimating(); }));
    const editor::TreeLayout& layout = view->Engine().Layout();
    // The two chapter ends split the book into three bands.
    ASSERT_EQ(layout.ChapterBands().size(), 3u);
    // The taller view shows all three chapters in one screenshot, scrolled to the top.
    view->resize(1000, 1900);
    view->SetScrollOffset(QPoint(view->ScrollOffset().x(), 0));
    testkit::Screenshot(*view, QStringLiteral("view-three-chapters"));
    // The statistics count the two chapter ends and three chapters, matching the bands.
    EXPECT_EQ(view->Statistics().Totals().chapterEnds, 2);
    EXPECT_EQ(view->Statistics().Chapters().size(), 3u);
}

} // namespace
