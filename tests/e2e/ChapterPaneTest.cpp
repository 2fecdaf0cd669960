// The chapter list pane, the statistics window and the modified-content list
// in the whole program, on the demo account's published book from a real
// yarnly-local: three chapters, the first two published, one node of
// chapter 2 reworded since.

#include "account/ui/CLoginDlg.h"
#include "book/BookXml.h"
#include "editor/ui/CChapterListDlg.h"
#include "editor/ui/CInputDlg.h"
#include "editor/ui/CTaleloomView.h"
#include "library/ui/CBookListDlg.h"
#include "library/ui/SyncController.h"
#include "publishing/ui/CBookStatisticsDlg.h"
#include "publishing/ui/CModifyListDlg.h"
#include "shell/ui/ChapterFeatures.h"
#include "tests/common/GuiTestUtil.h"
#include "tests/e2e/ProgramFixture.h"

#include <QCheckBox>
#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

using e2e::kWaitMs;

// Logs the demo author in and opens the demo book through "我的作品".
shell::TaleloomProgram& OpenDemoBook(e2e::ProgramFixture& fixture, e2e::ModalWatcher& watcher) {
    // Registered before the program starts, so the login during start is answered.
    watcher.OnLoginDialog([&](account::CLoginDlg& dialog) {
        e2e::TypeAndLogIn(dialog, fixture.DemoDigits(), fixture.DemoPassword(), false, false);
    });
    shell::TaleloomProgram& program = fixture.StartProgram(fixture.NewDataFolder());
    shell::CMainFrame& frame = program.Frame();
    EXPECT_TRUE(testkit::WaitFor([&] { return frame.IsLoggedIn(); }, kWaitMs));
    library::SyncController& sync = program.Sync();
    // MyBooks shows the book list as a modal. The handler picks the row whose second column is the
    // demo book's name; the loop does not break, so the last match wins. It then confirms.
    testkit::OnNextModal([&](QWidget&) {
        QTreeWidget* list = sync.BookList().List();
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            if (list->topLevelItem(i)->text(1) == QStringLiteral("雨夜来客")) {
                list->setCurrentItem(list->topLevelItem(i));
            }
        }
        sync.BookList().OkButton()->click();
    });
    // When Execute returns, the chosen book is open in the engine.
    frame.Execute(Command::MyBooks);
    return program;
}

