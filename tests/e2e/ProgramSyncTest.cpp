// The whole program: log in through the dialog, create a book with "新建",
// edit it, and find the platform's copy equal to the editor's; open it again
// with "我的作品".

#include "account/ui/CLoginDlg.h"
#include "book/BookXml.h"
#include "editor/ui/CTaleloomView.h"
#include "library/ui/SyncController.h"
#include "tests/common/GuiTestUtil.h"
#include "tests/e2e/ProgramFixture.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <map>

#include <gtest/gtest.h>

namespace {

using e2e::kWaitMs;

TEST(ProgramSync, NewBookEditsReachThePlatformAndMyBooksOpensItAgain) {
    e2e::ProgramFixture fixture;
    std::string error;
    ASSERT_TRUE(fixture.SetUp(&error)) << error;
    e2e::ModalWatcher watcher;
    watcher.OnLoginDialog([&](account::CLoginDlg& dialog) {
        e2e::TypeAndLogIn(dialog, fixture.DemoDigits(), fixture.DemoPassword(), true, false);
    });
    shell::TaleloomProgram& program = fixture.StartProgram(fixture.NewDataFolder());
    shell::CMainFrame& frame = program.Frame();
    ASSERT_TRUE(testkit::WaitFor([&] { return frame.IsLoggedIn(); }, kWaitMs));

    library::SyncController& sync = program.Sync();
    testkit::OnNextModal([&](QWidget&) {
        sync.CreateDialog().NameEdit()->setText(QStringLiteral("全程"));
        sync.CreateDialog().DescriptionEdit()->setPlainText(
            QStringLiteral("从登录到云端，每一次修改都要到达平台。"));
        sync.CreateDialog().CreateButton()->click();
    });
    frame.Execute(Command::NewBook);
    editor::EditorEngine& engine = program.View().Engine();
    ASSERT_NE(engine.Book(), nullptr);
    EXPECT_TRUE(frame.HasBook());
    const std::int64_t id = engine.Book()->GetId();
    // Nothing of a new book is published: its first chapter is open to edits.
    EXPECT_FALSE(engine.IsChapterLocked(0));

    // The editor asks for the new text node's text: the author leaves it.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog != nullptr && qobject_cast<QMessageBox*>(dialog) == nullptr) {
            dialog->reject();
        }
    });
    closer.start(20);
    for (const auto& [key, command] : std::vector<std::pair<int, Command>>{
             {0, Command::AddText}, {1, Command::AddBranch2}, {2, Command::AddChapterEnd}}) {
        engine.SetCurrentNode(key);
        engine.OnCommand(command);
    }
    closer.stop();
    ASSERT_EQ(engine.Book()->GetItemCount(), 5);
    const std::string edited = book::BookToXml(engine.Book());
    const auto serverText = [&] {
        std::string xml;
        if (!program.Services().RequestMyBookGet(id, xml)) {
            return std::string();
        }
        const auto loaded = book::BookFromXml(xml);
        return loaded ? book::BookToXml(loaded.get()) : std::string();
    };
    EXPECT_TRUE(testkit::WaitFor([&] { return serverText() == edited; }, kWaitMs));

    // The counts "我的作品" should show for it: those of the newest save.
    const publishing::ChapterStats counted = program.View().Statistics().Totals();
    const auto chapters = program.View().Statistics().Chapters().size();
    ASSERT_GT(counted.characters, 0);

    // A second book with no save on this machine (written elsewhere).
    frame.Execute(Command::CloseBook);
    ASSERT_TRUE(program.Services().RequestMyBookNew(1, "别处", "", "", "", ""));
    const std::int64_t elsewhere = program.Services().BookList().back().bookId;
    frame.Execute(Command::CloseBook);
    std::filesystem::remove_all(
        program.Store().BookFolderPath(program.Services().Session().account, elsewhere));

    // "我的作品" lists both with their state and counts; choosing the first
    // opens the platform's copy.
    ASSERT_EQ(engine.Book(), nullptr);
    QString state;
    std::map<std::int64_t, QStringList> rows;
    testkit::OnNextModal([&](QWidget&) {
        QTreeWidget* list = sync.BookList().List();
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QTreeWidgetItem* row = list->topLevelItem(i);
            QStringList cells;
            for (int c = 0; c < row->columnCount(); ++c) {
                cells << row->text(c);
            }
            rows[row->text(0).toLongLong()] = cells;
            if (row->text(0) == QString::number(id)) {
                list->setCurrentItem(row);
                state = row->text(6);
            }
        }
        testkit::Screenshot(sync.BookList(), QStringLiteral("my-books"));
        sync.BookList().OkButton()->click();
    });
    frame.Execute(Command::MyBooks);
    ASSERT_NE(engine.Book(), nullptr);
    EXPECT_EQ(engine.Book()->GetId(), id);
    EXPECT_EQ(engine.Book()->GetItemCount(), 5);
    EXPECT_EQ(state, QStringLiteral("创作中"));
    // Columns "章节数", "文字数", "选项数": each book its own counts, and a dash
    // where this machine has no save, never a 0 the book does not have.
    ASSERT_EQ(rows.count(id), 1u);
    ASSERT_EQ(rows.count(elsewhere), 1u);
    const QString expectedChapters = program.Services().FindBook(id)->type == 1
                                         ? QString::number(chapters)
                                         : QStringLiteral("-");
    EXPECT_EQ(rows[id].mid(2, 1) + rows[id].mid(4, 2),
              (QStringList{expectedChapters, QString::number(counted.characters),
                           QString::number(counted.options)}));
    EXPECT_EQ(rows[elsewhere].mid(2, 1) + rows[elsewhere].mid(4, 2),
              (QStringList{QStringLiteral("—"), QStringLiteral("—"), QStringLiteral("—")}));
    EXPECT_TRUE(frame.HasBook());
    fixture.StopProgram();
}

} // namespace
