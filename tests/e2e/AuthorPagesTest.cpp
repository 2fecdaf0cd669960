// What the author sees of the platform's editors and of their own account,
// with the whole program against a real yarnly-local: the unread badge on
// the toolbar, the message window "我的消息" with its read notices, and the
// account information dialog "个人信息" with its changes on the platform.

#include "account/ui/CLoginDlg.h"
#include "publishing/ui/CBookMessageListDlg.h"
#include "services/CAppService.h"
#include "shell/ToolbarModel.h"
#include "shell/ui/CToolbarDlg.h"
#include "shell/ui/CUserInfoDlg.h"
#include "tests/common/GuiTestUtil.h"
#include "tests/e2e/ProgramFixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <atomic>
#include <rapidjson/document.h>

#include <gtest/gtest.h>

namespace {

using e2e::kWaitMs;

// One message as the admin listing reports it. `title` comes from the JSON held inside the entry's
// "content" string, and `read` keeps the platform's flag, where the tests treat 0 as unread and 1
// as read.
struct ServerMessage {
    std::int64_t id = 0;
    std::string title;
    int read = 0;
};

// Each test reaches the running platform and program through the suite's `fixture`. `polls` is the
// only state a test adds, and it is bumped by the wrapped poller that StartAndLogIn installs.
class AuthorPagesTest : public e2e::ProgramSuite<AuthorPagesTest> {
protected:
    // Starts the program with a quick message poller and logs the demo
    // author in; `polls` counts the poller's rounds.
    shell::TaleloomProgram& StartAndLogIn() {
        // The watcher is set up before the program starts, so the login dialog is filled in
        // whenever it appears during start; the two false flags are passed through as they stand.
        e2e::ModalWatcher watcher;
        watcher.OnLoginDialog([](account::CLoginDlg& dialog) {
            e2e::TypeAndLogIn(dialog, fixture->DemoDigits(), fixture->DemoPassword(), false, false);
        });
        shell::TaleloomProgram& program = fixture->StartProgram(
            fixture->NewDataFolder(),
            [](shell::ProgramOptions& options) {
                // A 100 ms period keeps the badge waits and WaitForPolls well inside kWaitMs.
                options.messagePollPeriod = std::chrono::milliseconds(100);
            },
            [this](shell::TaleloomProgram& started) {
                // This callback runs on the started program, so the poller can be wrapped in
                // place.
                auto& poll = started.GetFeatures().pollMessages;
                // `inner` takes a copy of the original poller. Capturing `poll` by reference would
                // make the wrapper call itself once it overwrites `poll`.
                poll = [this, inner = poll] {
                    inner();
                    // The counter rises only after the inner round has returned, so a counted
                    // round is a finished one.
                    ++polls;
                };
            });
        // This is EXPECT and not ASSERT: gtest's ASSERT macros need a void function, and this one
        // returns a reference.
        EXPECT_TRUE(testkit::WaitFor([&] { return program.Frame().IsLoggedIn(); }, kWaitMs));
        return program;
    }

    // Waits for two more rounds of the poller (the first may have begun
    // before the call).
    void WaitForPolls() {
        // For example, with `seen` at 5, a round already running at the call may end as 6 with
        // stale data. Round 7 is the first that started wholly after the call.
        const int seen = polls.load();
        ASSERT_TRUE(testkit::WaitFor([&] { return polls.load() >= seen + 2; }, kWaitMs));
    }

    // The demo author's messages as the platform holds them, oldest first.
    std::vector<ServerMessage> ServerMessages() {
        // This reads the platform directly through its admin route, not through the program, so it
        // shows what the server really holds.
        const auto reply =
            fixture->Platform().AdminGet("/admin/messages", {{"account", fixture->DemoAccount()}});
        EXPECT_EQ(reply.status, 200) << reply.body;
        rapidjson::Document json;
        json.Parse(reply.body.c_str());
        std::vector<ServerMessage> messages;
        // A reply that is not an object, or has no "messages", gives an empty list. Callers' size
        // checks then fail instead of the loop crashing.
        if (!json.IsObject() || !json.HasMember("messages")) {
            return messages;
        }
        for (const auto& entry : json["messages"].GetArray()) {
            rapidjson::Document content;
            // Each entry's "content" is itself a JSON text, and it is parsed separately to get its
            // "title".
            content.Parse(entry["content"].GetString());
            messages.push_back(
                {entry["id"].GetInt64(), content["title"].GetString(), entry["read"].GetInt()});
        }
        return messages;
    }

