// What the story tree view draws and where a click lands: box texts against
// their labels and boxes, connectors of boxes far apart, the quick-add bar
// of a grown hover node, fly-outs at the view's edge, the tree repainted as
// soon as the node text dialog closes. Real widgets on the offscreen
// platform, real save files in a temp folder.

#include "book/BookXml.h"
#include "editor/FixedBookList.h"
#include "editor/ScriptedUi.h"
#include "editor/ui/CItemEditDlg.h"
#include "editor/ui/CTaleloomView.h"
#include "editor/ui/QtMessageBox.h"
#include "editor/ui/QtTextMeasure.h"
#include "library/CLocalBookStore.h"
#include "library/StoreSaveTarget.h"
#include "tests/common/GuiTestUtil.h"
#include "tests/common/TempDir.h"
#include "tests/editor/BookNotation.h"

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>
#include <string>

#include <gtest/gtest.h>

using editor::CTaleloomView;

namespace {

constexpr QRgb kTextFill = 0xFFFAFABE;

// `count` CJK characters.
std::string Characters(int count, const char* character = "字") {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += character;
    }
    return text;
}

// The rectangle holding every pixel that differs between two pictures
// within `area` (empty when none does).
QRect Difference(const QImage& a, const QImage& b, const QRect& area) {
    QRect changed;
    const QRect r = area.intersected(a.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) {
                changed = changed.united(QRect(x, y, 1, 1));
            }
        }
    }
    return changed;
}

// Whether a dark pixel (a black line) lies within `reach` of (x, y).
bool DarkNear(const QImage& image, int x, int y, int reach) {
    for (int dx = -reach; dx <= reach; ++dx) {
        const int px = x + dx;
        if (px >= 0 && px < image.width() && y >= 0 && y < image.height() &&
            qGray(image.pixel(px, y)) < 160) {
            return true;
        }
    }
    return false;
}

class TreeDrawing : public ::testing::Test {
protected:
    // Opens a book in a view of `size` inside a window of its own, with
    // `entry` as its book-list entry.
    void Open(const std::string& notation, QSize size = {1000, 700},
              editor::BookListEntry entry = {},
              const editor::EditorEnvironment* environment = nullptr) {
        list.SetEntry(entry);
        const editor::QtTextMeasure measure;
        view = new CTaleloomView(environment ? *environment : env, editor::MeasureBoxTexts(measure),
                                 &window);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        window.resize(size);
        window.show();
        view->Engine().SetAccount("author@example.com");
        auto book = editortest::MakeBook(notation);
        std::string xml = book::BookToXml(book.get());
        view->Engine().OpenBook(std::move(book), nullptr, entry.type, std::move(xml));
        ASSERT_TRUE(testkit::WaitFor([&] { return !view->IsAnimating(); }));
    }

    QImage Paint() {
        return view->viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    }
    book::CBook& Book() { return *view->Engine().Book(); }
    const ui::Rect& Box(int key) { return *view->Engine().Layout().FindBox(key); }
    // Scrolls the box of `key` to (x, y) of the view.
    void Bring(int key, int x, int y) {
        view->SetScrollOffset(QPoint(x - Box(key).left, y - Box(key).top));
    }
    const CTaleloomView::BarButton* Button(int node, const QString& caption) const {
        for (const auto& b : view->QuickAddButtons()) {
            if (b.node == node && QString::fromStdString(b.caption) == caption) {
                return &b;
            }
        }
        return nullptr;
    }

    testkit::TempDir dir;
    library::CLocalBookStore store{dir.Path() / "data", dir.Path() / "tmp"};
    library::StoreSaveTarget target{store};
    editor::ScriptedUi ui;
    editor::FixedBookList list;
    editor::EditorEnvironment env{ui, ui, ui, ui, ui, ui, ui, ui, target, list};
    QWidget window;
    CTaleloomView* view = nullptr; // owned by the window
};

