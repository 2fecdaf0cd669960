// The synchronisation dialog and the create form on the offscreen platform,
// with real pending save files in a temp folder behind the dialog's count.

#include "book/CBook.h"
#include "editor/ScriptedUi.h"
#include "editor/ui/QtGuiThread.h"
#include "library/CLocalBookStore.h"
#include "library/ui/CSaveBookTipDlg.h"
#include "publishing/ui/CBookReviewCommitDlg.h"
#include "tests/common/GuiTestUtil.h"
#include "tests/common/TempDir.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace {

constexpr const char* kDialogAccount = "author@example.com";
constexpr std::int64_t kBook = 4242;

// A store with `count` pending saves of the test book.
class PendingSaves {
public:
    explicit PendingSaves(int count) {
        book::CBook book(kBook, "书", "作者");
        book.CreateItem("开启剧情", 0, -1, 0);
        for (int i = 0; i < count; ++i) {
            EXPECT_TRUE(store.SaveLocal(kDialogAccount, kBook, &book));
        }
    }
    int Count() const {
        return static_cast<int>(store.ListFiles(kDialogAccount, kBook, "*.pbf", false).size());
    }
    // The server confirmed them all.
    void ConfirmAll() {
        store.AddSuffix(store.ListFiles(kDialogAccount, kBook, "*.pbf", false), ".ok");
    }

    testkit::TempDir temp;
    library::CLocalBookStore store{temp.Path() / "data"};
};

library::CSaveBookTipDlg::PendingCounter CounterOf(PendingSaves& saves) {
    return [&saves](std::int64_t bookId) { return bookId == kBook ? saves.Count() : 0; };
}

TEST(SyncDialog, ModesShowTheirButtonsAndTextsAndEndByThemselvesWhenTheQueueDrains) {
    struct Case {
        int mode;
        const char* goAhead;
        bool goAheadShown;
        bool closingNote;
    };
    const Case cases[] = {{0, "下次提醒我", true, false},
                          {1, "下次提醒我", false, false},
                          {2, "直接关闭", true, true}};
    for (const Case& c : cases) {
        PendingSaves saves(4);
        library::CSaveBookTipDlg dialog(CounterOf(saves));
        QString firstText;
        bool goAheadShown = false;
        bool retryEnabled = true;
        QString goAheadText;
        QString retryText;
        testkit::OnNextModal([&](QWidget&) {
            firstText = dialog.Text();
            goAheadShown = !dialog.GoAheadButton()->isHidden();
            goAheadText = dialog.GoAheadButton()->text();
            retryText = dialog.RetryButton()->text();
            retryEnabled = dialog.RetryButton()->isEnabled();
            testkit::Screenshot(dialog, QStringLiteral("sync-dialog-mode-%1").arg(c.mode));
            saves.ConfirmAll();
            dialog.RoundDone(kBook, saves.Count(), std::chrono::steady_clock::now());
        });
        const int result = dialog.Run(c.mode, kBook);
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(result, ui::SyncDialog::kGoAhead);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("正在同步..."));
        EXPECT_TRUE(firstText.startsWith(QStringLiteral("最新的4个改动正在保存到云端(0s)...")))
            << firstText.toStdString();
        EXPECT_EQ(firstText.endsWith(
                      QStringLiteral("\r\n\r\n选择直接关闭将暂存在本地，再次启动可选择继续同步")),
                  c.closingNote);
        EXPECT_EQ(goAheadShown, c.goAheadShown);
        EXPECT_EQ(goAheadText, QString::fromUtf8(c.goAhead));
        EXPECT_EQ(retryText, QStringLiteral("重试"));
        EXPECT_FALSE(retryEnabled);
    }
}

