// An author's whole round against a real yarnly-local on the offscreen
// platform: create a book, edit it, and every edit reaches the platform,
// through a stopped platform, the version choice, a close with saves still
// pending and a session the platform ends, and a published book opened with
// the copy its readers see; a listed book deleted only when the author says so.

#include "book/FileAccess.h"
#include "book/LocalCipher.h"
#include "editor/Command.h"
#include "library/BookListRules.h"
#include "library/ui/CBookListRollBackDlg.h"
#include "support/core/Buffer.h"
#include "tests/common/GuiTestUtil.h"
#include "tests/common/PlatformTest.h"
#include "tests/common/TempDir.h"
#include "tests/e2e/SyncSession.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

namespace {

using e2etest::SyncSession;
using testkit::PlatformFixture;

constexpr const char* kFastIntervals =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config>\n"
    "\t<savebook interval=\"0\" />\n\t<deletebook interval=\"0\" />\n"
    "\t<deleteokbook count=\"300\" />\n</config>\n";

// Fills the create form with a name and a description and presses "创建".
// The form comes back when the platform did not answer in time (a loaded
// machine): it is filled again, `tries` times at most, then cancelled, so
// that a slow platform fails the test instead of leaving the form open for
// ever. Once `live` is false a hook still waiting does nothing.
void CreateWhenAsked(library::SyncController& controller, const QString& name,
                     const std::shared_ptr<bool>& live, int tries = 3) {
    testkit::OnNextModal([&controller, name, live, tries](QWidget& modal) {
        if (!*live) {
            return;
        }
        publishing::CBookReviewCommitDlg& form = controller.CreateDialog();
        if (&modal != &form) {
            return;
        }
        if (tries <= 0) {
            form.reject();
            return;
        }
        CreateWhenAsked(controller, name, live, tries - 1);
        form.NameEdit()->setText(name);
        form.DescriptionEdit()->setPlainText(
            QStringLiteral("一座被雾吞没的港口城市里，十六个互相交错的故事。"));
        form.CreateButton()->click();
    });
}

// Picks the row of `bookId` in the book list and presses OK.
void ChooseWhenAsked(library::SyncController& controller, std::int64_t bookId) {
    testkit::OnNextModal([&controller, bookId](QWidget&) {
        QTreeWidget* list = controller.BookList().List();
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            if (list->topLevelItem(i)->text(0) == QString::number(bookId)) {
                list->setCurrentItem(list->topLevelItem(i));
            }
        }
        controller.BookList().OkButton()->click();
    });
}

using testkit::WhenShown;

class SyncEndToEnd : public testkit::PlatformTest {
protected:
    static void SetUpTestSuite() {
        StartPlatform({.fixedPorts = true, .config = {{"savebook_interval", kFastIntervals}}});
    }

    void SetUp() override {
        session = std::make_unique<SyncSession>(P());
        ASSERT_TRUE(session->Start());
        ASSERT_TRUE(session->LogIn(P().DemoAccount(), P().DemoPassword()));
    }
    void TearDown() override {
        PlatformTest::TearDown();
        session.reset();
    }

    // Creates a book through the create form; its id, or -1.
    std::int64_t CreateBook(const QString& name) {
        const auto live = std::make_shared<bool>(true);
        CreateWhenAsked(*session->controller, name, live);
        const bool made = session->Session().NewBook();
        *live = false;
        if (!made || session->Engine().Book() == nullptr) {
            return -1;
        }
        return session->Engine().Book()->GetId();
    }
    // Waits until the platform holds exactly what the editor shows.
    bool Drained(std::int64_t bookId, int timeoutMs = 20000) {
        return testkit::WaitFor(
            [&] {
                return session->Pending(bookId) == 0 &&
                       session->ServerText(bookId) == session->EditorText();
            },
            timeoutMs);
    }
    // Closes the book while the platform is stopped and waits for an upload
    // round begun before the close: ended after the platform is back, it
    // would mark the saves as sent under the test's feet.
    void CloseWithSavesPending() {
        session->Session().CloseBook();
        ASSERT_TRUE(
            testkit::WaitFor([&] { return !session->controller->Sync().RoundUnderway(); }, 10000));
    }
    // Adds a text node after the last item.
    void AddTextAtEnd() {
        session->Run(session->Engine().Book()->GetItemCount() - 1, Command::AddText);
    }