TEST_F(TreeDrawing, BoxTextsStandBelowTheirLabelsAndInsideTheirBoxes) {
    // 1: a text node, 2 and 3: options, 4: a story wait.
    Open("0t>1 1t?2,3 2o>4 3o 4w>5 5t", {1000, 900});
    struct Case {
        const char* what;
        int key;
        std::string text;
    };
    const std::string indent = "\u3000\u3000";
    const Case cases[] = {
        {"text node, cut at 55 characters", 1, indent + Characters(56)},
        {"text node of exactly 57 characters", 1, indent + Characters(55)},
        {"text node of mixed Latin and CJK", 1,
         indent + "Taleloom 的作者在雨夜里写下了第一句话，然后 opened the door 走进长廊。"},
        {"option", 2, Characters(58, "选")},
        {"story wait", 4, Book().FindItem(4)->Context()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bring(c.key, 300, 200);
        const ui::Rect& r = Box(c.key);
        const QRect box(r.left + view->ScrollOffset().x(), r.top + view->ScrollOffset().y(),
                        r.Width(), r.Height());
        const std::string kept = Book().FindItem(c.key)->Context();
        Book().SetText(Book().FindItem(c.key), "");
        const QImage labelOnly = Paint();
        // The label's glyphs reach this far into the box.
        int labelBottom = box.top();
        const QRgb fill = labelOnly.pixel(box.left() + 3, box.center().y());
        for (int y = box.top(); y < box.top() + 12; ++y) {
            for (int x = box.left() + 2; x < box.right() - 2; ++x) {
                if (labelOnly.pixel(x, y) != fill) {
                    labelBottom = y;
                }
            }
        }
        Book().SetText(Book().FindItem(c.key), c.text);
        const QImage withText = Paint();
        const QRect text = Difference(labelOnly, withText, box.adjusted(-20, -20, 20, 20));
        ASSERT_FALSE(text.isEmpty());
        // Below the label, above the box's bottom edge, within its sides: the
        // whole text fits the box the layout made for it.
        EXPECT_GT(text.top(), labelBottom) << "over the label";
        EXPECT_LT(text.bottom(), box.bottom() - 1) << "cut at the bottom";
        EXPECT_GE(text.left(), box.left());
        EXPECT_LE(text.right(), box.right());
        Book().SetText(Book().FindItem(c.key), kept);
    }

    // A text of 58 characters shows its first 55 and "...": the dots are
    // what it adds to the first 55 alone, and they are drawn in the box.
    Bring(1, 300, 200);
    const ui::Rect& r = Box(1);
    const QRect box(r.left + view->ScrollOffset().x(), r.top + view->ScrollOffset().y(), r.Width(),
                    r.Height());
    Book().SetText(Book().FindItem(1), Characters(55));
    const QImage first55 = Paint();
    Book().SetText(Book().FindItem(1), Characters(58));
    const QImage cut = Paint();
    testkit::Screenshot(*view, QStringLiteral("view-cut-text"));
    const QRect dots = Difference(first55, cut, box.adjusted(-20, -20, 20, 20));
    ASSERT_FALSE(dots.isEmpty()) << "no \"...\" drawn";
    EXPECT_TRUE(box.contains(dots)) << "\"...\" outside the box";
}

TEST_F(TreeDrawing, TitleBoxShowsTheNameTheBookListGivesTheBook) {
    editor::BookListEntry entry;
    entry.name = "雾港";
    Open("0t", {1000, 700}, entry);
    EXPECT_EQ(view->TitleText(), QStringLiteral("雾港"));
    list.SetEntry(editor::BookListEntry{});
    EXPECT_EQ(view->TitleText(), QString::fromStdString(Book().GetName()));
}

TEST_F(TreeDrawing, ConnectorOfBoxesFarApartIsDrawnWhereverItCrossesTheView) {
    // A long-form book: the chapter end 4 sits high on its short branch,
    // the next chapter starts below the long branch's 40 boxes, so the line
    // from 4 down to 5 runs through many screens.
    std::string notation = "0t?1,2 1o>3 2o>6 3t>4 4o^5 5t";
    for (int i = 6; i < 46; ++i) {
        notation += ' ';
        notation += std::to_string(i);
        notation += "t>";
        notation += std::to_string(i + 1);
    }
    notation += " 46t";
    editor::BookListEntry entry;
    entry.type = 1;
    Open(notation, {1000, 600}, entry);
    ASSERT_EQ(view->Engine().Layout().ParentOf(5), 4);
    const ui::Rect& end = Box(4);
    const ui::Rect& next = Box(5);
    const QPointF from(end.left + end.Width() / 2.0, end.bottom);
    const QPointF to(next.left + next.Width() / 2.0, next.top - 12);
    ASSERT_GT(to.y() - from.y(), 3000) << "the ends are not far apart";
    // The view's middle row at a third, a half and two thirds of the line:
    // both ends are off screen, the line crosses the view.
    for (const double share : {1.0 / 3, 0.5, 2.0 / 3}) {
        SCOPED_TRACE(share);
        const QPointF at = from + (to - from) * share;
        const int middle = view->viewport()->height() / 2;
        view->SetScrollOffset(
            QPoint(view->viewport()->width() / 2 - int(at.x()), middle - int(at.y())));
        const QPoint offset = view->ScrollOffset();
        ASSERT_LT(from.y() + offset.y(), 0);
        ASSERT_GT(to.y() + offset.y(), view->viewport()->height());
        const QImage image = Paint();
        const int y = middle;
        const double x =
            from.x() + (to.x() - from.x()) * ((y - offset.y() - from.y()) / (to.y() - from.y()));
        EXPECT_TRUE(DarkNear(image, int(x) + offset.x(), y, 3));
    }
}

TEST_F(TreeDrawing, ClickOnAGrownHoverNodeHitsWhatIsDrawn) {
    // Node 1 is an open end with a long text: hovered, its box grows over
    // the place of its own quick-add bar, and the bar moves down with it.
    Open("0t>1 1t");
    Book().SetText(Book().FindItem(1), "\u3000\u3000" + Characters(200, "长"));
    Bring(1, 400, 100);
    const CTaleloomView::BarButton* text = Button(1, QStringLiteral("文字"));
    ASSERT_NE(text, nullptr);
    const QRect unmoved = view->ToViewport(text->rect);
    view->Engine().SetCurrentNode(1);
    ASSERT_EQ(view->Engine().HoverNode(), 1);
    const QRect drawn = view->DrawnButtonRect(*text);
    ASSERT_GT(drawn.top(), unmoved.bottom()) << "the bar did not move with the grown box";
    const int items = Book().GetItemCount();

    // A click on the grown text where the bar stood adds nothing.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, unmoved.center());
    EXPECT_EQ(Book().GetItemCount(), items);
    // The drawn "文字" button adds the text node.
    view->Engine().SetCurrentNode(1);
    ui.QueueEditText("钟声停了。");
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, drawn.center());
    EXPECT_EQ(Book().GetItemCount(), items + 1);
    ASSERT_NE(Book().GetNext(Book().FindItem(1)), nullptr);
    EXPECT_EQ(Book().GetNext(Book().FindItem(1))->Context(), "\u3000\u3000钟声停了。");
}

