#pragma once

#include "account/AccountForms.h"
#include "support/core/ServiceResult.h"

#include <functional>
#include <string>
#include <string_view>

namespace services {
class CAppService;
}
namespace ui {
class ClickRecorder;
}

namespace account {

// What the login dialog keeps between its runs (it belongs to the main frame
// for the life of the program, its window only to one run).
struct LoginDialogState {
    std::string accountText; // as typed, or the saved login account
    bool remember = false;   // "记住帐号(&S)"
    bool autoLogin = false;  // "自动登录(&A)"
    bool registerRequested = false;
    bool resetRequested = false;
    bool startInWeixinMode = false;
};

// The account a password login sends: the typed text with "+86" in front,
// unless it already holds "+86" somewhere.
std::string LoginAccountFor(std::string_view typed);
// The account field's text for a saved account: one longer than 11
// characters carries the "+86" prefix, which is dropped; shorter ones are
// shown as they are. Characters, not bytes, are counted.
std::string ShownAccount(std::string_view saved);

// The login procedure every command that needs an account runs: the
// automatic token login, else the login dialog, looping through registration
// and password reset when the dialog asks for them. Runs on the user-interface
// thread and blocks it for each request, as the dialogs do.
class LoginProcedure {
public:
    // The dialogs the procedure runs. `login` returns 1 when a user logged in
    // and 2 when it was closed or a link was chosen (the state says which).
    // `registration` returns 1 (registered and logged in), 1171 (WeChat login
    // chosen instead) or 2; `passwordReset` 1 (reset) or 2. Either may be
    // empty while that dialog does not exist; its link is then never offered.
    struct Dialogs {
        std::function<int(LoginDialogState&)> login;
        std::function<int()> registration;
        std::function<int()> passwordReset;
    };
    // What follows a successful login or registration (the main frame's
    // logged-in actions).
    struct Actions {
        std::function<void()> loggedIn;
        std::function<void()> registered;
    };

    // `services` and `clicks` must outlive the procedure.
    LoginProcedure(services::CAppService& services, ui::ClickRecorder& clicks, Dialogs dialogs,
                   Actions actions);

    // True when a user is logged in at the end. `allowAuto`: a stored
    // automatic login with the saved token may be tried first. A nested call
    // while the procedure runs returns false at once.
    bool Run(bool allowAuto);
    bool Running() const { return m_running; }

    // The dialog's "登录(&L)": the flags from the two check boxes, "+86" in
    // front of the account when it lacks it, the password login; on success
    // the flags go to the user store and the click is recorded. On failure
    // the service's text, which the dialog shows after "登录失败，ERR:".
    core::ServiceResult PasswordLogin(std::string_view typedAccount, const std::string& password,
                                      bool rememberChecked, bool autoChecked);

    // The registration dialog's "注册(&R)" once CheckRegistration passed:
    // the flags from the two check boxes ("自动登录(&A)" turns both on), the
    // registration with "+86" in front of the phone, and on success the
    // click. Failures have been shown by the service.
    core::ServiceResult RegisterAccount(const RegistrationInput& input);
    // The reset dialog's "重置密码" once CheckPasswordReset passed; on
    // success the click. Failures have been shown by the service.
    core::ServiceResult ResetPassword(const ResetInput& input);
    // The verify-code button of either dialog. A phone that is not complete
    // sends nothing, records nothing and returns false. Otherwise the request
    // and its click event, whatever the outcome; true with the seconds the
    // server forbids a new request in `waitSeconds` on success.
    bool RequestVerifyCode(std::string_view phone, std::uint16_t purpose, int& waitSeconds);
    // A WeChat login with the OAuth code from the login page: the token
    // exchange, then the login with the grant; the usage events' visitor
    // state becomes 3. On failure the text to show (empty when shown).
    core::ServiceResult WeixinLogin(const std::string& code);

    LoginDialogState& DialogState() { return m_state; }
    ui::ClickRecorder& Clicks() { return m_clicks; }
    // The logged-out state empties the dialog's account text.
    void ClearDialogFields();

private:
    services::CAppService& m_services;
    ui::ClickRecorder& m_clicks;
    Dialogs m_dialogs;
    Actions m_actions;
    LoginDialogState m_state;
    bool m_running = false;
};

} // namespace account