    std::unique_ptr<SyncSession> session;
};

TEST_F(SyncEndToEnd, CreatedBookAndItsEditsReachThePlatformAndOpenAgainFromTheList) {
    const std::int64_t id = CreateBook(QStringLiteral("雾港"));
    ASSERT_GE(id, 0);
    EXPECT_EQ(session->Engine().Book()->GetName(), "雾港");
    EXPECT_EQ(session->ui.Clicks().back(), "btn_newbook_done " + std::to_string(id));
    ASSERT_TRUE(session->cloud.FindBook(id).has_value());

    session->Run(0, Command::AddText);
    session->Run(1, Command::AddBranch2);
    session->Run(2, Command::AddChapterEnd);
    ASSERT_EQ(session->Engine().Book()->GetItemCount(), 5) << session->ui.Transcript().size();
    ASSERT_TRUE(Drained(id));

    // Open it again from the list: the editor shows the platform's copy.
    const std::string edited = session->EditorText();
    session->Session().CloseBook();
    ASSERT_EQ(session->Engine().Book(), nullptr);
    ChooseWhenAsked(*session->controller, id);
    ASSERT_TRUE(session->Session().OpenBook(0));
    ASSERT_NE(session->Engine().Book(), nullptr);
    EXPECT_EQ(session->Engine().Book()->GetId(), id);
    // The opened copy carries the signing state; everything else is as edited.
    EXPECT_EQ(session->Engine().Book()->GetItemCount(), 5);
    EXPECT_EQ(book::BookToXml(book::BookFromXml(session->Engine().SavedText()).get()), edited);

    // Choosing the open book again changes nothing.
    const std::string before = session->EditorText();
    ChooseWhenAsked(*session->controller, id);
    EXPECT_FALSE(session->Session().OpenBook(0));
    EXPECT_EQ(session->EditorText(), before);
}

TEST_F(SyncEndToEnd, StoppedPlatformPilesUpSavesAndTheDialogWaitsForTheQueue) {
    const std::int64_t id = CreateBook(QStringLiteral("停机"));
    ASSERT_GE(id, 0);
    ASSERT_TRUE(Drained(id));

    ASSERT_EQ(P().AdminPost("/admin/fault", {{"service", "main"}, {"stopped", "1"}}).status, 200);
    for (int i = 0; i < 4; ++i) {
        AddTextAtEnd();
    }
    EXPECT_EQ(session->Pending(id), 4);
    EXPECT_EQ(session->Engine().Book()->GetItemCount(), 5);

    // The fifth edit waits in the synchronisation dialog until the platform
    // is back and the queue has drained; the dialog then ends by itself. It
    // says that the platform does not answer and the saves are on disk.
    ASSERT_TRUE(testkit::WaitFor(
        [&] { return session->controller->Sync().State(id) == library::SyncState::Waiting; },
        10000));
    library::CSaveBookTipDlg& dialog = session->controller->SyncDialog();
    int mode = -1;
    QString text;
    testkit::OnNextModal([&](QWidget&) {
        mode = dialog.Mode();
        text = dialog.Text();
        testkit::Screenshot(dialog, QStringLiteral("e2e-sync-waiting"));
        P().AdminPost("/admin/fault/clear");
    });
    AddTextAtEnd();
    EXPECT_EQ(mode, 0);
    EXPECT_TRUE(text.startsWith(QStringLiteral("无法连接服务器，最新的4个改动已保存在本地")))
        << text.toStdString();
    EXPECT_EQ(session->Engine().Book()->GetItemCount(), 6);
    EXPECT_TRUE(Drained(id));
}

