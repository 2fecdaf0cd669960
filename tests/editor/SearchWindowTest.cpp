// The search window's three pages and the tree pictures on real widgets
// (offscreen platform), with a real local store in a temp folder: what the
// pages list, refuse and change, where they move the view, and what the
// picture slices hold. Also the frame's commands and `taleloom
// --export-tree` as the real program.

#include "book/BookXml.h"
#include "book/FileAccess.h"
#include "book/LocalCipher.h"
#include "editor/FixedBookList.h"
#include "editor/ScriptedUi.h"
#include "editor/TreePicturePlan.h"
#include "editor/ui/CReplaceDlg.h"
#include "editor/ui/CSearchDlg.h"
#include "editor/ui/CSearchReplaceDlg.h"
#include "editor/ui/CSetpositionDlg.h"
#include "editor/ui/CTaleloomView.h"
#include "editor/ui/QtTextMeasure.h"
#include "editor/ui/SearchResultList.h"
#include "library/CLocalBookStore.h"
#include "library/StoreSaveTarget.h"
#include "shell/ui/CMainFrame.h"
#include "shell/ui/TreeCommands.h"
#include "tests/common/GuiTestUtil.h"
#include "tests/common/TempDir.h"
#include "tests/editor/BookNotation.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>
#include <sys/wait.h>

#include <gtest/gtest.h>

using editor::CTaleloomView;

namespace {

// Returns the cell's text, or an empty string when the row or column has no item, so a missing row
// fails the comparison instead of being dereferenced.
QString Cell(const editor::SearchResultList& list, int row, int column) {
    const QTableWidgetItem* item = list.item(row, column);
    return item ? item->text() : QString();
}

// Linear search for one exact line in a recorded list such as ui.Clicks() or ui.Events(); partial
// matches do not count.
bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A book of `count` text nodes in one chain, each reading "雨 N".
std::string Chain(int count) {
    // Worked example: Chain(3) gives "0t>1 1t>2 2t ", with each node linking to the next and the
    // last linking nowhere. The texts are set later by Open, not here.
    std::string notation;
    for (int i = 0; i < count; ++i) {
        notation +=
            std::to_string(i) + "t" + (i + 1 < count ? ">" + std::to_string(i + 1) : "") + " ";
    }
    return notation;
}

// Fixture with a real view in a shown window, backed by a real local store in a temporary folder.
// Open must run before Book, Pending or InView, because view and dialog stay null until then.
// Members are built in declaration order, and that order is needed: store takes paths from dir,
// target wraps store, and env refers to ui, target and list.
class SearchWindow : public ::testing::Test {
protected:
    void Open(const std::string& notation, editor::BookListEntry entry = {},
              QSize size = {1000, 700}) {
        // The entry goes into the book list that env shares before the view is built, and
        // entry.type is also passed to OpenBook below.
        list.SetEntry(entry);
        const editor::QtTextMeasure measure;
        view = new CTaleloomView(env, editor::MeasureBoxTexts(measure), &window);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        window.resize(size);
        window.show();
        view->Engine().SetAccount("author@example.com");
        auto book = editortest::MakeBook(notation);
        for (int i = 0; i < book->GetItemCount(); ++i) {
            book::BookItem* item = book->GetItemAt(i);
            // Only items without extend data get the generated text. In Chain(40) + "40w", the
            // wait node 40 keeps its own texts, which the find test later finds through "等一等".
            if (item->Extend().empty()) {
                book->SetText(item, "雨 " + std::to_string(item->Index()));
            }
        }
        // The XML is built after the texts are set, so the text handed to OpenBook matches the
        // book it opens.
        std::string xml = book::BookToXml(book.get());
        view->Engine().OpenBook(std::move(book), nullptr, entry.type, std::move(xml));
        // Waits for any opening animation to end, so later scroll and in-view checks see a settled
        // view.
        ASSERT_TRUE(testkit::WaitFor([&] { return !view->IsAnimating(); }));
        // The scripted UI fills two of the dialog's three collaborators.
        dialog = new editor::CSearchReplaceDlg({*view, ui, ui}, &window);
    }

    book::CBook& Book() { return *view->Engine().Book(); }
    // Counts the saves queued in the store target for the fixture's account and the open book's
    // id. The replace tests use it to show how many saves an operation queued.
    int Pending() { return target.CountPendingSaves("author@example.com", Book().GetId()); }
    // Types as an input method does (Chinese cannot come from key clicks).
    static void Type(QComboBox* box, const QString& text) {
        // Selecting everything first makes the committed string replace the box's contents rather
        // than be inserted at the caret.
        box->lineEdit()->selectAll();
        QInputMethodEvent typed;
        typed.setCommitString(text);
        QApplication::sendEvent(box->lineEdit(), &typed);
        // An empty commit string replaces nothing, so Delete removes the selection. This is how
        // Type(box, QString()) empties a box.
        if (text.isEmpty()) {
            QTest::keyClick(box->lineEdit(), Qt::Key_Delete);
        }
    }
    bool InView(int key) {
        // A node counts as in view only when its rectangle's centre lies inside the viewport, so a
        // node that is only partly shown with its centre outside counts as out of view.
        return view->viewport()->rect().contains(view->NodeRectInViewport(key).center());
    }

