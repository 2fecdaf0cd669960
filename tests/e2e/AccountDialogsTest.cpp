// Registration, password reset, the WeChat login through the platform's
// stand-in page and the announcement window, with the whole program against
// a real yarnly-local on the offscreen platform. The browser windows use Qt
// WebEngine: when it cannot show a page here, these tests fail and say so.

#include "account/ui/CAnnouncementWebDlg.h"
#include "account/ui/CForgetPasswordDlg.h"
#include "account/ui/CLoginDlg.h"
#include "account/ui/CRegisterDlg.h"
#include "account/ui/CWebDlg.h"
#include "account/ui/VerifyCodeButton.h"
#include "services/CAppService.h"
#include "services/ServerRegistry.h"
#include "tests/common/GuiTestUtil.h"
#include "tests/e2e/ProgramFixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <atomic>
#include <memory>
#include <random>
#include <rapidjson/document.h>

#include <gtest/gtest.h>

using account::CLoginDlg;

namespace {

using e2e::kWaitMs;
// Loading a page in a fresh browser process takes its time on a busy machine.
constexpr int kPageWaitMs = 60000;

class AccountDialogsTest : public e2e::ProgramSuite<AccountDialogsTest> {
protected:
    void TearDown() override {
        fixture->StopProgram();
        fixture->Platform().AdminPost("/admin/fault/clear");
        fixture->Platform().AdminPost("/admin/announcement/clear");
    }

    shell::CMainFrame& Frame() { return fixture->Program().Frame(); }
    services::CAppService& Services() { return fixture->Program().Services(); }

    // A phone number nobody has registered yet.
    static std::string NewPhone() {
        static std::mt19937 dice(std::random_device{}());
        return "139" + std::to_string(10000000 + dice() % 89999999);
    }

    // The code the platform sent to "+86" + phone (read on the editors'
    // side, as no text message leaves the machine); 0 when there is none.
    static std::uint32_t SentCode(const std::string& phone, int purpose) {
        const auto reply = fixture->Platform().AdminGet(
            "/admin/verifycode", {{"phone", "+86" + phone}, {"purpose", std::to_string(purpose)}});
        rapidjson::Document json;
        json.Parse(reply.body.c_str());
        if (reply.status != 200 || !json.IsObject() || !json.HasMember("code")) {
            return 0;
        }
        return static_cast<std::uint32_t>(json["code"].GetInt64());
    }