    // This gives an empty string when the reply is not an object or the field is missing or not a
    // string. The status is not checked, so a failed request also reads as "".
    std::string ProfileField(const char* name) {
        const auto reply =
            fixture->Platform().AdminGet("/admin/profile", {{"account", fixture->DemoAccount()}});
        rapidjson::Document json;
        json.Parse(reply.body.c_str());
        return json.IsObject() && json.HasMember(name) && json[name].IsString()
                   ? json[name].GetString()
                   : std::string();
    }

    // The result of Find is dereferenced at once, so the toolbar model must hold the messages
    // command.
    static int Badge(shell::TaleloomProgram& program) {
        return program.Frame().Toolbar().Model().Find(shell::ToolbarModel::kMessagesCommand)->badge;
    }

    std::atomic<int> polls{0};
};

// Checks the seeded inbox that the other tests rely on: oldest first, the first entry read and the
// second unread.
TEST_F(AuthorPagesTest, DemoInboxHoldsOneReadAndOneUnreadMessage) {
    const std::vector<ServerMessage> seeded = ServerMessages();
    ASSERT_GE(seeded.size(), 2u);
    EXPECT_EQ(seeded[0].read, 1);
    EXPECT_EQ(seeded[1].read, 0);
}

TEST_F(AuthorPagesTest, NewMessageRaisesTheBadgeAndReadingItTellsTheServer) {
    shell::TaleloomProgram& program = StartAndLogIn();
    // Counts the entries with `read == 0` in a fresh listing from the platform.
    auto unreadOnServer = [&] {
        const auto messages = ServerMessages();
        return static_cast<int>(std::count_if(messages.begin(), messages.end(),
                                              [](const ServerMessage& m) { return m.read == 0; }));
    };
    const int unread = unreadOnServer();
    ASSERT_GE(unread, 1) << "the demo inbox has an unread message";
    // The badge matching the server's unread count shows that at least one poll has finished since
    // login.
    ASSERT_TRUE(testkit::WaitFor([&] { return Badge(program) == unread; }, kWaitMs));

    // An editor writes: the next poll shows it.
    const auto sent = fixture->Platform().AdminPost("/admin/message",
                                                    {{"account", fixture->DemoAccount()},
                                                     {"title", "章节修改建议"},
                                                     {"content", "第三章的分支可以再丰富一些。"}});
    ASSERT_EQ(sent.status, 200) << sent.body;
    // Because the listing is oldest first, the message just posted is the last entry. Its badge of
    // unread + 1 comes from the next poll.
    ASSERT_TRUE(testkit::WaitFor([&] { return Badge(program) == unread + 1; }, kWaitMs));
    const std::int64_t newId = ServerMessages().back().id;

    // The window: the badge goes as it opens; the new message is on top;
    // clicking it shows it and tells the server, once.
    e2e::ModalWatcher watcher;
    int badgeWhileOpen = -1;
    std::vector<std::pair<QString, QString>> rows;
    QString shown;
    QString stateAfterClick;
    int readAfterFirstClick = -1;
    // The handler runs while the window is modal. Everything is recorded into locals and checked
    // only after Execute returns.
    watcher.OnDialog([&](QDialog& dialog) {
        auto& window = static_cast<publishing::CBookMessageListDlg&>(dialog);
        // Read inside the handler, because opening the window is what should drop the badge to 0.
        badgeWhileOpen = Badge(program);
        QTreeWidget* list = window.List();
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            rows.emplace_back(list->topLevelItem(i)->text(0), list->topLevelItem(i)->text(1));
        }
        // Row 0 is the newest message. After this first click the server is queried at once, to
        // see that the read notice went out immediately.
        window.ClickRow(0);
        shown = window.TextBox()->toPlainText();
        stateAfterClick = list->topLevelItem(0)->text(0);
        for (const ServerMessage& message : ServerMessages()) {
            if (message.id == newId) {
                readAfterFirstClick = message.read;
            }
        }
        // A second click on the same, already read row; the checks after the window closes expect
        // no further change.
        window.ClickRow(0);
        dialog.accept();
    });
    program.Frame().Execute(Command::MyMessages);
    EXPECT_EQ(badgeWhileOpen, 0);
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[0], std::make_pair(QStringLiteral("未读"), QStringLiteral("章节修改建议")));
    EXPECT_EQ(shown, QStringLiteral(
                         "标题：\n    章节修改建议\n\n内容：\n    第三章的分支可以再丰富一些。"));
    EXPECT_EQ(stateAfterClick, QStringLiteral("已读"));
    EXPECT_EQ(readAfterFirstClick, 1);
    // With U unread at the start, the post made it U + 1, and reading the new message brings it
    // back to U.
    EXPECT_EQ(unreadOnServer(), unread);
    bool heldRead = false;
    // The services' held copy must show the same message as read, not only the server.
    for (const AuthorMessage& message : program.Services().Messages()) {
        if (message.id == newId) {
            heldRead = message.readFlag == 1;
        }
    }
    EXPECT_TRUE(heldRead) << "the held list follows the read notice";

    // Polls without news leave the badge down.
    WaitForPolls();
    EXPECT_EQ(Badge(program), 0);

    // The same messages asked for again are held once and listed once.
    services::CAppService& services = program.Services();
    const SessionInfo session = services.Session();
    const std::size_t held = services.Messages().size();
    // Asks again for messages the program already holds. The held count must not grow, so repeated
    // entries are not added twice.
    ASSERT_TRUE(services.RequestGetMessages(session.account, services.SessionSignature(),
                                            session.token, 0, 100, false));
    EXPECT_EQ(services.Messages().size(), held);
    std::size_t listed = 0;
    watcher.OnDialog([&](QDialog& dialog) {
        listed = static_cast<publishing::CBookMessageListDlg&>(dialog).Rows().size();
        dialog.reject();
    });
    program.Frame().Execute(Command::MyMessages);
    // `rows` still holds the first opening's rows, so the list must not have gained duplicates.
    EXPECT_EQ(listed, rows.size());
}