    testkit::TempDir dir;
    library::CLocalBookStore store{dir.Path() / "data", dir.Path() / "tmp"};
    library::StoreSaveTarget target{store};
    editor::ScriptedUi ui;
    editor::FixedBookList list;
    editor::EditorEnvironment env{ui, ui, ui, ui, ui, ui, ui, ui, target, list};
    QWidget window;
    CTaleloomView* view = nullptr;               // owned by the window
    editor::CSearchReplaceDlg* dialog = nullptr; // owned by the window
};

TEST_F(SearchWindow, FindPageListsScrollsAndEdits) {
    // Nodes 0 to 39 read "雨 0" to "雨 39", and node 40 is a wait.
    Open(Chain(40) + "40w");
    dialog->ShowFind();
    editor::CSearchDlg& page = *dialog->SearchPage();
    EXPECT_EQ(dialog->Tabs()->currentIndex(), 0);
    // The button stays disabled while the search box is empty.
    EXPECT_FALSE(page.FindAllButton()->isEnabled());
    Type(page.SearchBox(), QStringLiteral("雨 3"));
    EXPECT_TRUE(page.FindAllButton()->isEnabled());
    QTest::mouseClick(page.FindAllButton(), Qt::LeftButton);
    // 3 and 30 to 39.
    ASSERT_EQ(page.List()->rowCount(), 11);
    // Row 0 is node 3. The sentence column reads one more than the index (3 gives 第4句), and the
    // single chapter shows as 第1章.
    EXPECT_EQ(Cell(*page.List(), 0, 0), QStringLiteral("第1章"));
    EXPECT_EQ(Cell(*page.List(), 0, 1), QStringLiteral("第4句"));
    EXPECT_EQ(Cell(*page.List(), 0, 2), QStringLiteral("文本"));
    EXPECT_EQ(Cell(*page.List(), 0, 3), QStringLiteral("雨 3"));
    EXPECT_TRUE(Has(ui.Clicks(), "btn_search_done 77"));
    // A search that runs adds its text to the box's history once.
    EXPECT_EQ(page.SearchBox()->count(), 1);
    EXPECT_EQ(page.SearchBox()->currentText(), QStringLiteral("雨 3"));

    // A click brings the node into view.
    view->SetScrollOffset(QPoint(0, 0));
    // Node 39 lies below the viewport while the view is scrolled to the top.
    EXPECT_FALSE(InView(39));
    // Rows follow node order 3, 30, 31, …, 39, so row 10 is node 39.
    const QRect cell = page.List()->visualItemRect(page.List()->item(10, 0));
    QTest::mouseClick(page.List()->viewport(), Qt::LeftButton, {}, cell.center());
    // The click starts a scroll animation; the check waits until it ends.
    ASSERT_TRUE(testkit::WaitFor([&] { return !view->IsAnimating(); }));
    EXPECT_TRUE(InView(39));

    // A double click edits the node.
    int doubleClicks = 0;
    // Counts the table's own double-click signal, so the test shows the double click reached the
    // list exactly once, apart from the edit it causes.
    QObject::connect(page.List(), &QTableWidget::cellDoubleClicked, [&] { ++doubleClicks; });
    // The scripted edit dialog returns this text. The book stores it with two ideographic spaces
    // in front, as the expectation shows.
    ui.QueueEditText(std::string("雨夜 39"));
    QTest::mouseDClick(page.List()->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(doubleClicks, 1);
    EXPECT_EQ(Book().FindItem(39)->Context(), "\u3000\u3000雨夜 39");

    // The wait is found by its own text and typed as one.
    Type(page.SearchBox(), QStringLiteral("等一等"));
    page.FindAll();
    // Only the wait node contains this text. Its type column is 剧情等待, and its text column holds
    // both of its texts.
    ASSERT_EQ(page.List()->rowCount(), 1);
    EXPECT_EQ(Cell(*page.List(), 0, 2), QStringLiteral("剧情等待"));
    EXPECT_EQ(Cell(*page.List(), 0, 3), QStringLiteral("【等一等】 【到了】"));
    // A second distinct search text makes the history two entries long.
    EXPECT_EQ(page.SearchBox()->count(), 2);
    testkit::Screenshot(*dialog, QStringLiteral("search-window"));

    // Choosing from the history does not decide the button; the find command
    // empties the page.
    page.SearchBox()->setCurrentIndex(0);
    // Choosing entry 0 changes the text but does not enable the button. ShowFind then clears the
    // rows and the text, and disables the button.
    dialog->ShowFind();
    EXPECT_EQ(page.List()->rowCount(), 0);
    EXPECT_TRUE(page.SearchBox()->currentText().isEmpty());
    EXPECT_FALSE(page.FindAllButton()->isEnabled());
    // Closing hides the dialog rather than destroying it and records the cancel click.
    QTest::mouseClick(page.CloseButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(Has(ui.Clicks(), "btn_search_cancel 77"));
}

TEST_F(SearchWindow, ReplacePageRefusesReplacesAndReportsEachRow) {
    // Chapter 0 (items 0 to 2) is published: its rows are locked.
    editor::BookListEntry entry;
    // A type-1 book published up to chapter 0.
    entry.type = 1;
    entry.published = 1;
    entry.lastPublishedChapter = 0;
    // Ten text nodes. Node 2 links to 3 differently from the other links, and the statuses below
    // show nodes 0 to 2 locked while 3 to 9 change.
    Open("0t>1 1t>2 2t^3 3t>4 4t>5 5t>6 6t>7 7t>8 8t>9 9t", entry);
    dialog->ShowReplace();
    editor::CReplaceDlg& page = *dialog->ReplacePageWidget();
    EXPECT_EQ(dialog->Tabs()->currentIndex(), 1);
    Type(page.SearchBox(), QStringLiteral("雨"));
    QTest::mouseClick(page.FindAllButton(), Qt::LeftButton);
    // Every node contains "雨", so each of the ten nodes gives one row, in index order.
    ASSERT_EQ(page.List()->rowCount(), 10);
    // Replace needs a selected row. Replace All only needs rows.
    EXPECT_FALSE(page.ReplaceButton()->isEnabled());
    EXPECT_TRUE(page.ReplaceAllButton()->isEnabled());
    // The replace page's fourth column shows statuses instead of text.
    EXPECT_EQ(page.List()->horizontalHeaderItem(3)->text(), QStringLiteral("处理结果"));

    // The same text both ways is refused before anything is touched.
    Type(page.ReplaceBox(), QStringLiteral("雨"));
    ui.ClearTranscript();
    QTest::mouseClick(page.ReplaceAllButton(), Qt::LeftButton);
    // The transcript holds only the refusal. No question was asked and no node was changed.
    EXPECT_EQ(ui.Transcript(),
              std::vector<std::string>{"message: 替换时查找内容不得与替换内容相同！"});
    // An empty replacement asks; No stops.
    Type(page.ReplaceBox(), QString());
    ui.ClearTranscript();
    ui.QueueAnswer(ui::Answer::No);
    QTest::mouseClick(page.ReplaceAllButton(), Qt::LeftButton);
    ASSERT_EQ(ui.Transcript().size(), 1u);
    // The question is matched by prefix (rfind at 0), so text after it in the line does not
    // matter. The No answer queued above leaves node 5 unchanged and queues no save.
    EXPECT_EQ(ui.Transcript()[0].rfind("ask: 要替换的内容为空，如果确认替换，请按“是”继续！", 0),
              0u);
    EXPECT_EQ(Book().FindItem(5)->Context(), "雨 5");
    EXPECT_EQ(Pending(), 0);

    // One row: the selected one.
    Type(page.ReplaceBox(), QStringLiteral("雪"));
    // Row 5 is node 5, because rows follow index order.
    const QRect row5 = page.List()->visualItemRect(page.List()->item(5, 0));
    QTest::mouseClick(page.List()->viewport(), Qt::LeftButton, {}, row5.center());
    EXPECT_TRUE(page.ReplaceButton()->isEnabled());
    ui.ClearTranscript();
    // Events are cleared so the "show" check below sees only what this replace caused.
    ui.ClearEvents();
    QTest::mouseClick(page.ReplaceButton(), Qt::LeftButton);
    // A replace that succeeds shows no message.
    EXPECT_TRUE(ui.Transcript().empty());
    // The current node is shown again: the preview reads the new text.
    EXPECT_TRUE(Has(ui.Events(), "show " + std::to_string(view->Engine().CurrentNode())));
    EXPECT_EQ(Book().FindItem(5)->Context(), "雪 5");
    EXPECT_EQ(Cell(*page.List(), 5, 3), QStringLiteral("已替换"));
    // One replacement queued one save.
    EXPECT_EQ(Pending(), 1);
    EXPECT_TRUE(Has(ui.Clicks(), "btn_reply_done 77"));
    EXPECT_EQ(page.ReplaceBox()->count(), 1); // "雪": the refused "" never got in

    // A locked row alone: its status and the message.
    const QRect row1 = page.List()->visualItemRect(page.List()->item(1, 0));
    QTest::mouseClick(page.List()->viewport(), Qt::LeftButton, {}, row1.center());
    ui.ClearTranscript();
    QTest::mouseClick(page.ReplaceButton(), Qt::LeftButton);
    // The reason goes into the row. The message only tells the user to look at it.
    EXPECT_EQ(Cell(*page.List(), 1, 3), QStringLiteral("替换失败，节点已发布或处于提审锁定状态"));
    EXPECT_EQ(ui.Transcript(),
              std::vector<std::string>{"message: 替换失败，请查看失败原因，再重新操作！"});

    // Everything: the three locked rows and the row already changed fail.
    ui.ClearTranscript();
    // Rows 0 to 2 fail, the message counts three failures, and every other row ends as replaced,
    // including row 5 from the single replace.
    QTest::mouseClick(page.ReplaceAllButton(), Qt::LeftButton);
    EXPECT_EQ(ui.Transcript(),
              std::vector<std::string>{"message: 有3个替换操作失败，请查看失败原因，再重新操作！"});
    for (int row = 0; row < 10; ++row) {
        const QString expected = row < 3 ? QStringLiteral("替换失败，节点已发布或处于提审锁定状态")
                                         : QStringLiteral("已替换");
        EXPECT_EQ(Cell(*page.List(), row, 3), expected) << row;
    }
    for (int i = 3; i < 10; ++i) {
        EXPECT_EQ(Book().FindItem(i)->Context(), "雪 " + std::to_string(i));
    }
    EXPECT_EQ(Book().FindItem(0)->Context(), "雨 0");
    // Replace All queues one save for the whole run, not one per row: 1 from the single replace
    // plus 1 gives 2.
    EXPECT_EQ(Pending(), 2);
    EXPECT_TRUE(Has(ui.Clicks(), "btn_reply_done_all 77"));
    // Only resizes for the screenshot.
    dialog->resize(640, 420);
    testkit::Screenshot(*dialog, QStringLiteral("replace-statuses"));

    // Hidden and shown again by the replace command: the statuses stay.
    QTest::mouseClick(page.CloseButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
    // Statuses survive hiding the dialog and showing it again with the replace command.
    dialog->ShowReplace();
    EXPECT_EQ(Cell(*page.List(), 9, 3), QStringLiteral("已替换"));
    // Typing a new search text empties the list.
    QTest::keyClicks(page.SearchBox()->lineEdit(), QStringLiteral("x"));
    // Plain letters can come from key clicks. Any edit of the search text drops the rows and
    // disables Replace All.
    EXPECT_EQ(page.List()->rowCount(), 0);
    EXPECT_FALSE(page.ReplaceAllButton()->isEnabled());
}

// A replacement whose local save the author gives up is taken back: its row
// is not marked as replaced, the failure is shown, no success is recorded.
TEST_F(SearchWindow, AReplacementWhoseSaveIsGivenUpIsNotReportedAsDone) {
    Open(Chain(10));
    // A plain file where the account's folder must go: every save fails.
    const std::filesystem::path folder = store.AccountFolderPath("author@example.com");
    // A plain file stands where the account's folder must be, so the store cannot write the book.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder.parent_path());
    testkit::WriteText(folder, "not a folder");
    dialog->ShowReplace();
    editor::CReplaceDlg& page = *dialog->ReplacePageWidget();
    Type(page.SearchBox(), QStringLiteral("雨 5"));
    Type(page.ReplaceBox(), QStringLiteral("雪"));
    // Runs the same scenario once for each button. The find at the start of each pass rebuilds the
    // row list, because the given-up save leaves node 5 reading "雨 5" again.
    for (QPushButton* button : {page.ReplaceButton(), page.ReplaceAllButton()}) {
        // The book went back: the rows are found again.
        QTest::mouseClick(page.FindAllButton(), Qt::LeftButton);
        ASSERT_EQ(page.List()->rowCount(), 1);
        const QRect row = page.List()->visualItemRect(page.List()->item(0, 0));
        QTest::mouseClick(page.List()->viewport(), Qt::LeftButton, {}, row.center());
        ui.ClearTranscript();
        ui.QueueAnswer(ui::Answer::No); // "保存书籍失败，是否重试?"
        QTest::mouseClick(button, Qt::LeftButton);
        // The replacement was taken back: the node reads its old text.
        EXPECT_EQ(Book().FindItem(5)->Context(), "雨 5");
        EXPECT_NE(Cell(*page.List(), 0, 3), QStringLiteral("已替换"));

        // The two buttons produce different failure messages, so only their shared ending is
        // matched, in the last transcript line.
        ASSERT_FALSE(ui.Transcript().empty());
        EXPECT_NE(ui.Transcript().back().find("失败，请查看失败原因，再重新操作！"),
                  std::string::npos)
            << ui.Transcript().back();
        // Neither success click is recorded in either pass.
        EXPECT_FALSE(Has(ui.Clicks(), "btn_reply_done 77"));
        EXPECT_FALSE(Has(ui.Clicks(), "btn_reply_done_all 77"));
    }
}

TEST_F(SearchWindow, GoToPageReadsDigitsAndRefusesMissingNodes) {
    Open(Chain(40));
    // The dialog is shown and the tab picked directly, not through ShowFind or ShowReplace.
    dialog->show();
    dialog->Tabs()->setCurrentIndex(editor::CSearchReplaceDlg::GoToPage);
    editor::CSetpositionDlg& page = *dialog->GoToPageWidget();
    // Find stays disabled while the number box is empty.
    EXPECT_FALSE(page.FindButton()->isEnabled());
    // Digits only.
    QTest::keyClicks(page.NumberBox()->lineEdit(), QStringLiteral("3a9"));
    EXPECT_EQ(page.NumberBox()->currentText(), QStringLiteral("39"));
    EXPECT_TRUE(page.FindButton()->isEnabled());
    // Enter presses "查找", once.
    const auto done = [&] {
        // Counts the clicks instead of using Has, so each Enter can be shown to record exactly one
        // click.
        return std::count(ui.Clicks().begin(), ui.Clicks().end(), "btn_position_done 77");
    };
    QTest::keyClick(page.NumberBox()->lineEdit(), Qt::Key_Return);
    // Number 39 selects node 38, because numbers run one above the node index (node 3 was 第4句 in
    // the find test).
    EXPECT_EQ(view->Engine().CurrentNode(), 38);
    ASSERT_TRUE(testkit::WaitFor([&] { return !view->IsAnimating(); }));
    EXPECT_TRUE(InView(38));
    EXPECT_EQ(done(), 1);
    // Enter on a number that has no node: one message, one event.
    page.NumberBox()->setEditText(QStringLiteral("41"));
    // With nodes 0 to 39, the valid numbers are 1 to 40, so 41 has no node. Key_Enter works here
    // as Key_Return did above.
    ui.ClearTranscript();
    QTest::keyClick(page.NumberBox()->lineEdit(), Qt::Key_Enter);
    EXPECT_EQ(ui.Transcript(), std::vector<std::string>{"message: 跳转的目标节点不存在！"});
    // A refused jump still records the click.
    EXPECT_EQ(done(), 2);

    // 0 is below the first number. 999999999999 is far beyond the number of nodes and meets the
    // same refusal. Empty text gets a different message. GoTo is called directly, and each case
    // leaves the current node at 38.
    const std::pair<QString, const char*> cases[] = {
        {QStringLiteral("0"), "message: 跳转的目标节点不存在！"},
        {QStringLiteral("41"), "message: 跳转的目标节点不存在！"},
        {QStringLiteral("999999999999"), "message: 跳转的目标节点不存在！"},
        {QString(), "message: 查找的目标节点不存在！"},
    };
    for (const auto& [text, message] : cases) {
        page.NumberBox()->setEditText(text);
        ui.ClearTranscript();
        page.GoTo();
        EXPECT_EQ(ui.Transcript(), std::vector<std::string>{message}) << text.toStdString();
        EXPECT_EQ(view->Engine().CurrentNode(), 38);
    }
    // Number 1 selects node 0.
    page.NumberBox()->setEditText(QStringLiteral("1"));
    ui.ClearTranscript();
    page.GoTo();
    EXPECT_TRUE(ui.Transcript().empty());
    EXPECT_EQ(view->Engine().CurrentNode(), 0);
    // The numbers entered, sorted.
    EXPECT_EQ(page.History(), (std::set<std::string>{"0", "1", "39", "41", "999999999999"}));
}

// ---- Tree pictures ----

QSize PngSize(const std::filesystem::path& path) {
    // A file that cannot be read gives a null image, whose size is 0 by 0, so a missing slice
    // fails the size check.
    return QImage(QString::fromStdString(path.string())).size();
}

TEST(TreePicturePlan, SlicesOf3000FromTheTop) {
    using editor::TreePicturePlan;
    // Slices are cut from the top in full 3000-pixel pieces, with the remainder last: 7500 gives
    // 3000, 3000, 1500. An exact multiple adds no zero slice, and a height of zero or less gives
    // no slices.
    EXPECT_EQ(TreePicturePlan::Slices(7500), (std::vector<int>{3000, 3000, 1500}));
    EXPECT_EQ(TreePicturePlan::Slices(6000), (std::vector<int>{3000, 3000}));
    EXPECT_EQ(TreePicturePlan::Slices(2999), (std::vector<int>{2999}));
    EXPECT_EQ(TreePicturePlan::Slices(1), (std::vector<int>{1}));
    EXPECT_TRUE(TreePicturePlan::Slices(0).empty());
    EXPECT_TRUE(TreePicturePlan::Slices(-5).empty());
}

TEST_F(SearchWindow, ExportWritesSlicesAsTheViewDrawsTheTree) {
    Open(Chain(60));
    // The view is scrolled away from the origin so the test can show that the export puts the
    // offset back afterwards.
    view->SetScrollOffset(QPoint(0, -900));
    const QPoint scroll = view->ScrollOffset();
    const editor::TreePicturePlan plan =
        editor::TreePicturePlan::For(view->Engine().Layout(), Book().GetChapterCount());
    // Sixty chained nodes make the tree taller than 6000, so there are at least three slices.
    ASSERT_GT(plan.height, 6000);
    const auto prefix = dir.Path() / "out" / "雨夜";
    std::filesystem::create_directories(dir.Path() / "out");
    QStringList written;
    std::vector<std::pair<int, int>> progress;
    // The progress callback reports pairs from (0, total) to (total, total), so it is called once
    // more than there are slices.
    ASSERT_TRUE(
        view->ExportTreePictures(QString::fromStdString(prefix.string()), &written,
                                 [&](int done, int total) { progress.emplace_back(done, total); }));
    // One written path is returned for each slice, in slice order.
    ASSERT_EQ(written.size(), static_cast<qsizetype>(plan.slices.size()));
    const int total = static_cast<int>(plan.slices.size());
    ASSERT_EQ(progress.size(), plan.slices.size() + 1);
    for (int n = 0; n <= total; ++n) {
        EXPECT_EQ(progress[n], std::make_pair(n, total));
    }
    EXPECT_EQ(view->ScrollOffset(), scroll);
    // A narrow tree: as wide as the view.
    EXPECT_EQ(plan.width,
              view->Engine().Layout().ExtentRight() - view->Engine().Layout().ExtentLeft() + 1);
    // Width is the layout's inclusive extent (right − left + 1). For a tree this narrow, it is
    // within one pixel of the viewport's width.
    EXPECT_LE(std::abs(plan.width - view->viewport()->width()), 1);
    int top = 0;
    // Files are named prefix + "_" + n + ".png" from n = 0. Slice heights must add up to the
    // plan's height, and no file exists past the last slice.
    for (std::size_t n = 0; n < plan.slices.size(); ++n) {
        const auto file = dir.Path() / "out" / ("雨夜_" + std::to_string(n) + ".png");
        EXPECT_EQ(written[n].toStdString(), file.string());
        EXPECT_EQ(PngSize(file), QSize(plan.width, plan.slices[n])) << n;
        top += plan.slices[n];
    }
    EXPECT_EQ(top, plan.height);
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "out" /
                                         ("雨夜_" + std::to_string(plan.slices.size()) + ".png")));

    // Pixels: a node's fill where its box lies, the background beside it,
    // no statistics strip or status box over the top left corner.
    const QImage first((dir.Path() / "out" / "雨夜_0.png").c_str());
    const ui::Rect& box = *view->Engine().Layout().FindBox(2);
    // Layout x is turned into picture x by subtracting ExtentLeft. Layout y is used unchanged, so
    // slice 0 starts at layout y 0. The sample is taken 4 pixels above the box's bottom.
    const int x = box.left - view->Engine().Layout().ExtentLeft() + box.Width() / 2;
    EXPECT_EQ(first.pixel(x, box.bottom - 4), 0xFFFAFABEu);
    // Light pixels near the top left show that the view's overlays are not drawn into the picture.
    EXPECT_GT(qGray(first.pixel(5, 25)), 200) << "an overlay in the corner";
    EXPECT_GT(qGray(first.pixel(100, 5)), 200) << "the statistics strip";
    const ui::Rect& deep = *view->Engine().Layout().FindBox(40);
    // Node 40 lies deeper. y / 3000 picks the slice and y % 3000 the row inside it: for example, y
    // = 6500 gives slice 2, row 500.
    const int y = deep.bottom - 4;
    const QImage deeper(
        (dir.Path() / "out" / ("雨夜_" + std::to_string(y / 3000) + ".png")).c_str());
    EXPECT_EQ(deeper.pixel(x, y % 3000), 0xFFFAFABEu);
    testkit::Screenshot(window, QStringLiteral("export-view"));
}

TEST_F(SearchWindow, WideTreeGivesPicturesAsWideAsItsExtent) {
    // Four options under four options: wider than the view.
    Open("0t?1,2,3,4 1o?5,6,7,8 2o?9,10,11,12 3o?13,14,15,16 4o?17,18,19,20 "
         "5o 6o 7o 8o 9o 10o 11o 12o 13o 14o 15o 16o 17o 18o 19o 20o",
         {}, {600, 500});
    const editor::TreeLayout& layout = view->Engine().Layout();
    // At 600 by 500 this tree is wider than the viewport, which is the case under test.
    ASSERT_GT(layout.ExtentRight() - layout.ExtentLeft(), view->viewport()->width());
    const auto prefix = dir.Path() / "wide";
    ASSERT_TRUE(view->ExportTreePictures(QString::fromStdString(prefix.string())));
    // The picture follows the layout's inclusive extent, not the view's width.
    EXPECT_EQ(PngSize(dir.Path() / "wide_0.png").width(),
              layout.ExtentRight() - layout.ExtentLeft() + 1);
    // The leftmost option's box starts inside the picture.
    const QImage picture((dir.Path() / "wide_0.png").c_str());
    const ui::Rect& left = *layout.FindBox(5);
    // The pixel inside node 5's box differs from the pixel at x = 1 on the same row, so the
    // leftmost box is drawn inside the picture rather than cut off.
    EXPECT_NE(picture.pixel(left.left - layout.ExtentLeft() + left.Width() / 2, left.bottom - 4),
              picture.pixel(1, left.bottom - 4));
    testkit::Screenshot(window, QStringLiteral("wide-view"));
}

TEST_F(SearchWindow, FailedSliceLeavesNoFileAndSaysSo) {
    Open(Chain(5));
    // The parent folder does not exist, so writing the first slice fails.
    const auto prefix = dir.Path() / "missing-folder" / "book";
    ui.ClearTranscript();
    EXPECT_FALSE(view->ExportTreePictures(QString::fromStdString(prefix.string())));
    const editor::TreePicturePlan plan =
        editor::TreePicturePlan::For(view->Engine().Layout(), Book().GetChapterCount());
    // Exactly one message, which carries the plan's width and height. The export does not create
    // the missing folder.
    EXPECT_EQ(ui.Transcript(), std::vector<std::string>{"message: RenderBookTreeToFile 2 w=" +
                                                        std::to_string(plan.width) +
                                                        " h=" + std::to_string(plan.height)});
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "missing-folder"));
    // A read-only folder: nothing, not even a temporary file, stays.
    const auto locked = dir.Path() / "locked";
    std::filesystem::create_directories(locked);
    // The folder is left readable and enterable but not writable by its owner.
    std::filesystem::permissions(locked, std::filesystem::perms::owner_read |
                                             std::filesystem::perms::owner_exec);
    // Checks writability first, because a process running as root can write anyway and the check
    // would then mean nothing. is_empty shows that nothing was left behind.
    if (::access(locked.c_str(), W_OK) != 0) { // root may write anyway
        EXPECT_FALSE(view->ExportTreePictures(QString::fromStdString((locked / "b").string())));
        EXPECT_TRUE(std::filesystem::is_empty(locked));
    }
    // Full permissions are restored so the temporary folder can be removed.
    std::filesystem::permissions(locked, std::filesystem::perms::owner_all);