TEST_F(SyncEndToEnd, VersionChoiceMarksTheNewerSideAndKeepsTheChosenVersion) {
    const std::int64_t id = CreateBook(QStringLiteral("两版"));
    ASSERT_GE(id, 0);
    ASSERT_TRUE(Drained(id));
    const std::string serverCopy = session->EditorText();

    // Two saves that do not reach the platform, made a second later than its
    // copy, then the book is closed.
    auto pileUp = [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        P().AdminPost("/admin/fault", {{"service", "main"}, {"stopped", "1"}});
        AddTextAtEnd();
        AddTextAtEnd();
        EXPECT_EQ(session->Pending(id), 2);
        const std::string local = session->EditorText();
        CloseWithSavesPending();
        P().AdminPost("/admin/fault/clear");
        return local;
    };

    // "选择云端": the local saves count as confirmed and the platform's copy
    // opens. The local side is newer.
    pileUp();
    const auto given = session->store.ListFiles(session->Account(), id, "*.pbf", false);
    library::CBookListRollBackDlg& choice = session->controller->VersionChoice();
    bool localMarked = false;
    bool serverMarked = true;
    bool refusedWithout = false;
    ChooseWhenAsked(*session->controller, id);
    WhenShown(choice, [&] {
        localMarked = !choice.LocalMarker()->isHidden();
        serverMarked = !choice.ServerMarker()->isHidden();
        session->ui.ClearTranscript();
        choice.OkButton()->click(); // nothing chosen yet
        refusedWithout = !session->ui.Transcript().empty() &&
                         session->ui.Transcript().back() == "message: 必须选择一个版本";
        testkit::Screenshot(choice, QStringLiteral("e2e-version-choice"));
        choice.ServerButton()->click();
        choice.OkButton()->click();
    });
    ASSERT_TRUE(session->Session().OpenBook(0));
    EXPECT_TRUE(localMarked);
    EXPECT_FALSE(serverMarked);
    EXPECT_TRUE(refusedWithout);
    EXPECT_EQ(session->Pending(id), 0);
    for (const auto& file : given) {
        EXPECT_TRUE(std::filesystem::exists(session->store.BookFolderPath(session->Account(), id) /
                                            (file.fileName + ".ok")))
            << file.fileName;
    }
    EXPECT_EQ(session->Engine().Book()->GetItemCount(), 1);
    EXPECT_EQ(session->ServerText(id), serverCopy);

    // "选择本地": the newest local save goes up and opens, even when the
    // platform's copy looks newer (the local files are an hour old here).
    const std::string local = pileUp();
    for (const auto& file : session->store.ListFiles(session->Account(), id, "*.pbf", false)) {
        const auto path = session->store.BookFolderPath(session->Account(), id) / file.fileName;
        std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) -
                                                   std::chrono::hours(1));
    }
    ChooseWhenAsked(*session->controller, id);
    WhenShown(choice, [&] {
        localMarked = !choice.LocalMarker()->isHidden();
        serverMarked = !choice.ServerMarker()->isHidden();
        choice.LocalButton()->click();
        choice.OkButton()->click();
    });
    ASSERT_TRUE(session->Session().OpenBook(0));
    EXPECT_FALSE(localMarked);
    EXPECT_TRUE(serverMarked);
    EXPECT_EQ(session->Pending(id), 0);
    EXPECT_EQ(session->Engine().Book()->GetItemCount(), 3);
    EXPECT_EQ(session->ServerText(id), local);
}