// The first opening changes the nickname and signature and confirms; the second checks a confirm
// without changes and the question on an unsaved close.
TEST_F(AuthorPagesTest, AccountInformationChangesStickOnThePlatform) {
    shell::TaleloomProgram& program = StartAndLogIn();
    e2e::ModalWatcher watcher;
    QString nicknameShown;
    bool openAfterOk = false;
    bool openAfterCancel = true;
    watcher.OnDialog([&](QDialog& dialog) {
        auto& info = static_cast<shell::CUserInfoDlg&>(dialog);
        nicknameShown = info.Nickname()->text();
        info.Nickname()->setText(QStringLiteral("雨夜写手"));
        info.Signature()->setPlainText(QStringLiteral("写会分岔的故事"));
        info.OkButton()->click(); // answers "修改成功"
        // After a successful OK the dialog stays open, so Cancel can be pressed next.
        openAfterOk = info.isVisible();
        // Nothing differs any more: closing asks nothing.
        info.CancelButton()->click();
        openAfterCancel = info.isVisible();
    });
    program.Frame().Execute(Command::AccountInfo);
    EXPECT_EQ(nicknameShown, QStringLiteral("演示作者"));
    EXPECT_TRUE(openAfterOk);
    EXPECT_FALSE(openAfterCancel);
    // Exactly one box means the success box only; the later Cancel asked nothing.
    ASSERT_EQ(watcher.Boxes().size(), 1u);
    EXPECT_EQ(watcher.Boxes()[0].text, QStringLiteral("修改成功"));
    EXPECT_EQ(watcher.Boxes()[0].title, QStringLiteral("Yarnly编辑器"));
    EXPECT_EQ(ProfileField("nickname"), "雨夜写手");
    EXPECT_EQ(ProfileField("state"), "写会分岔的故事");
    // Besides the platform, the program's own user record takes the new nickname.
    EXPECT_EQ(program.Services().User()->nickname, "雨夜写手");

    // Confirming without changes sends nothing and still says so; an
    // unsent change asks on closing, and "是" sends it.
    watcher.QueueAnswer(QMessageBox::Ok);
    watcher.QueueAnswer(QMessageBox::Yes);
    QString signatureShown;
    watcher.OnDialog([&](QDialog& dialog) {
        auto& info = static_cast<shell::CUserInfoDlg&>(dialog);
        signatureShown = info.Signature()->toPlainText();
        info.OkButton()->click();
        info.Nickname()->setText(QStringLiteral("晴天写手"));
        // reject() with a nickname that is not yet sent should raise the save question, and the
        // queued Yes sends it.
        info.reject();
    });
    program.Frame().Execute(Command::AccountInfo);
    EXPECT_EQ(signatureShown, QStringLiteral("写会分岔的故事"));
    // Boxes() builds up over the watcher's life. Index 0 is from the first opening, 1 is the
    // success of the unchanged confirm, and 2 is the question.
    ASSERT_EQ(watcher.Boxes().size(), 3u);
    EXPECT_EQ(watcher.Boxes()[1].text, QStringLiteral("修改成功"));
    EXPECT_EQ(watcher.Boxes()[2].text,
              QStringLiteral("当前用户编辑，有数据改动没有保存，是否需要保存后再退出？"));
    EXPECT_EQ(ProfileField("nickname"), "晴天写手");
}