TEST(SyncDialog, GoAheadButtonEscapeAndRetry) {
    PendingSaves saves(4);
    library::CSaveBookTipDlg dialog(CounterOf(saves));

    // "下次提醒我" lets the operation go ahead with saves still pending.
    testkit::OnNextModal([&](QWidget&) { dialog.GoAheadButton()->click(); });
    EXPECT_EQ(dialog.Run(0, kBook), ui::SyncDialog::kGoAhead);
    EXPECT_EQ(saves.Count(), 4);

    // Esc abandons the operation.
    testkit::OnNextModal([&](QWidget& modal) { QTest::keyClick(&modal, Qt::Key_Escape); });
    EXPECT_EQ(dialog.Run(0, kBook), 2);

    // "重试" comes alive after a while and then only changes the text; the
    // dialog still waits for the queue.
    QString retryText;
    bool disabledAfterClick = false;
    testkit::OnNextModal([&](QWidget&) {
        ASSERT_TRUE(testkit::WaitFor([&] { return dialog.RetryButton()->isEnabled(); }, 8000));
        dialog.RetryButton()->click();
        disabledAfterClick = !dialog.RetryButton()->isEnabled();
        ASSERT_TRUE(testkit::WaitFor(
            [&] { return dialog.Text().startsWith(QStringLiteral("网络环境不佳")); }, 3000));
        retryText = dialog.Text();
        saves.ConfirmAll();
        dialog.RoundDone(kBook, saves.Count(), std::chrono::steady_clock::now());
    });
    EXPECT_EQ(dialog.Run(0, kBook), ui::SyncDialog::kGoAhead);
    EXPECT_TRUE(disabledAfterClick);
    EXPECT_TRUE(retryText.startsWith(QStringLiteral("网络环境不佳上传云端失败\r\n正在重新上传(")))
        << retryText.toStdString();
}

// A platform that does not answer is not waited for without end: the dialog
// says why the saves wait, then that they are kept on disk, and closes; the
// operations of mode 1 need the platform and are abandoned, the others go on.
TEST(SyncDialog, AnUnansweringPlatformIsWaitedForOnlySoLong) {
    const struct {
        int mode;
        int result;
    } cases[] = {{0, ui::SyncDialog::kGoAhead},
                 {1, library::CSaveBookTipDlg::kAbandon},
                 {2, ui::SyncDialog::kGoAhead}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        PendingSaves saves(4);
        library::CSaveBookTipDlg dialog(CounterOf(saves),
                                        [](std::int64_t) { return library::SyncState::Waiting; });
        dialog.SetGiveUpAfter(std::chrono::milliseconds(1500));
        QString waiting;
        QString conflict;
        QString givenUp;
        testkit::OnNextModal([&](QWidget&) {
            waiting = dialog.Text();
            testkit::Screenshot(dialog, QStringLiteral("sync-dialog-waiting-%1").arg(c.mode));
            dialog.RoundDone(kBook, 4, std::chrono::steady_clock::now(),
                             library::SyncState::Conflict);
            conflict = dialog.Text();
            // Still no answer: the wait since the first unanswered round counts.
            dialog.RoundDone(kBook, 4, std::chrono::steady_clock::now(),
                             library::SyncState::Waiting);
            testkit::WaitFor(
                [&] { return dialog.Text().startsWith(QStringLiteral("服务器暂时没有响应")); },
                8000);
            givenUp = dialog.Text();
            testkit::Screenshot(dialog, QStringLiteral("sync-dialog-kept-%1").arg(c.mode));
        });
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(dialog.Run(c.mode, kBook), c.result);
        EXPECT_TRUE(waiting.startsWith(
            QStringLiteral("无法连接服务器，最新的4个改动已保存在本地\r\n服务器恢复后将自动上传(")))
            << waiting.toStdString();
        EXPECT_TRUE(conflict.startsWith(QStringLiteral("云端版本已在其他地方修改")))
            << conflict.toStdString();
        EXPECT_TRUE(givenUp.startsWith(QStringLiteral(
            "服务器暂时没有响应，最新的4个改动已保存在本地，服务器恢复后将自动上传")))
            << givenUp.toStdString();
        EXPECT_GE(clock.elapsed(), 1500 + library::CSaveBookTipDlg::kClosingDelay.count() - 100);
        EXPECT_EQ(saves.Count(), 4) << "nothing is given up";
    }
}