    // Without a book there is nothing to write, and that is a success.
    view->Engine().CloseBook();
    // After CloseBook the export returns true and writes no file.
    EXPECT_TRUE(view->ExportTreePictures(QString::fromStdString((dir.Path() / "none").string())));
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "none_0.png"));
}

TEST_F(SearchWindow, FrameCommandsOpenThePagesAndExportOffersAnotherFolder) {
    Open(Chain(5));
    shell::FrameOptions options;
    options.showSplash = false;
    shell::CMainFrame frame(options);
    // The chooser hands out these folders in turn: first one that does not exist, then the
    // temporary folder, then an empty string on every later call.
    std::vector<QString> folders = {QString::fromStdString((dir.Path() / "nowhere").string()),
                                    QString::fromStdString(dir.Path().string())};
    std::size_t asked = 0;
    editor::CSearchReplaceDlg* search = shell::InstallTreeCommands(frame, *view, ui, ui, [&] {
        return asked < folders.size() ? folders[asked++] : QString();
    });
    // Logged in with a book: the commands are on.
    frame.EnterLoggedIn();
    // The commands are enabled only after the logged-in and book-opened states are entered.
    frame.EnterBookOpened(false);
    ASSERT_TRUE(frame.IsCommandEnabled(Command::Find));
    frame.Execute(Command::Replace);
    EXPECT_TRUE(search->isVisible());
    EXPECT_EQ(search->Tabs()->currentIndex(), 1);
    frame.Execute(Command::Find);
    EXPECT_EQ(search->Tabs()->currentIndex(), 0);

    ui.ClearTranscript();
    // The Yes answers the question asked after the first folder fails, so the chooser is called
    // again and gets the good folder.
    ui.QueueAnswer(ui::Answer::Yes);
    frame.Execute(Command::ExportTreePicture);
    const std::string bad = (dir.Path() / "nowhere" / "测试书").string();
    const std::string good = (dir.Path() / "测试书").string();
    // Three lines: the question at index 1 and the success message at index 2. Both name the
    // prefix under their folder, ending in the book's name 测试书.
    ASSERT_EQ(ui.Transcript().size(), 3u);
    EXPECT_EQ(ui.Transcript()[1].rfind("ask: 导出预览图<" + bad + ">失败！是否重新选择目录？", 0),
              0u);
    EXPECT_EQ(ui.Transcript()[2], "message: 导出预览图<" + good + ">成功！");
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "测试书_0.png"));
    // Cancelling the folder choice does nothing.
    ui.ClearTranscript();
    // The chooser now returns an empty string, which counts as cancelling, so nothing is shown or
    // written.
    frame.Execute(Command::ExportTreePicture);
    EXPECT_TRUE(ui.Transcript().empty());
    // The folder and name are joined, and each '/' in the name becomes '_', so "../a/b" becomes
    // ".._a_b".
    EXPECT_EQ(shell::TreePicturePrefix(QStringLiteral("/tmp/"), QStringLiteral("../a/b")),
              QStringLiteral("/tmp/.._a_b"));
}