// Once every profile change is refused, the test checks the typing limits and the two ways a
// refusal is reported.
TEST_F(AuthorPagesTest, AccountInformationLimitsAndFailures) {
    shell::TaleloomProgram& program = StartAndLogIn();
    e2e::ModalWatcher watcher;
    // The platform refuses every profile change from now on.
    ASSERT_EQ(
        fixture->Platform()
            .AdminPost("/admin/fault",
                       {{"service", "main"}, {"result_code", "14019"}, {"message_id", "0x2110"}})
            .status,
        200);
    const std::string nicknameBefore = ProfileField("nickname");
    // These are the field lengths after typing 25 characters and setting 50, each compared with
    // the dialog's own limit constant.
    int nicknameLength = 0;
    int signatureLength = 0;
    bool openAfterNicknameFailed = false;
    bool openAfterSignatureFailed = true;
    watcher.OnDialog([&](QDialog& dialog) {
        auto& info = static_cast<shell::CUserInfoDlg&>(dialog);
        info.Nickname()->clear();
        QTest::keyClicks(info.Nickname(), QStringLiteral("abcdefghijklmnopqrstuvwxy"));
        nicknameLength = static_cast<int>(info.Nickname()->text().size());
        // setPlainText goes around typing, so the signature box must cut the text itself to stay
        // within kSignatureLimit.
        info.Signature()->setPlainText(QString(50, QChar(u'签')));
        signatureLength = static_cast<int>(info.Signature()->toPlainText().size());

        // A refused nickname: the service says why, the window stays.
        info.OkButton()->click();
        openAfterNicknameFailed = info.isVisible();
        // A refused signature alone: "修改失败，请重试", and the window goes.
        info.Nickname()->setText(QString::fromStdString(nicknameBefore));
        info.OkButton()->click();
        openAfterSignatureFailed = info.isVisible();
    });
    program.Frame().Execute(Command::AccountInfo);
    EXPECT_EQ(nicknameLength, shell::CUserInfoDlg::kNicknameLimit);
    EXPECT_EQ(signatureLength, shell::CUserInfoDlg::kSignatureLimit);
    EXPECT_TRUE(openAfterNicknameFailed);
    EXPECT_FALSE(openAfterSignatureFailed);
    // There are three boxes across the two clicks. The first two are not the success text, and the
    // last is the plain failure text.
    ASSERT_EQ(watcher.Boxes().size(), 3u);
    EXPECT_NE(watcher.Boxes()[0].text, QStringLiteral("修改成功"));
    EXPECT_NE(watcher.Boxes()[1].text, QStringLiteral("修改成功"));
    EXPECT_EQ(watcher.Boxes()[2].text, QStringLiteral("修改失败，请重试"));
    EXPECT_EQ(ProfileField("nickname"), nicknameBefore);
}

// The platform may hold a longer profile than this window lets one type, and
// a signature with "\r\n" breaks: both are shown whole, and confirming
// without a change neither shortens nor sends them.
TEST_F(AuthorPagesTest, ALongerProfileIsShownWholeAndNotSentBack) {
    // These values are written straight to the platform before login, so the dialog opens with
    // them already in place.
    const std::string nickname(30, 'n');
    const std::string state = "line one\r\n" + std::string(40, 'x');
    ASSERT_EQ(fixture->Platform()
                  .AdminPost("/admin/profile", {{"account", fixture->DemoAccount()},
                                                {"nickname", nickname},
                                                {"state", state}})
                  .status,
              200);
    shell::TaleloomProgram& program = StartAndLogIn();
    e2e::ModalWatcher watcher;
    // Only one answer is queued, for the success box; a closing question would have no answer
    // ready.
    watcher.QueueAnswer(QMessageBox::Ok);
    QString nicknameShown;
    QString signatureShown;
    bool openAfterCancel = true;
    watcher.OnDialog([&](QDialog& dialog) {
        auto& info = static_cast<shell::CUserInfoDlg&>(dialog);
        nicknameShown = info.Nickname()->text();
        signatureShown = info.Signature()->toPlainText();
        // OK with nothing changed still reports success. Cancel then closes without a question.
        info.OkButton()->click();
        info.CancelButton()->click();
        openAfterCancel = info.isVisible();
    });
    program.Frame().Execute(Command::AccountInfo);
    EXPECT_EQ(nicknameShown.toStdString(), nickname);
    // The field shows "\r\n" as "\n", yet 321 expects the platform to keep "\r\n". This confirms
    // the shown text was never sent back.
    EXPECT_EQ(signatureShown.toStdString(), "line one\n" + std::string(40, 'x'));
    EXPECT_FALSE(openAfterCancel);
    ASSERT_EQ(watcher.Boxes().size(), 1u) << "no question on closing: nothing changed";
    EXPECT_EQ(watcher.Boxes()[0].text, QStringLiteral("修改成功"));
    EXPECT_EQ(ProfileField("nickname"), nickname);
    EXPECT_EQ(ProfileField("state"), state);
}

} // namespace