// "选择本地" whose newest save is damaged: nothing was sent, so nothing may
// count as sent. The author is told, the damaged save is kept aside, the
// older saves stay pending, and the next opening offers them.
TEST_F(SyncEndToEnd, ChoosingLocalWithADamagedNewestSaveOpensNothingAndKeepsTheRest) {
    const std::int64_t id = CreateBook(QStringLiteral("坏档"));
    ASSERT_GE(id, 0);
    ASSERT_TRUE(Drained(id));
    const std::string serverCopy = session->EditorText();
    P().AdminPost("/admin/fault", {{"service", "main"}, {"stopped", "1"}});
    AddTextAtEnd();
    const std::string older = session->EditorText();
    AddTextAtEnd();
    ASSERT_EQ(session->Pending(id), 2);
    CloseWithSavesPending();
    P().AdminPost("/admin/fault/clear");
    const std::filesystem::path folder = session->store.BookFolderPath(session->Account(), id);
    const auto pending = session->store.ListFiles(session->Account(), id, "*.pbf", true);
    testkit::WriteText(folder / pending.front().fileName, "damaged on disk");

    library::CBookListRollBackDlg& choice = session->controller->VersionChoice();
    auto chooseLocal = [&] {
        ChooseWhenAsked(*session->controller, id);
        WhenShown(choice, [&] {
            choice.LocalButton()->click();
            choice.OkButton()->click();
        });
    };
    session->ui.ClearTranscript();
    chooseLocal();
    EXPECT_FALSE(session->Session().OpenBook(0));
    const auto shown = session->ui.Transcript();
    ASSERT_FALSE(shown.empty());
    EXPECT_NE(shown.back().find("已损坏"), std::string::npos) << shown.back();
    EXPECT_NE(shown.back().find(pending.front().fileName + ".bad"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(folder / (pending.front().fileName + ".bad")));
    EXPECT_EQ(session->Pending(id), 1) << "the older save is not marked as sent";
    EXPECT_EQ(session->ServerText(id), serverCopy);
    EXPECT_EQ(session->Engine().Book(), nullptr);

    chooseLocal();
    ASSERT_TRUE(session->Session().OpenBook(0));
    EXPECT_EQ(session->Pending(id), 0);
    EXPECT_EQ(session->ServerText(id), older);
    EXPECT_EQ(session->Engine().Book()->GetItemCount(), 2);
}

// A pending save that can never go up used to stay pending for ever, so
// every wait for the queue (opening or creating another book, closing) could
// only be cancelled. The upload thread sets it aside, the next gate tells
// the author once, and the queue drains.
TEST_F(SyncEndToEnd, DamagedPendingSaveIsSetAsideAndReportedOnce) {
    const std::int64_t id = CreateBook(QStringLiteral("损坏"));
    ASSERT_GE(id, 0);
    ASSERT_TRUE(Drained(id));
    const std::filesystem::path folder = session->store.BookFolderPath(session->Account(), id);
    const std::string damaged = std::to_string(id) + "_299901010000000000.pbf";
    testkit::WriteText(folder / damaged, "damaged on disk");
    ASSERT_TRUE(testkit::WaitFor([&] { return session->Pending(id) == 0; }, 10000));
    EXPECT_TRUE(std::filesystem::exists(folder / (damaged + ".bad")));

    auto reports = [&] {
        int count = 0;
        for (const std::string& line : session->ui.Transcript()) {
            count += line.find("已损坏") != std::string::npos ? 1 : 0;
        }
        return count;
    };
    session->ui.ClearTranscript();
    AddTextAtEnd();
    EXPECT_EQ(reports(), 1);
    AddTextAtEnd();
    EXPECT_EQ(reports(), 1) << "told once";
    EXPECT_EQ(session->Engine().Book()->GetItemCount(), 3);
    EXPECT_TRUE(Drained(id));
}

TEST_F(SyncEndToEnd, ClosingWithPendingSavesLeavesThemForTheNextStart) {
    const std::int64_t id = CreateBook(QStringLiteral("暂存"));
    ASSERT_GE(id, 0);
    ASSERT_TRUE(Drained(id));
    P().AdminPost("/admin/fault", {{"service", "main"}, {"stopped", "1"}});
    AddTextAtEnd();
    ASSERT_EQ(session->Pending(id), 1);

    // The close check opens the dialog in mode 2; "直接关闭" lets it go.
    library::CSaveBookTipDlg& dialog = session->controller->SyncDialog();
    QString button;
    QString text;
    testkit::OnNextModal([&](QWidget&) {
        button = dialog.GoAheadButton()->text();
        text = dialog.Text();
        dialog.GoAheadButton()->click();
    });
    EXPECT_TRUE(session->Engine().CheckPendingSaves(2, 2));
    EXPECT_EQ(button, QStringLiteral("直接关闭"));
    EXPECT_TRUE(text.endsWith(QStringLiteral("选择直接关闭将暂存在本地，再次启动可选择继续同步")));
    const std::string edited = session->EditorText();
    session->controller->Sync().Stop();
    EXPECT_EQ(session->Pending(id), 1);

    // The next start: the same data folder, the platform back. Opening the
    // book offers the pending save, and the local choice brings it up.
    P().AdminPost("/admin/fault/clear");
    testkit::TempDir keep;
    const std::filesystem::path data = keep.Path() / "data";
    std::filesystem::copy(session->data, data, std::filesystem::copy_options::recursive);
    session.reset();
    session = std::make_unique<SyncSession>(P(), data);
    ASSERT_TRUE(session->Start());
    ASSERT_TRUE(session->LogIn(P().DemoAccount(), P().DemoPassword()));
    ASSERT_EQ(session->Pending(id), 1);
    bool offered = false;
    ChooseWhenAsked(*session->controller, id);
    library::CBookListRollBackDlg& choice = session->controller->VersionChoice();
    WhenShown(choice, [&] {
        offered = true;
        choice.LocalButton()->click();
        choice.OkButton()->click();
    });
    ASSERT_TRUE(session->Session().OpenBook(0));
    EXPECT_TRUE(offered);
    EXPECT_EQ(session->ServerText(id), edited);
    EXPECT_EQ(session->Engine().Book()->GetItemCount(), 2);
    session.reset(); // before its data folder goes
}

TEST_F(SyncEndToEnd, SessionEndedByThePlatformLogsOutAndClosesTheBookWithoutLosingSaves) {
    const std::int64_t id = CreateBook(QStringLiteral("下线"));
    ASSERT_GE(id, 0);
    ASSERT_TRUE(Drained(id));
    const std::string account = session->Account();
    session->sink.Take();

    P().AdminPost("/admin/fault", {{"service", "main"}, {"result_code", "100"}});
    AddTextAtEnd();
    const std::string edited = session->EditorText();
    ASSERT_TRUE(testkit::WaitFor([&] { return session->Engine().Book() == nullptr; }, 10000));
    EXPECT_FALSE(session->app.IsLoggedIn());
    const auto shown = session->sink.Take();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front().text, "请求超时，请重新登录");

    // The save the platform never took is still there, readable.
    const auto pending = session->store.ListFiles(account, id, "*.pbf", true);
    ASSERT_EQ(pending.size(), 1u);
    core::Buffer bytes;
    ASSERT_TRUE(book::ReadWholeFile(
        session->store.BookFolderPath(account, id) / pending.front().fileName, bytes));
    ASSERT_TRUE(book::DecryptLocalData(bytes));
    EXPECT_EQ(std::string(book::PlainText(bytes)), edited);
}

} // namespace