TEST_F(TreeDrawing, FlyOutsStayInsideTheViewAndTheirEntriesWork) {
    // Ten text nodes, then a branch of four options; the last option's text
    // node 14 is the lowest and rightmost open end. Its fly-outs would open
    // below and right of it, out of a view that shows it at its edges.
    std::string notation;
    for (int i = 0; i < 9; ++i) {
        notation += std::to_string(i);
        notation += "t>";
        notation += std::to_string(i + 1);
        notation += ' ';
    }
    notation += "9t?10,11,12,13 10o 11o 12o 13o>14 14t";
    Open(notation);
    const QRect client = view->viewport()->rect();
    const int width = Box(14).Width();
    struct Case {
        const char* what;
        const char* button;
        int entries;
        QPoint boxAt; // where the open end's box stands in the view
    };
    const int x = view->NodeRectInViewport(14).left();
    const Case cases[] = {
        {"其他 at the bottom", "其他", 3, {x, client.height() - 150}},
        {"分支 at the bottom right", "分支", 4, {client.width() - width, client.height() - 140}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bring(14, c.boxAt.x(), c.boxAt.y());
        const CTaleloomView::BarButton* button = Button(14, QString::fromUtf8(c.button));
        ASSERT_NE(button, nullptr);
        // Where the fly-out would stand, below and right of its button.
        QRect natural;
        for (const auto& entry : button->entries) {
            natural = natural.united(view->ToViewport(entry.rect));
        }
        ASSERT_FALSE(client.contains(natural)) << "the case does not reach the edge";
        ASSERT_EQ(static_cast<int>(button->entries.size()), c.entries);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                          view->DrawnButtonRect(*button).center());
        ASSERT_TRUE(button->open);
        testkit::Screenshot(*view, QStringLiteral("view-flyout-at-edge"));
        const QImage image = Paint();
        for (const auto& entry : button->entries) {
            const QRect at = view->DrawnButtonRect(entry);
            EXPECT_TRUE(client.contains(at)) << entry.caption;
            // Drawn there: a white entry with its dark caption.
            EXPECT_EQ(image.pixel(at.left() + 3, at.top() + 3), 0xFFFFFFFF) << entry.caption;
        }
        // Close it again.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                          view->DrawnButtonRect(*button).center());
        ASSERT_FALSE(button->open);
    }

    // "剧情等待", the last entry of "其他", is reached without scrolling.
    Bring(14, x, client.height() - 150);
    const CTaleloomView::BarButton* other = Button(14, QStringLiteral("其他"));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      view->DrawnButtonRect(*other).center());
    const CTaleloomView::BarButton& wait = other->entries.back();
    ASSERT_EQ(wait.caption, "剧情等待");
    ui.QueueWait(editor::ScriptedUi::WaitInput{"0", "5", "0", "等一等", "到了"});
    const int items = Book().GetItemCount();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      view->DrawnButtonRect(wait).center());
    EXPECT_EQ(Book().GetItemCount(), items + 1);
}