    // Waits until the browser's page has loaded a document with a form.
    static bool WaitForForm(QWebEngineView& view) {
        // One question at a time; answers may come after the wait, so they
        // write into shared state.
        struct Probe {
            int forms = -1;
            bool asking = false;
        };
        auto probe = std::make_shared<Probe>();
        return testkit::WaitFor(
            [&] {
                if (!probe->asking) {
                    probe->asking = true;
                    view.page()->runJavaScript(QStringLiteral("document.forms.length"),
                                               [probe](const QVariant& v) {
                                                   probe->forms = v.toInt();
                                                   probe->asking = false;
                                               });
                }
                return probe->forms > 0;
            },
            kPageWaitMs);
    }
};

TEST_F(AccountDialogsTest, NewAuthorGetsACodeRegistersAndIsLoggedIn) {
    const std::string phone = NewPhone();
    e2e::ModalWatcher watcher;
    watcher.OnLoginDialog(
        [](CLoginDlg& dialog) { emit dialog.RegisterLink()->linkActivated("#"); });
    bool registered = false;
    watcher.OnDialog([&](QDialog& modal) {
        auto* dialog = qobject_cast<account::CRegisterDlg*>(&modal);
        ASSERT_NE(dialog, nullptr);
        testkit::Screenshot(*dialog, QStringLiteral("register-dialog"));
        // Ten digits send nothing.
        dialog->PhoneEdit()->setText(QString::fromStdString(phone.substr(0, 10)));
        dialog->CodeButton()->click();
        EXPECT_TRUE(dialog->CodeButton()->isEnabled());
        dialog->PhoneEdit()->setText(QString::fromStdString(phone));
        dialog->CodeButton()->click();
        // The server forbids a new code for a while: the button counts down.
        EXPECT_FALSE(dialog->CodeButton()->isEnabled());
        EXPECT_GT(dialog->CodeButton()->SecondsLeft(), 50);
        ASSERT_TRUE(testkit::WaitFor(
            [&] { return dialog->CodeButton()->text().endsWith(QStringLiteral("秒")); }, 3000));
        const std::uint32_t code = SentCode(phone, 0);
        ASSERT_NE(code, 0u);

        dialog->PasswordEdit()->setText(QStringLiteral("secret1"));
        dialog->PasswordAgainEdit()->setText(QStringLiteral("secret1"));
        dialog->NicknameEdit()->setText(QStringLiteral("新作者"));
        // A wrong code is refused by the platform; the dialog stays.
        dialog->CodeEdit()->setText(QString::number(code == 999999 ? 111111 : code + 1));
        dialog->RegisterButton()->click();
        EXPECT_TRUE(dialog->isVisible());
        dialog->CodeEdit()->setText(QString::number(code));
        dialog->RegisterButton()->click();
        registered = !dialog->isVisible();
        if (dialog->isVisible()) {
            dialog->reject();
        }
    });
    fixture->StartProgram(fixture->NewDataFolder());
    ASSERT_TRUE(testkit::WaitFor([&] { return Frame().IsLoggedIn(); }, kWaitMs));
    EXPECT_TRUE(registered);
    EXPECT_EQ(Services().Session().account, "+86" + phone);
    EXPECT_FALSE(watcher.Boxes().empty()) << "the wrong code was not refused";

    // The same code a second time is refused: codes are single-use.
    account::RegistrationInput again;
    again.phone = phone;
    again.verifyCode = std::to_string(SentCode(phone, 0));
    again.password = again.passwordAgain = "secret2";
    EXPECT_FALSE(fixture->Program().Login().RegisterAccount(again));
}

TEST_F(AccountDialogsTest, ResetPasswordThenOnlyTheNewOneLogsIn) {
    const std::string phone = NewPhone();
    ASSERT_EQ(fixture->Platform()
                  .AdminPost("/admin/account", {{"account", "+86" + phone},
                                                {"password", "oldpass1"},
                                                {"nickname", "忘了密码"}})
                  .status,
              200);
    e2e::ModalWatcher watcher;
    watcher.OnLoginDialog([](CLoginDlg& dialog) { emit dialog.ForgetLink()->linkActivated("#"); });
    watcher.OnDialog([&](QDialog& modal) {
        auto* dialog = qobject_cast<account::CForgetPasswordDlg*>(&modal);
        ASSERT_NE(dialog, nullptr);
        dialog->PhoneEdit()->setText(QString::fromStdString(phone));
        dialog->CodeButton()->click();
        const std::uint32_t code = SentCode(phone, 1);
        ASSERT_NE(code, 0u);
        dialog->CodeEdit()->setText(QString::number(code));
        dialog->PasswordEdit()->setText(QStringLiteral("newpass1"));
        dialog->PasswordAgainEdit()->setText(QStringLiteral("newpass1"));
        dialog->ResetButton()->click();
        if (dialog->isVisible()) {
            dialog->reject();
        }
    });
    // Back in the login dialog: the old password fails, the new one works.
    bool oldRefused = false;
    watcher.OnLoginDialog([&](CLoginDlg& dialog) {
        e2e::TypeAndLogIn(dialog, phone, "oldpass1", false, false);
        oldRefused = dialog.isVisible();
        e2e::TypeAndLogIn(dialog, phone, "newpass1", false, false);
    });
    fixture->StartProgram(fixture->NewDataFolder());
    ASSERT_TRUE(testkit::WaitFor([&] { return Frame().IsLoggedIn(); }, kWaitMs));
    const QString caption = QStringLiteral("Yarnly编辑器");
    EXPECT_TRUE(watcher.Saw(QStringLiteral("重置密码成功！！请重新登录！"), &caption));
    EXPECT_TRUE(oldRefused);
    EXPECT_TRUE(watcher.Saw(QStringLiteral("登录失败，ERR:")));
    EXPECT_EQ(Services().Session().account, "+86" + phone);
}

TEST_F(AccountDialogsTest, WeixinStandInPageLogsIn) {
    e2e::ModalWatcher watcher;
    bool pageShown = false;
    watcher.OnLoginDialog([&](CLoginDlg& dialog) {
        dialog.WeixinButton()->click();
        EXPECT_TRUE(dialog.IsWeixinFace());
        EXPECT_TRUE(dialog.WeixinCloseButton()->isVisible());
        pageShown = WaitForForm(*dialog.Browser());
        if (!pageShown) {
            return;
        }
        testkit::Screenshot(dialog, QStringLiteral("login-weixin-face"));
        // The author confirms on the stand-in page: the platform redirects to
        // the callback with a fresh code, which the dialog takes.
        dialog.Browser()->page()->runJavaScript(QStringLiteral("document.forms[0].submit()"));
        testkit::WaitFor([&] { return !dialog.isVisible(); }, kPageWaitMs);
    });
    fixture->StartProgram(fixture->NewDataFolder());
    ASSERT_TRUE(testkit::WaitFor([&] { return Frame().IsLoggedIn(); }, kPageWaitMs + kWaitMs))
        << (pageShown ? "the callback did not log in"
                      : "Qt WebEngine did not show the WeChat page on this machine");
    EXPECT_TRUE(watcher.Boxes().empty());
}

TEST_F(AccountDialogsTest, RefusedWeixinCodeKeepsTheFaceOpenForAnotherTry) {
    e2e::ModalWatcher watcher;
    bool stayed = false;
    watcher.OnLoginDialog([&](CLoginDlg& dialog) {
        dialog.WeixinButton()->click();
        ASSERT_TRUE(WaitForForm(*dialog.Browser()))
            << "Qt WebEngine did not show the WeChat page on this machine";
        const QUrl page = dialog.Browser()->url();
        const QString origin =
            page.adjusted(QUrl::RemovePath | QUrl::RemoveQuery).toString(QUrl::StripTrailingSlash);
        // A code the platform never issued: the exchange is refused.
        dialog.Browser()->setUrl(
            QUrl(origin + QStringLiteral("/bookh5/loginweixinpc?code=nosuchcode&state=yarnly")));
        testkit::WaitFor([] { return false; }, 1500);
        stayed = dialog.isVisible() && dialog.IsWeixinFace() && !Frame().IsLoggedIn();
        // The page is there again and still logs in.
        ASSERT_TRUE(WaitForForm(*dialog.Browser()));
        dialog.Browser()->page()->runJavaScript(QStringLiteral("document.forms[0].submit()"));
        testkit::WaitFor([&] { return !dialog.isVisible(); }, kPageWaitMs);
    });
    fixture->StartProgram(fixture->NewDataFolder());
    ASSERT_TRUE(testkit::WaitFor([&] { return Frame().IsLoggedIn(); }, kPageWaitMs + kWaitMs));
    EXPECT_TRUE(stayed);
}

TEST_F(AccountDialogsTest, PublishedAnnouncementOpensItsPageAtStart) {
    ASSERT_EQ(fixture->Platform()
                  .AdminPost("/admin/announcement", {{"title", "维护通知"}, {"body", "今晚维护"}})
                  .status,
              200);
    e2e::ModalWatcher watcher;
    QString title;
    QString pageTitle;
    watcher.OnDialog([&](QDialog& modal) {
        auto* dialog = qobject_cast<account::CAnnouncementWebDlg*>(&modal);
        ASSERT_NE(dialog, nullptr);
        title = dialog->windowTitle();
        testkit::WaitFor([&] { return dialog->View()->title() == QStringLiteral("维护通知"); },
                         kPageWaitMs);
        pageTitle = dialog->View()->title();
        testkit::Screenshot(*dialog, QStringLiteral("announcement"));
        dialog->reject();
    });
    fixture->StartProgram(fixture->NewDataFolder());
    ASSERT_TRUE(testkit::WaitFor([&] { return !title.isEmpty(); }, kWaitMs));
    EXPECT_EQ(title, QStringLiteral("公告"));
    ASSERT_TRUE(testkit::WaitFor([&] { return !pageTitle.isEmpty(); }, kPageWaitMs));
    EXPECT_EQ(pageTitle, QStringLiteral("维护通知"))
        << "Qt WebEngine did not show the announcement page on this machine";
}

TEST_F(AccountDialogsTest, HelpAndContactOpenInTheOneWebWindow) {
    e2e::ModalWatcher watcher; // closes the login dialog
    fixture->StartProgram(fixture->NewDataFolder());
    ASSERT_TRUE(
        testkit::WaitFor([&] { return fixture->Program().Registry().HasServers(); }, kWaitMs));
    Frame().Execute(Command::Instructions);
    auto* window = Frame().findChild<account::CWebDlg*>();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("使用说明"));
    EXPECT_TRUE(testkit::WaitFor(
        [&] { return window->View()->title() == QStringLiteral("使用说明"); }, kPageWaitMs))
        << "Qt WebEngine did not show the help page on this machine";
    // The contact page replaces it: one window at a time.
    Frame().Execute(Command::ContactUs);
    ASSERT_TRUE(testkit::WaitFor(
        [&] {
            const auto windows = Frame().findChildren<account::CWebDlg*>();
            return windows.size() == 1 &&
                   windows.front()->windowTitle() == QStringLiteral("联系我们");
        },
        kWaitMs));
}

} // namespace