// `taleloom --export-tree`, as the real program.
struct ProgramRun {
    // The program's exit code when it ended normally, otherwise -1.
    int status;
    std::string out;
    std::string err;
};

ProgramRun RunExport(const testkit::TempDir& dir, const std::string& args) {
    // The program path is a string literal macro joined to "'" at compile time. Each path is
    // single-quoted for the shell, and stdout and stderr go to files in dir that are read back
    // after the run.
    const std::string command = "'" TALELOOM_PROGRAM_PATH "' --export-tree " + args + " > '" +
                                (dir / "stdout").string() + "' 2> '" + (dir / "stderr").string() +
                                "'";
    const int raw = std::system(command.c_str());
    // WIFEXITED is false when the child ended abnormally, for example through a signal, and then
    // status is -1.
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, testkit::ReadText(dir / "stdout"),
            testkit::ReadText(dir / "stderr")};
}

TEST(ExportTreeCommand, WritesSlicesFromXmlOrSaveFilesAndRefusesBadInput) {
    testkit::TempDir dir;
    // One 50-node book, written both as plain XML and as an encrypted local save file.
    const std::string xml = book::BookToXml(editortest::MakeBook(Chain(50)).get());
    testkit::WriteText(dir / "book.xml", xml);
    core::Buffer bytes(xml.data(), xml.size());
    ASSERT_TRUE(book::EncryptLocalData(bytes));
    ASSERT_TRUE(book::WriteWholeFile(dir / "77_1.pbf", bytes.Data(), bytes.Length()));

    ProgramRun run = RunExport(dir, "'" + (dir / "book.xml").string() + "' '" +
                                        (dir / "a").string() + "' --width 1200");
    ASSERT_EQ(run.status, 0) << run.err;
    // stdout lists each written file on its own line, starting with a_0 and a_1.
    EXPECT_EQ(
        run.out.rfind((dir / "a_0.png").string() + "\n" + (dir / "a_1.png").string() + "\n", 0), 0u)
        << run.out;
    const QSize first = PngSize(dir / "a_0.png");
    // A full first slice is 3000 high, and --width 1200 makes it at least 1100 wide.
    EXPECT_EQ(first.height(), 3000);
    EXPECT_GE(first.width(), 1100);

    // The encrypted save file is read just like the XML, here with --long.
    run = RunExport(dir,
                    "'" + (dir / "77_1.pbf").string() + "' '" + (dir / "b").string() + "' --long");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(std::filesystem::exists(dir / "b_0.png"));

    testkit::WriteText(dir / "junk", "nothing");
    // The refusals: unreadable content, a missing file, a missing output folder, no output prefix,
    // and a width of 0.
    const std::string refusals[] = {
        "'" + (dir / "junk").string() + "' '" + (dir / "c").string() + "'",
        "'" + (dir / "missing.xml").string() + "' '" + (dir / "c").string() + "'",
        "'" + (dir / "book.xml").string() + "' '" + (dir / "no" / "c").string() + "'",
        "'" + (dir / "book.xml").string() + "'",
        "'" + (dir / "book.xml").string() + "' c --width 0",
    };
    for (const std::string& args : refusals) {
        run = RunExport(dir, args);
        EXPECT_EQ(run.status, 1) << args;
        // Each refusal exits with 1 and writes exactly one line to stderr.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << args << ": " << run.err;
        EXPECT_FALSE(std::filesystem::exists(dir / "c_0.png"));
    }
}

} // namespace