TEST_F(TreeDrawing, TreeIsRepaintedAsSoonAsTheNodeTextDialogCloses) {
    // The real node text dialog over the window that holds the view.
    editor::QtMessageBox messages(&window);
    editor::CItemEditDlg dialog(messages, &window);
    const editor::EditorEnvironment withDialog{ui, ui, ui, ui, dialog, ui, ui, ui, target, list};
    Open("0t>1 1t", {1000, 700}, {}, &withDialog);

    // Paints of the view from the moment the dialog is hidden.
    struct Watch : QObject {
        QWidget* dialog = nullptr;
        bool closed = false;
        int paintsAfter = 0;
        bool eventFilter(QObject* object, QEvent* event) override {
            if (object == dialog && event->type() == QEvent::Hide) {
                closed = true;
            } else if (closed && event->type() == QEvent::Paint) {
                ++paintsAfter;
            }
            return false;
        }
    } watch;
    watch.dialog = &dialog;
    dialog.installEventFilter(&watch);
    view->viewport()->installEventFilter(&watch);

    testkit::OnNextModal([&](QWidget& modal) {
        EXPECT_EQ(&modal, &dialog);
        dialog.Editor()->setPlainText(QStringLiteral("雨夜里她推开了门。"));
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        // A dialog left open fails the test rather than hang it.
        if (dialog.isVisible()) {
            ADD_FAILURE() << "OK did not end the dialog";
            dialog.done(2);
        }
    });
    view->Engine().EditNode(1);
    // Back from the edit before any further event round: the tree under the
    // dialog has been painted already.
    EXPECT_TRUE(watch.closed);
    EXPECT_GT(watch.paintsAfter, 0);
    EXPECT_EQ(Book().FindItem(1)->Context(), "\u3000\u3000雨夜里她推开了门。");
}

} // namespace