TEST(ChapterPane, ShowsThePublishedDemoBooksChaptersAndTheirStatistics) {
    e2e::ProgramFixture fixture;
    std::string error;
    ASSERT_TRUE(fixture.SetUp(&error)) << error;
    e2e::ModalWatcher watcher;
    shell::TaleloomProgram& program = OpenDemoBook(fixture, watcher);
    editor::EditorEngine& engine = program.View().Engine();
    ASSERT_NE(engine.Book(), nullptr);
    ASSERT_NE(engine.OnlineCopy(), nullptr) << "the published copy was fetched";
    ASSERT_TRUE(engine.Entry().has_value());
    // The value is counted from 0, so 1 means chapters 1 and 2 are published, matching the demo
    // book.
    EXPECT_EQ(engine.Entry()->lastPublishedChapter, 1);

    editor::CChapterListDlg& pane = program.Chapters().Pane();
    EXPECT_TRUE(pane.isVisible());
    // One row for each of the three chapters, each showing its label and its name.
    ASSERT_EQ(pane.RowCount(), 3);
    EXPECT_EQ(pane.RowTexts(0), (QStringList{QStringLiteral("第1章"), QStringLiteral("雨夜")}));
    EXPECT_EQ(pane.RowTexts(2), (QStringList{QStringLiteral("第3章"), QStringLiteral("天明")}));
    // Published: the mode cannot change and no chapter is added here.
    EXPECT_TRUE(pane.ChapterBox()->isChecked());
    EXPECT_FALSE(pane.ChapterBox()->isEnabled());
    EXPECT_FALSE(pane.AddButton()->isVisibleTo(&pane));

    // Chapter 2's statistics open under its row.
    pane.ClickRow(1);
    // Selecting chapter 2 puts five statistics rows under it, so 3 + 5 = 8. Rows 2 to 6 are its
    // figures, and chapter 3 moves to row 7.
    ASSERT_EQ(pane.RowCount(), 8);
    // FindChapter counts from 0, so index 1 is chapter 2.
    const publishing::ChapterStats second = *program.View().Statistics().FindChapter(1);
    EXPECT_EQ(pane.RowTexts(2),
              (QStringList{QStringLiteral("    文字"), QString::number(second.characters)}));
    EXPECT_EQ(pane.RowTexts(6), (QStringList{QStringLiteral("    剧情等待"), QStringLiteral("0")}));
    EXPECT_EQ(pane.RowTexts(7).front(), QStringLiteral("第3章"));
    testkit::Screenshot(program.Frame(), QStringLiteral("chapter-list"));
    pane.ClickRow(4); // a statistics row: nothing
    EXPECT_EQ(pane.RowCount(), 8);

    // Published chapters keep their names; chapter 3 (row 7 now) may be
    // named, through the input dialog.
    pane.DoubleClickRow(0);
    EXPECT_EQ(engine.Book()->GetChapterName(0), "雨夜");
    // Finds the input dialog's text box by its object name and confirms a new name.
    testkit::OnNextModal([](QWidget& modal) {
        auto* edit = modal.findChild<QPlainTextEdit*>(editor::CInputDlg::kEditName);
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(modal.windowTitle(), QStringLiteral("请输入..."));
        edit->setPlainText(QStringLiteral("天亮以后"));
        static_cast<QDialog&>(modal).accept();
    });
    // Chapter 3 is at row 7 because chapter 2's statistics are still open.
    pane.DoubleClickRow(7);
    EXPECT_EQ(engine.Book()->GetChapterName(2), "天亮以后");
    EXPECT_EQ(pane.RowTexts(7).back(), QStringLiteral("天亮以后"));

    // Clicking the selected chapter again closes its statistics.
    pane.ClickRow(1);
    // Back to one row for each chapter.
    EXPECT_EQ(pane.RowCount(), 3);

    // The statistics window: the whole book, then the chapters, last first.
    publishing::CBookStatisticsDlg& window = program.Chapters().StatisticsWindow();
    EXPECT_FALSE(window.isVisible());
    program.Frame().Execute(Command::Statistics);
    ASSERT_TRUE(window.isVisible());
    // One row for the whole book, then one for each chapter, last first. So row 1 is chapter 3 and
    // row 2 is chapter 2.
    ASSERT_EQ(window.RowCount(), 4);
    const publishing::ChapterStats totals = program.View().Statistics().Totals();
    EXPECT_EQ(
        window.RowTexts(0),
        (QStringList{QStringLiteral("全部"), QString::number(totals.characters),
                     QString::number(totals.branches), QString::number(totals.options),
                     QString::number(totals.storyLineEnds), QString::number(totals.storyWaits)}));
    EXPECT_EQ(window.RowTexts(1).front(), QStringLiteral("第3章"));
    EXPECT_EQ(window.RowTexts(3).front(), QStringLiteral("第1章"));
    EXPECT_EQ(window.RowTexts(2)[1], QString::number(second.characters));
    testkit::Screenshot(window, QStringLiteral("statistics"));
    // While shown it follows every save.
    const QString before = window.RowTexts(1)[1];
    // The node edited here lies in chapter 3, as the check against FindChapter(2) on row 1 shows.
    // The local save is what refreshes the window.
    engine.Book()->SetText(engine.Book()->FindItem(12), "雨停了");
    ASSERT_TRUE(engine.SaveBookLocally(false));
    EXPECT_NE(window.RowTexts(1)[1], before);
    EXPECT_EQ(window.RowTexts(1)[1],
              QString::number(program.View().Statistics().FindChapter(2)->characters));
    // The same command hides the window it showed.
    program.Frame().Execute(Command::Statistics);
    EXPECT_FALSE(window.isVisible());

    // Closing the book hides the pane.
    program.Frame().Execute(Command::CloseBook);
    EXPECT_FALSE(pane.isVisible());
    EXPECT_EQ(pane.RowCount(), 0);
    // Stops the program before the test ends.
    fixture.StopProgram();
}