TEST_F(SyncEndToEnd, PublishedBookOpensWithItsPublishedCopy) {
    const std::int64_t published = CreateBook(QStringLiteral("已上线"));
    ASSERT_GE(published, 0);
    AddTextAtEnd();
    ASSERT_TRUE(Drained(published));
    const std::string publishedText = session->ServerText(published);
    const int publishedItems = session->Engine().Book()->GetItemCount();

    // Through review to the readers.
    ASSERT_TRUE(session->cloud.RefreshBookList());
    const auto entry = session->cloud.FindBook(published);
    ASSERT_TRUE(entry.has_value());
    ASSERT_TRUE(session->app.SetMyBookAuthorPenName(published, "上线者"));
    ASSERT_TRUE(session->app.RequestMyBookReviewCommit(published, entry->version, 0, {"第一章"}));
    const std::string bookParam = std::to_string(published);
    ASSERT_EQ(P().AdminPost("/admin/review/pass", {{"book", bookParam}}).status, 200);
    ASSERT_EQ(P().AdminPost("/admin/publish", {{"book", bookParam}}).status, 200);

    // The author's copy moves on after publishing; readers keep the old one.
    session->Session().CloseBook();
    auto later = book::BookFromXml(publishedText);
    ASSERT_NE(later, nullptr);
    later->CreateItem("发布之后", 0, -1, 0);
    ASSERT_TRUE(session->cloud.SaveBook(published, book::BookToXml(later.get()), 10000));

    const std::int64_t unpublished = CreateBook(QStringLiteral("未上线"));
    ASSERT_GE(unpublished, 0);
    ASSERT_TRUE(Drained(unpublished));
    session->Session().CloseBook();

    ChooseWhenAsked(*session->controller, published);
    ASSERT_TRUE(session->Session().OpenBook(0));
    ASSERT_NE(session->Engine().Book(), nullptr);
    EXPECT_EQ(session->Engine().Book()->GetItemCount(), publishedItems + 1);
    ASSERT_NE(session->Engine().OnlineCopy(), nullptr);
    EXPECT_EQ(book::BookToXml(session->Engine().OnlineCopy()), publishedText);
    session->Session().CloseBook();
    EXPECT_EQ(session->Engine().OnlineCopy(), nullptr);

    ChooseWhenAsked(*session->controller, unpublished);
    ASSERT_TRUE(session->Session().OpenBook(0));
    ASSERT_NE(session->Engine().Book(), nullptr);
    EXPECT_EQ(session->Engine().Book()->GetId(), unpublished);
    EXPECT_EQ(session->Engine().OnlineCopy(), nullptr);
    session->Session().CloseBook();

    // A published copy that cannot be had leaves the book without one, and
    // the author is not bothered with it.
    session->ui.ClearTranscript();
    ASSERT_EQ(P().AdminPost("/admin/fault", {{"service", "web"}, {"result_code", "500"}}).status,
              200);
    ChooseWhenAsked(*session->controller, published);
    ASSERT_TRUE(session->Session().OpenBook(0));
    ASSERT_NE(session->Engine().Book(), nullptr);
    EXPECT_EQ(session->Engine().Book()->GetId(), published);
    EXPECT_EQ(session->Engine().OnlineCopy(), nullptr);
    EXPECT_EQ(session->ui.Transcript(), std::vector<std::string>{});
}

