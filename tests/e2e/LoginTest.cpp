// Logging in, staying logged in and logging out, with the whole program
// against a real yarnly-local on the offscreen platform.

#include "account/ui/CLoginDlg.h"
#include "editor/ui/CTaleloomView.h"
#include "services/UserStore.h"
#include "tests/common/GuiTestUtil.h"
#include "tests/e2e/ProgramFixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <atomic>
#include <chrono>
#include <rapidjson/document.h>

#include <gtest/gtest.h>

using account::CLoginDlg;
using shell::CMainFrame;

namespace {

// Long enough for the first login (the frame waits up to 2.5 s for the
// server list) and a request or two on a busy machine.
using e2e::kWaitMs;

class LoginTest : public e2e::ProgramSuite<LoginTest> {
protected:
    bool Enabled(Command id) { return Frame().Action(id)->isEnabled(); }
    CMainFrame& Frame() { return fixture->Program().Frame(); }

    // Starts the program over `data` and logs the demo account in through
    // the dialog that the first login opens.
    void StartAndLogIn(const std::filesystem::path& data, bool remember, bool autoLogin,
                       const std::function<void(shell::ProgramOptions&)>& adjust = {},
                       const std::function<void(shell::TaleloomProgram&)>& beforeStart = {}) {
        e2e::ModalWatcher watcher;
        watcher.OnLoginDialog([&](CLoginDlg& dialog) {
            e2e::TypeAndLogIn(dialog, fixture->DemoDigits(), fixture->DemoPassword(), remember,
                              autoLogin);
        });
        fixture->StartProgram(data, adjust, beforeStart);
        ASSERT_TRUE(testkit::WaitFor([&] { return Frame().IsLoggedIn(); }, kWaitMs));
        EXPECT_EQ(watcher.LoginDialogsSeen(), 1);
    }
};

TEST_F(LoginTest, DemoAccountLogsInThroughTheDialogTypedWithOrWithoutPlus86) {
    // The dialog puts "+86" in front of 11 digits and sends an account that
    // holds it unchanged; either way the platform's account logs in.
    for (const bool typedWithPrefix : {false, true}) {
        SCOPED_TRACE(typedWithPrefix ? "typed with +86" : "typed as 11 digits");
        const std::string typed = typedWithPrefix ? fixture->DemoAccount() : fixture->DemoDigits();
        e2e::ModalWatcher watcher;
        bool dialogLooked = false;
        watcher.OnLoginDialog([&](CLoginDlg& dialog) {
            // The links and the WeChat face are offered.
            EXPECT_TRUE(dialog.RegisterLink()->isEnabled());
            EXPECT_TRUE(dialog.ForgetLink()->isEnabled());
            EXPECT_TRUE(dialog.WeixinButton()->isEnabled());
            EXPECT_FALSE(dialog.IsWeixinFace());
            EXPECT_EQ(dialog.RegisterLink()->toolTip(), QStringLiteral("请点击注册账号"));
            EXPECT_EQ(dialog.ForgetLink()->toolTip(), QStringLiteral("请点击找回密码"));
            testkit::Screenshot(dialog, QStringLiteral("login-dialog"));
            dialogLooked = true;
            e2e::TypeAndLogIn(dialog, typed, fixture->DemoPassword(), true, false);
        });
        shell::TaleloomProgram& program = fixture->StartProgram(fixture->NewDataFolder());
        // Logged out at first: only login and registration are offered.
        EXPECT_FALSE(Enabled(Command::Logout));
        ASSERT_TRUE(testkit::WaitFor([&] { return Frame().IsLoggedIn(); }, kWaitMs));
        EXPECT_TRUE(dialogLooked);
        EXPECT_TRUE(watcher.Boxes().empty());

        EXPECT_TRUE(program.Services().IsLoggedIn());
        EXPECT_EQ(program.Services().Session().loginAccount, fixture->DemoAccount());
        EXPECT_EQ(program.View().Engine().Account(), program.Services().Session().account);
        EXPECT_FALSE(Enabled(Command::Login));
        EXPECT_TRUE(Enabled(Command::Logout));
        // The session and the dialog's flags are remembered for the next run.
        services::UserStore stored;
        ASSERT_TRUE(stored.Load(program.DataFolder() / "user.info"));
        EXPECT_EQ(stored.GetLoginAccount(), fixture->DemoAccount());
        EXPECT_FALSE(stored.GetToken().empty());
        EXPECT_TRUE(stored.GetSaveAccount());
        EXPECT_FALSE(stored.GetAutoLogin());
        fixture->StopProgram();
    }
}

TEST_F(LoginTest, WrongPasswordShowsTheErrorAndKeepsTheDialogOpen) {
    e2e::ModalWatcher watcher;
    bool stillOpenAfterFailure = false;
    watcher.OnLoginDialog([&](CLoginDlg& dialog) {
        e2e::TypeAndLogIn(dialog, fixture->DemoDigits(), "not-the-password", true, true);
        // Back from the failed login and its message boxes.
        stillOpenAfterFailure = dialog.isVisible();
        EXPECT_EQ(dialog.AccountEdit()->text(), QString::fromStdString(fixture->DemoDigits()));
        dialog.CloseButton()->click();
    });
    fixture->StartProgram(fixture->NewDataFolder());
    ASSERT_TRUE(testkit::WaitFor([&] { return watcher.LoginDialogsSeen() == 1; }, kWaitMs));
    ASSERT_TRUE(
        testkit::WaitFor([&] { return QApplication::activeModalWidget() == nullptr; }, kWaitMs));
    EXPECT_TRUE(stillOpenAfterFailure);
    const QString noCaption;
    EXPECT_TRUE(watcher.Saw(QStringLiteral("登录失败，ERR:"), &noCaption))
        << (watcher.Boxes().empty() ? "no box" : watcher.Boxes().back().text.toStdString());
    EXPECT_FALSE(Frame().IsLoggedIn());
    EXPECT_FALSE(fixture->Program().Services().IsLoggedIn());
    EXPECT_TRUE(Enabled(Command::Login));
    // Nothing was remembered by the failed attempt.
    EXPECT_TRUE(fixture->Program().Services().StoredUser().GetToken().empty());
}

// What the next start does with what the last one left in user.info.
TEST_F(LoginTest, NextStartLogsInByTokenOnlyWhenAutomaticLoginWasChosen) {
    struct Case {
        const char* name;
        bool remember;
        bool autoLogin;
        bool dropToken; // the token is lost from user.info between the runs
        bool expectDialog;
    };
    const Case cases[] = {
        {"automatic login", true, true, false, false},
        {"remembered account only", true, false, false, true},
        {"automatic login without a token", false, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path data = fixture->NewDataFolder();
        StartAndLogIn(data, c.remember, c.autoLogin);
        fixture->StopProgram();
        if (c.dropToken) {
            services::UserStore stored;
            ASSERT_TRUE(stored.Load(data / "user.info"));
            ASSERT_TRUE(stored.SetToken(""));
        }

        e2e::ModalWatcher watcher;
        QString shownAccount;
        bool rememberShown = false;
        bool autoShown = false;
        watcher.OnLoginDialog([&](CLoginDlg& dialog) {
            shownAccount = dialog.AccountEdit()->text();
            rememberShown = dialog.RememberBox()->isChecked();
            autoShown = dialog.AutoLoginBox()->isChecked();
            dialog.CloseButton()->click();
        });
        fixture->StartProgram(data);
        if (c.expectDialog) {
            ASSERT_TRUE(testkit::WaitFor([&] { return watcher.LoginDialogsSeen() == 1; }, kWaitMs));
            // The saved "+86" account is shown as its 11 digits; automatic
            // login implies remembering the account.
            EXPECT_EQ(shownAccount.toStdString(), fixture->DemoDigits());
            EXPECT_TRUE(rememberShown);
            EXPECT_EQ(autoShown, c.autoLogin);
            ASSERT_TRUE(testkit::WaitFor(
                [&] { return QApplication::activeModalWidget() == nullptr; }, kWaitMs));
            EXPECT_FALSE(Frame().IsLoggedIn());
        } else {
            ASSERT_TRUE(testkit::WaitFor([&] { return Frame().IsLoggedIn(); }, kWaitMs));
            EXPECT_EQ(watcher.LoginDialogsSeen(), 0);
            EXPECT_EQ(fixture->Program().Services().Session().loginAccount, fixture->DemoAccount());
        }
        fixture->StopProgram();
    }
}

TEST_F(LoginTest, LogoutAsksFirstAndOnlyYesLogsOut) {
    StartAndLogIn(fixture->NewDataFolder(), true, true);
    shell::TaleloomProgram& program = fixture->Program();
    e2e::ModalWatcher watcher;

    // The "btn_logout" events the log server holds, with their visitor state.
    auto logoutEvents = [&] {
        EXPECT_TRUE(program.Services().Usage().Flush(std::chrono::seconds(20)));
        const auto reply = fixture->Platform().AdminGet("/admin/analytics", {{"after", "0"}});
        rapidjson::Document document;
        document.Parse(reply.body.c_str());
        std::vector<std::string> visitors;
        if (!document.IsObject() || !document.HasMember("events")) {
            ADD_FAILURE() << reply.body;
            return visitors;
        }
        for (const auto& event : document["events"].GetArray()) {
            rapidjson::Document data;
            data.Parse(event["data"].GetString());
            if (data.IsObject() && data.HasMember("tag") &&
                std::string(data["tag"].GetString()) == "btn_logout") {
                visitors.push_back(data["visitor"].GetString());
            }
        }
        return visitors;
    };
    const std::size_t before = logoutEvents().size();

    watcher.QueueAnswer(QMessageBox::No);
    Frame().Action(Command::Logout)->trigger();
    ASSERT_EQ(watcher.Boxes().size(), 1u);
    EXPECT_EQ(watcher.Boxes()[0].text, QStringLiteral("是否要注销当前用户？"));
    EXPECT_TRUE(Frame().IsLoggedIn());
    EXPECT_TRUE(program.Services().IsLoggedIn());
    EXPECT_EQ(logoutEvents().size(), before) << "a logout the author refused is not counted";

    watcher.QueueAnswer(QMessageBox::Yes);
    Frame().Action(Command::Logout)->trigger();
    EXPECT_EQ(watcher.Boxes().size(), 2u);
    EXPECT_FALSE(Frame().IsLoggedIn());
    EXPECT_FALSE(program.Services().IsLoggedIn());
    const std::vector<std::string> logouts = logoutEvents();
    ASSERT_EQ(logouts.size(), before + 1);
    EXPECT_NE(logouts.back(), "-1") << "recorded before the visitor state becomes -1";
    EXPECT_TRUE(Enabled(Command::Login));
    EXPECT_FALSE(Enabled(Command::Logout));
    // The remembered session is gone, so the next start asks again.
    services::UserStore stored;
    ASSERT_TRUE(stored.Load(program.DataFolder() / "user.info"));
    EXPECT_TRUE(stored.GetToken().empty());
    EXPECT_FALSE(stored.GetAutoLogin());
    EXPECT_TRUE(program.Login().DialogState().accountText.empty());

    // "记住帐号(&S)" was checked: the next login dialog shows the account.
    QString shown;
    bool rememberChecked = false;
    watcher.OnLoginDialog([&](CLoginDlg& dialog) {
        shown = dialog.findChild<QLineEdit*>(QStringLiteral("account"))->text();
        rememberChecked = dialog.findChild<QCheckBox*>(QStringLiteral("remember"))->isChecked();
        dialog.reject();
    });
    Frame().Action(Command::Login)->trigger();
    EXPECT_EQ(shown, QString::fromStdString(fixture->DemoDigits()));
    EXPECT_TRUE(rememberChecked);
}

TEST_F(LoginTest, PlatformEndingTheSessionLogsTheFrameOut) {
    // The platform's "log in again" (code 100) may answer a request of the
    // user-interface thread or of a worker (here the message poller's
    // thread); either way the services log out and the frame follows.
    for (const bool fromPoller : {false, true}) {
        SCOPED_TRACE(fromPoller ? "poller thread" : "user-interface thread");
        std::atomic<int> polls{0};
        std::atomic<bool> endSession{false};
        StartAndLogIn(
            fixture->NewDataFolder(), true, false,
            [](shell::ProgramOptions& options) {
                options.messagePollPeriod = std::chrono::milliseconds(50);
            },
            [&](shell::TaleloomProgram& program) {
                program.GetFeatures().pollMessages = [&, services = &program.Services()] {
                    ++polls;
                    if (endSession) {
                        (void)services->RequestCloudConfig();
                    }
                };
            });
        EXPECT_GE(polls.load(), 1); // the poll right after the login
        e2e::ModalWatcher watcher;
        ASSERT_EQ(fixture->Platform()
                      .AdminPost("/admin/fault", {{"service", "main"}, {"result_code", "100"}})
                      .status,
                  200);
        if (fromPoller) {
            endSession = true;
        } else {
            (void)fixture->Program().Services().RequestCloudConfig();
            EXPECT_FALSE(fixture->Program().Services().IsLoggedIn());
        }
        ASSERT_TRUE(testkit::WaitFor([&] { return !Frame().IsLoggedIn(); }, kWaitMs));
        EXPECT_FALSE(fixture->Program().Services().IsLoggedIn());
        EXPECT_TRUE(Enabled(Command::Login));
        EXPECT_FALSE(Enabled(Command::Logout));
        fixture->StopProgram();
        fixture->Platform().AdminPost("/admin/fault/clear");
    }
}

} // namespace