TEST(ChapterPane, TheModifiedListSwitchesANodeBetweenItsTwoTexts) {
    e2e::ProgramFixture fixture;
    std::string error;
    ASSERT_TRUE(fixture.SetUp(&error)) << error;
    e2e::ModalWatcher watcher;
    shell::TaleloomProgram& program = OpenDemoBook(fixture, watcher);
    editor::EditorEngine& engine = program.View().Engine();
    ASSERT_NE(engine.Book(), nullptr);
    ASSERT_NE(engine.OnlineCopy(), nullptr);
    // The node that the demo book rewords since publishing.
    book::BookItem* reworded = engine.Book()->FindItem(9);
    ASSERT_NE(reworded, nullptr);
    // A copy of the local text, to compare with after the switches.
    const std::string local = reworded->Context();

    bool opened = false;
    testkit::OnNextModal([&](QWidget& modal) {
        auto* dialog = qobject_cast<publishing::CModifyListDlg*>(&modal);
        ASSERT_NE(dialog, nullptr);
        opened = true;
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("修改内容"));
        // Only the reworded node of a published chapter: not the branch end
        // whose line break the published copy spells alike, nor chapter 3.
        ASSERT_EQ(dialog->List()->topLevelItemCount(), 1);
        QTreeWidgetItem* row = dialog->List()->topLevelItem(0);
        EXPECT_EQ(row->text(0), QStringLiteral("2"));
        EXPECT_EQ(row->text(1), QStringLiteral("10"));
        EXPECT_EQ(row->text(2), QStringLiteral("修改"));
        // The choice buttons stay hidden until a row is clicked.
        EXPECT_FALSE(dialog->UseOnline()->isVisibleTo(dialog));
        dialog->ClickRow(0);
        EXPECT_TRUE(dialog->UseOnline()->isVisibleTo(dialog));
        // The local text is the one chosen at first.
        EXPECT_TRUE(dialog->UseLocal()->isChecked());
        EXPECT_EQ(dialog->OnlineBox()->toPlainText(),
                  QStringLiteral("　　门外站着昨晚的陌生人，手里拿着我的伞。"));
        EXPECT_EQ(dialog->LocalBox()->toPlainText(), QString::fromStdString(local));
        testkit::Screenshot(*dialog, QStringLiteral("modified-list"));

        // Choosing the online text writes it into the book's node, and choosing local restores it.
        dialog->UseOnline()->click();
        EXPECT_EQ(engine.Book()->FindItem(9)->Context(),
                  "　　门外站着昨晚的陌生人，手里拿着我的伞。");
        EXPECT_FALSE(dialog->UseLocal()->isChecked());
        dialog->UseLocal()->click();
        EXPECT_EQ(engine.Book()->FindItem(9)->Context(), local);
        // Each switch was a local save with an undo step.
        EXPECT_TRUE(engine.IsUndoEnabled());
        dialog->reject();
    });
    // The status box's link asks the frame, as 32974 does.
    emit program.View().ModifyListRequested();
    // Confirms the dialog actually opened, since its checks ran only inside the handler.
    EXPECT_TRUE(opened);
    // The last switch was back to local. Undoing it leaves the online text.
    engine.Undo();
    EXPECT_EQ(engine.Book()->FindItem(9)->Context(), "　　门外站着昨晚的陌生人，手里拿着我的伞。");
    fixture.StopProgram();
}