// A platform that answers again before the give-up time: the wait goes on as
// saving, and ends when the queue drains.
TEST(SyncDialog, APlatformThatAnswersAgainIsWaitedFor) {
    PendingSaves saves(4);
    library::CSaveBookTipDlg dialog(CounterOf(saves),
                                    [](std::int64_t) { return library::SyncState::Waiting; });
    dialog.SetGiveUpAfter(std::chrono::milliseconds(1500));
    QString saving;
    testkit::OnNextModal([&](QWidget&) {
        dialog.RoundDone(kBook, 2, std::chrono::steady_clock::now(), library::SyncState::Saving);
        saving = dialog.Text();
        testkit::WaitFor([] { return false; }, 2500);
        saves.ConfirmAll();
        dialog.RoundDone(kBook, saves.Count(), std::chrono::steady_clock::now());
    });
    EXPECT_EQ(dialog.Run(1, kBook), ui::SyncDialog::kGoAhead);
    EXPECT_TRUE(saving.startsWith(QStringLiteral("最新的2个改动正在保存到云端(")))
        << saving.toStdString();
}

// Saves that nothing will send any more (the book closed while the dialog
// waited, or the session ended) end the wait within a second or two, even
// though no round says so; the count is asked again each second.
TEST(SyncDialog, AQueueNobodySendsEndsTheWait) {
    PendingSaves saves(4);
    bool sending = true;
    library::CSaveBookTipDlg dialog(
        [&](std::int64_t bookId) { return sending && bookId == kBook ? saves.Count() : 0; });
    testkit::OnNextModal([&](QWidget&) { sending = false; });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(dialog.Run(0, kBook), ui::SyncDialog::kGoAhead);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(saves.Count(), 4) << "the saves stay for the next session";
}

// The dialog follows the upload rounds that the sync thread posts to the
// window thread: the count shown is the last round's, a stale round or one of
// another book changes nothing, and the round that leaves nothing ends the
// wait.
TEST(SyncDialog, FollowsTheRoundsPostedFromTheUploadThread) {
    PendingSaves saves(4);
    library::CSaveBookTipDlg dialog(CounterOf(saves));
    QObject context;
    editor::QtGuiThread window(&context);
    auto postRound = [&window, &dialog](std::int64_t bookId, int pending) {
        std::thread worker([&window, &dialog, bookId, pending] {
            const auto counted = std::chrono::steady_clock::now();
            window.Post([&dialog, bookId, pending, counted] {
                dialog.RoundDone(bookId, pending, counted);
            });
        });
        worker.join();
    };
    QStringList seen;
    testkit::OnNextModal([&](QWidget&) {
        seen << dialog.Text();
        postRound(kBook, 2);
        ASSERT_TRUE(testkit::WaitFor(
            [&] { return dialog.Text().startsWith(QStringLiteral("最新的2个")); }, 3000));
        seen << dialog.Text();
        postRound(kBook + 1, 0);
        QApplication::processEvents();
        seen << dialog.Text();
        postRound(kBook, 0);
    });
    // A round that ended before the dialog opened is still queued as it
    // opens: its count is older than the dialog's own and must not end it.
    postRound(kBook, 0);
    EXPECT_EQ(dialog.Run(0, kBook), ui::SyncDialog::kGoAhead);
    ASSERT_EQ(seen.size(), 3);
    EXPECT_TRUE(seen[0].startsWith(QStringLiteral("最新的4个改动正在保存到云端(")))
        << seen[0].toStdString();
    EXPECT_TRUE(seen[1].startsWith(QStringLiteral("最新的2个改动正在保存到云端(")))
        << seen[1].toStdString();
    EXPECT_TRUE(seen[2].startsWith(QStringLiteral("最新的2个改动")))
        << "another book's round changes nothing";

    // Nothing pending as the dialog would open: no round would ever end the
    // wait, so there is none.
    saves.ConfirmAll();
    QTimer::singleShot(2000, &dialog, [&dialog] { dialog.reject(); }); // a stuck wait fails below
    EXPECT_EQ(dialog.Run(0, kBook), ui::SyncDialog::kGoAhead);
}