TEST_F(SyncEndToEnd, DeletingAListedBookAsksWithNoAsTheDefault) {
    const std::int64_t id = CreateBook(QStringLiteral("旧稿"));
    ASSERT_GE(id, 0);
    ASSERT_TRUE(Drained(id));
    session->Session().CloseBook();
    ASSERT_TRUE(session->cloud.RefreshBookList());
    const auto entry = session->cloud.FindBook(id);
    ASSERT_TRUE(entry.has_value());
    const std::string question = "ask: 是否要删除书籍《旧稿》,删除之后，将不可恢复! -> ";

    session->ui.ClearTranscript();
    EXPECT_FALSE(library::DeleteListedBook(*entry, -1, session->cloud, session->ui));
    EXPECT_EQ(session->ui.Transcript(),
              std::vector<std::string>{question + "no (default no) (no answer queued)"});
    ASSERT_TRUE(session->cloud.RefreshBookList());
    EXPECT_TRUE(session->cloud.FindBook(id).has_value());

    session->ui.ClearTranscript();
    session->ui.QueueAnswer(ui::Answer::Yes);
    EXPECT_TRUE(library::DeleteListedBook(*entry, -1, session->cloud, session->ui));
    EXPECT_EQ(session->ui.Transcript(), std::vector<std::string>{question + "yes (default no)"});
    ASSERT_TRUE(session->cloud.RefreshBookList());
    EXPECT_FALSE(session->cloud.FindBook(id).has_value());
}