TEST(ChapterPane, TheSwitchMergesTheChaptersOnThePlatformAndBack) {
    e2e::ProgramFixture fixture;
    std::string error;
    ASSERT_TRUE(fixture.SetUp(&error)) << error;
    e2e::ModalWatcher watcher;
    watcher.OnLoginDialog([&](account::CLoginDlg& dialog) {
        e2e::TypeAndLogIn(dialog, fixture.DemoDigits(), fixture.DemoPassword(), false, false);
    });
    shell::TaleloomProgram& program = fixture.StartProgram(fixture.NewDataFolder());
    shell::CMainFrame& frame = program.Frame();
    ASSERT_TRUE(testkit::WaitFor([&] { return frame.IsLoggedIn(); }, kWaitMs));
    services::CAppService& services = program.Services();
    // A long book of two chapters, written elsewhere.
    BookInfo created;
    // Creates a chaptered book directly through the services, outside the editor.
    ASSERT_TRUE(services.RequestMyBookNew(1, "两章", "", "", "", "", &created));
    const std::int64_t id = created.bookId;
    const std::string xml =
        "<book id=\"" + std::to_string(id) +
        "\" name=\"两章\" author=\"\" first=\"0\" complete=\"false\"><items count=\"4\" "
        "currentindex=\"4\"><item index=\"0\" chapter=\"0\" type=\"0\" context=\"开启剧情\" "
        "extend=\"\" /><item index=\"1\" chapter=\"0\" type=\"1\" context=\"第1章结束！\" "
        "extend=\"\" /><item index=\"2\" chapter=\"1\" type=\"0\" context=\"第二章\" "
        "extend=\"\" /><item index=\"3\" chapter=\"1\" type=\"0\" context=\"结尾\" "
        "extend=\"\" /></items><actions><action index=\"0\" type=\"1\" next=\"1\" /><action "
        "index=\"1\" type=\"5\" continue=\"2\" /><action index=\"2\" type=\"1\" next=\"3\" "
        "/></actions><chapters><chapter index=\"1\" name=\"后来\" /></chapters></book>";
    ASSERT_TRUE(services.RequestMyBookSave(id, xml, 10000));
    library::SyncController& sync = program.Sync();
    testkit::OnNextModal([&](QWidget&) {
        QTreeWidget* list = sync.BookList().List();
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            // The book is matched by id in the first column, not by name.
            if (list->topLevelItem(i)->text(0) == QString::number(id)) {
                list->setCurrentItem(list->topLevelItem(i));
            }
        }
        sync.BookList().OkButton()->click();
    });
    frame.Execute(Command::MyBooks);
    editor::EditorEngine& engine = program.View().Engine();
    ASSERT_NE(engine.Book(), nullptr);
    ASSERT_EQ(engine.Book()->GetId(), id);
    editor::CChapterListDlg& pane = program.Chapters().Pane();
    ASSERT_EQ(pane.RowCount(), 2);
    // This book is not published, so the mode box is enabled and chapters can be added.
    EXPECT_TRUE(pane.ChapterBox()->isEnabled());
    EXPECT_TRUE(pane.ChapterBox()->isChecked());
    EXPECT_TRUE(pane.AddButton()->isVisibleTo(&pane));

    // Cancelling the warning leaves the box ticked and the book as it was.
    testkit::OnNextModal([](QWidget& modal) { static_cast<QDialog&>(modal).reject(); });
    // The warning is cancelled, so the box stays ticked.
    pane.ChapterBox()->click();
    EXPECT_TRUE(pane.ChapterBox()->isChecked());
    EXPECT_EQ(engine.Book()->GetChapterCount(), 2);

    QString warning;
    // Accepting the warning merges the chapters into one.
    testkit::OnNextModal([&](QWidget& modal) {
        warning = modal.windowTitle();
        static_cast<QDialog&>(modal).accept();
    });
    pane.ChapterBox()->click();
    EXPECT_EQ(warning, QStringLiteral("重要提醒"));
    EXPECT_EQ(engine.Book()->GetChapterCount(), 1);
    EXPECT_FALSE(pane.ChapterBox()->isChecked());
    EXPECT_FALSE(pane.AddButton()->isVisibleTo(&pane));
    ASSERT_EQ(pane.RowCount(), 1);
    EXPECT_EQ(pane.RowTexts(0), (QStringList{QStringLiteral("整篇"), QStringLiteral("两章")}));
    // The platform has the type and the merged book.
    ASSERT_TRUE(services.RequestMyBookList());
    EXPECT_EQ(services.FindBook(id)->type, 0);
    std::string stored;
    ASSERT_TRUE(services.RequestMyBookGet(id, stored));
    const auto merged = book::BookFromXml(stored);
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(merged->GetChapterCount(), 1);
    // The merged book on the platform no longer has item 1.
    EXPECT_EQ(merged->FindItem(1), nullptr);

    // And back to chapters: only the type changes.
    pane.ChapterBox()->click();
    EXPECT_TRUE(pane.ChapterBox()->isChecked());
    // The pane labels chapters again, yet the book keeps one chapter.
    EXPECT_EQ(pane.RowTexts(0).front(), QStringLiteral("第1章"));
    ASSERT_TRUE(services.RequestMyBookList());
    EXPECT_EQ(services.FindBook(id)->type, 1);
    // Four items minus the one removed by the merge; switching back does not restore it.
    EXPECT_EQ(engine.Book()->GetItemCount(), 3);
    fixture.StopProgram();
}

} // namespace