namespace {

TEST_F(SearchWindow, ResultsOfAnotherBookAreDroppedNeverApplied) {
    Open(Chain(5));
    dialog->ShowReplace();
    editor::CReplaceDlg& page = *dialog->ReplacePageWidget();
    Type(page.SearchBox(), QStringLiteral("雨"));
    page.FindAll();
    // The five rows belong to the book that was open when they were found.
    ASSERT_EQ(page.List()->rowCount(), 5);
    Type(page.ReplaceBox(), QStringLiteral("雪"));

    // Another book with the same indexes and the same word.
    auto other = editortest::MakeBook(Chain(5), 78);
    // Book 78 has the same indexes and the same texts, so matching by index or text alone would
    // apply the stale rows to it.
    for (int i = 0; i < 5; ++i) {
        other->SetText(other->FindItem(i), "雨 " + std::to_string(i));
    }
    std::string xml = book::BookToXml(other.get());
    view->Engine().OpenBook(std::move(other), nullptr, 0, std::move(xml));
    ui.ClearTranscript();
    QTest::mouseClick(page.ReplaceAllButton(), Qt::LeftButton);
    // Both the button and a direct ReplaceAll call drop the stale rows. Neither changes book 78,
    // shows a message or queues a save.
    page.ReplaceAll();
    EXPECT_EQ(page.List()->rowCount(), 0);
    EXPECT_FALSE(page.ReplaceAllButton()->isEnabled());
    EXPECT_EQ(Book().FindItem(3)->Context(), "雨 3");
    EXPECT_TRUE(ui.Transcript().empty());
    EXPECT_EQ(target.CountPendingSaves("author@example.com", 78), 0);

    // The find page's rows no longer lead anywhere either.
    dialog->ShowFind();
    editor::CSearchDlg& find = *dialog->SearchPage();
    Type(find.SearchBox(), QStringLiteral("雨"));
    find.FindAll();
    ASSERT_EQ(find.List()->rowCount(), 5);
    // Closing the book after the search leaves the rows without a book; clicking one empties the
    // list instead of moving the view.
    view->Engine().CloseBook();
    const QRect cell = find.List()->visualItemRect(find.List()->item(2, 0));
    QTest::mouseClick(find.List()->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(find.List()->rowCount(), 0);
}

} // namespace