TEST(CreateForm, NameAndDescriptionLimits) {
    struct Case {
        int nameLength;
        int descriptionLength;
        const char* message; // empty: accepted
    };
    const Case cases[] = {
        {0, 20, "名称不允许为空！"},
        {14, 16, ""},
        {15, 16, "作品名称超长\\r\\n超长1个字符"},
        {20, 16, "作品名称超长\\r\\n超长6个字符"},
        {5, 15, "请提交15~500个字符的作品简介"},
        {5, 500, ""},
        {5, 501, "作品简介超长\\r\\n超长1个字符"},
    };
    for (const Case& c : cases) {
        editor::ScriptedUi ui;
        publishing::CBookReviewCommitDlg dialog(ui, ui);
        dialog.Prepare({});
        dialog.NameEdit()->setText(QString(c.nameLength, QChar(0x4E66)));
        dialog.DescriptionEdit()->setPlainText(QString(c.descriptionLength, QChar(0x5B57)));
        library::NewBookProperties properties;
        const bool accepted = dialog.Accept(properties);
        SCOPED_TRACE(std::to_string(c.nameLength) + "/" + std::to_string(c.descriptionLength));
        EXPECT_EQ(accepted, std::string(c.message).empty());
        if (accepted) {
            EXPECT_TRUE(ui.Transcript().empty());
            EXPECT_EQ(properties.name.size(), static_cast<std::size_t>(c.nameLength) * 3);
        } else {
            ASSERT_EQ(ui.Transcript().size(), 1u);
            EXPECT_EQ(ui.Transcript()[0], std::string("message: ") + c.message);
        }
    }
}

TEST(CreateForm, TakesTypeGenreStyleAndRemembersWhatWasEntered) {
    editor::ScriptedUi ui;
    publishing::CBookReviewCommitDlg dialog(ui, ui);
    dialog.SetCatalogues({{"10", "都市"}, {"11", "悬疑"}}, {{"s1", "水墨"}, {"s2", "星空"}});
    library::NewBookProperties entered;
    entered.name = "雾港";
    entered.type = 0;
    entered.label = "11";
    entered.style = "s2";
    entered.description = "一座被雾吞没的港口城市里的十六个故事。";
    entered.penName = "北岸";
    dialog.Prepare(entered);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("创建..."));
    EXPECT_EQ(dialog.CreateButton()->text(), QStringLiteral("创建"));
    EXPECT_EQ(dialog.StyleBox()->itemText(0), QStringLiteral("1.水墨"));
    EXPECT_EQ(dialog.StyleBox()->itemText(1), QStringLiteral("2.星空"));
    EXPECT_EQ(dialog.GenreBox()->currentText(), QStringLiteral("悬疑"));
    EXPECT_EQ(dialog.Counter()->text(), QStringLiteral("已输入19字"));

    library::NewBookProperties taken;
    ASSERT_TRUE(dialog.Accept(taken));
    EXPECT_EQ(taken.name, "雾港");
    EXPECT_EQ(taken.type, 0);
    EXPECT_EQ(taken.label, "11");
    EXPECT_EQ(taken.style, "s2");
    EXPECT_EQ(taken.penName, "北岸");
    EXPECT_EQ(taken.description, entered.description);

    // Cancel records its click.
    testkit::OnNextModal([&](QWidget& modal) { QTest::keyClick(&modal, Qt::Key_Escape); });
    library::NewBookProperties again = entered;
    EXPECT_FALSE(dialog.Ask(again));
    EXPECT_EQ(ui.Clicks(), std::vector<std::string>{"btn_newbook_cancel -1"});
}

} // namespace
