/*
 * Runs the login flow and the server calls behind the account dialogs. Run tries a stored token
 * login first, then loops the login dialog, moving to registration or password reset when the
 * shared LoginDialogState says a link was chosen. The dialogs call back into PasswordLogin,
 * RegisterAccount, ResetPassword, RequestVerifyCode and WeixinLogin. Those add the "+86" prefix,
 * call CAppService and record click events. m_state lives as long as the procedure, so the
 * dialog's flags and account text carry over between runs.
 */
#include "account/LoginProcedure.h"

#include "services/CAppService.h"
#include "support/core/Utf8.h"
#include "support/ui/ClickRecorder.h"

namespace account {

namespace {

// The byte offset after the first `n` code points.
std::size_t OffsetOfCharacter(std::string_view text, std::size_t n) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Continuation bytes have the form 10xxxxxx, and every other byte starts a code point. For
        // "+86" followed by digits, n = 3 returns byte offset 3, just past the prefix.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (seen == n) {
                return i;
            }
            ++seen;
        }
    }
    return text.size();
}

} // namespace

std::string LoginAccountFor(std::string_view typed) {
    std::string account(typed);
    // Any "+86", not only a leading one, suppresses the prefix. "13912345678" becomes
    // "+8613912345678", while "+8613912345678" is sent unchanged.
    if (account.find("+86") == std::string::npos) {
        account.insert(0, "+86");
    }
    return account;
}

std::string ShownAccount(std::string_view saved) {
    // Eleven characters or fewer are shown unchanged. Anything longer loses its first three
    // characters whatever they are, so "+8613912345678" (14 characters) shows as "13912345678".
    if (core::Utf8CharacterCount(saved) <= 11) {
        return std::string(saved);
    }
    return std::string(saved.substr(OffsetOfCharacter(saved, 3)));
}

LoginProcedure::LoginProcedure(services::CAppService& services, ui::ClickRecorder& clicks,
                               Dialogs dialogs, Actions actions)
    : m_services(services), m_clicks(clicks), m_dialogs(std::move(dialogs)),
      m_actions(std::move(actions)) {}

bool LoginProcedure::Run(bool allowAuto) {
    if (m_services.IsLoggedIn()) {
        return true;
    }
    const services::UserStore stored = m_services.StoredUser();
    // The token login needs the auto-login flag plus a non-empty saved account and token. If the
    // token login fails, control falls through to the dialog rather than returning.
    if (allowAuto && stored.GetAutoLogin() && !stored.GetLoginAccount().empty() &&
        !stored.GetToken().empty()) {
        // A refused token has been shown by the reply handler; the dialog
        // follows.
        if (m_services.Login(stored.GetLoginAccount(), stored.GetToken(), true)) {
            if (m_actions.loggedIn) {
                m_actions.loggedIn();
            }
            return true;
        }
    }
    if (m_running || !m_dialogs.login) {
        return false;
    }
    m_running = true;

    // The token login above may have rewritten the store; read it again.
    const services::UserStore current = m_services.StoredUser();
    m_state.accountText = current.GetLoginAccount();
    m_state.remember = current.GetSaveAccount();
    m_state.autoLogin = current.GetAutoLogin();

    bool loggedIn = false;
    for (;;) {
        // This is cleared before each dialog run, so only a link chosen in this run sends the loop
        // to registration. resetRequested is cleared where it is consumed instead.
        m_state.registerRequested = false;
        if (m_dialogs.login(m_state) == 1) {
            if (m_actions.loggedIn) {
                m_actions.loggedIn();
            }
            loggedIn = true;
            break;
        }
        if (m_state.registerRequested && m_dialogs.registration) {
            const int ended = m_dialogs.registration();
            if (ended == 1) {
                if (m_actions.registered) {
                    m_actions.registered();
                }
                loggedIn = true;
                break;
            }
            // 1171 sends the loop back to the login dialog opened on its WeChat face. Any other
            // result that is not 1 ends the procedure without a login.
            if (ended == 1171) {
                m_state.startInWeixinMode = true;
                continue;
            }
            break;
        }
        if (m_state.resetRequested && m_dialogs.passwordReset) {
            m_state.resetRequested = false;
            if (m_dialogs.passwordReset() != 1) {
                break;
            }
            // A successful reset reopens the login dialog with the new password in mind. Closing
            // the reset dialog ends the procedure.
            continue;
        }
        break;
    }
    // These are reset on every exit, so the next Run opens the normal face with no pending link.
    m_state.startInWeixinMode = false;
    m_state.resetRequested = false;
    m_running = false;
    return loggedIn;
}

core::ServiceResult LoginProcedure::PasswordLogin(std::string_view typedAccount,
                                                  const std::string& password, bool rememberChecked,
                                                  bool autoChecked) {
    m_state.autoLogin = autoChecked;
    // Auto login implies remember, so ticking only the auto-login box stores both flags as true.
    m_state.remember = autoChecked || rememberChecked;
    m_state.accountText = std::string(typedAccount);
    core::ServiceResult result = m_services.Login(LoginAccountFor(typedAccount), password, false);
    if (!result) {
        return result;
    }
    // A store that cannot be written keeps the flags for this run only; the
    // login itself stands.
    (void)m_services.SetStoredFlags(m_state.remember, m_state.autoLogin);
    m_clicks.RecordClick("btn_login_login", "-1");
    return result;
}

core::ServiceResult LoginProcedure::RegisterAccount(const RegistrationInput& input) {
    services::Registration registration;
    // Account type, gender and birth date are fixed values. Only phone, password, nickname, verify
    // code and the two flags come from the form.
    registration.accountType = 0;
    registration.account = "+86" + input.phone;
    registration.password = input.password;
    registration.nickname = input.nickname;
    registration.gender = 0;
    registration.birthYear = 1980;
    registration.birthMonth = 1;
    registration.birthDay = 1;
    registration.verifyCode = VerifyCodeNumber(input.verifyCode);
    registration.autoLogin = input.autoLoginChecked;
    registration.saveAccount = input.autoLoginChecked || input.rememberChecked;
    core::ServiceResult result = m_services.Register(registration);
    if (result) {
        m_clicks.RecordClick("btn_register_reg", "-1");
    }
    return result;
}

core::ServiceResult LoginProcedure::ResetPassword(const ResetInput& input) {
    core::ServiceResult result = m_services.ModifyPassword(
        true, "+86" + input.phone, "", input.password, VerifyCodeNumber(input.verifyCode));
    if (result) {
        m_clicks.RecordClick("btn_forget_reset", "-1");
    }
    return result;
}

bool LoginProcedure::RequestVerifyCode(std::string_view phone, std::uint16_t purpose,
                                       int& waitSeconds) {
    waitSeconds = 0;
    if (!IsPhoneComplete(phone)) {
        return false;
    }
    const core::ServiceResult result =
        m_services.RequestVerifyCode("+86" + std::string(phone), purpose, waitSeconds);
    // The click is recorded after the request whatever its outcome. Any purpose other than
    // kCodeForRegistration is recorded as the reset dialog's button.
    m_clicks.RecordClick(
        purpose == kCodeForRegistration ? "btn_register_verifcode" : "btn_forget_verifcode", "-1");
    return static_cast<bool>(result);
}

core::ServiceResult LoginProcedure::WeixinLogin(const std::string& code) {
    core::ServiceResult exchanged = m_services.RequestWeixinAccessToken(code);
    if (!exchanged) {
        return exchanged;
    }
    // Nobody is logged in yet: the platform names the WeChat user itself.
    core::ServiceResult result = m_services.LoginWeixinPC(
        m_services.WeixinOpenId(), m_services.WeixinAccessToken(), m_services.WeixinUnionId(), "",
        kWeixinPlaceholderPhone, code, true, 1);
    if (result) {
        // The visitor state is set only when the platform login succeeded. A failed token exchange
        // or login leaves it as it was.
        m_services.SetVisitorState(3);
    }
    return result;
}

void LoginProcedure::ClearDialogFields() {
    m_state.accountText.clear();
}

} // namespace account
