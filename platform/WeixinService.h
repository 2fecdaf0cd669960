#pragma once

#include "platform/AccountService.h"
#include "platform/PlatformStorage.h"

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// A stand-in for WeChat's side of the web login: the page where a person
// "scans" (confirms) hands out a one-time code, the OAuth exchange turns it
// into an access token with open id and union id, and the PC login maps that
// identity to a Yarnly account, made on first use or bound to a phone
// account.
//
// Who confirms is the browser, not a name: the login page gives a browser a
// random cookie that stands for one WeChat user of its own (kept for 30
// days, so the same browser is the same user again) and a one-time page
// value; confirming needs both. The nickname typed on the page is only the
// user's display name: knowing a nickname logs nobody in.
class WeixinService {
public:
    static constexpr int kCodeLifetimeSeconds = 300;
    static constexpr int kTokenLifetimeSeconds = 7200;
    static constexpr int kPageLifetimeSeconds = 600;
    static constexpr std::int64_t kCookieLifetimeSeconds = 30LL * 24 * 3600;

    struct Page {
        std::string cookie; // the browser's WeChat identity
        std::string value;  // the one-time page value the confirmation must carry
    };

    struct Exchange {
        std::string accessToken;
        std::string openId;
        std::string unionId;
    };
    struct LoginRequest {
        std::string openId;
        std::string unionId;
        std::string accessToken;
        std::string nickname;
        std::string cellphone;
        int skip = 0;
        std::string verifyCode;
    };
    struct LoginReply {
        bool ok = false;
        std::string error; // an ERR_LOGIN_... name when not ok
        std::string account;
        std::string token;
        std::string nickname;
        std::string cover;
        int gender = 0;
    };

    WeixinService(PlatformStorage& storage, AccountService& accounts)
        : m_storage(storage), m_accounts(accounts) {}

    // Opens the login page for a browser that sent `cookie` (empty when it
    // had none): the same identity when the cookie is live, a new random one
    // otherwise, and a new page value either way. None on failure.
    std::optional<Page> OpenPage(const std::string& cookie);
    // The one-time code for confirming on a page opened with OpenPage: the
    // cookie and its latest page value, which is used up. The WeChat user is
    // the cookie's; `nickname` becomes its display name. Empty on failure.
    std::string IssueCode(const std::string& cookie, const std::string& pageValue,
                          const std::string& nickname);
    std::optional<Exchange> ExchangeCode(const std::string& code);
    LoginReply Login(const LoginRequest& request);

private:
    PlatformStorage& m_storage;
    AccountService& m_accounts;
};

} // namespace platform
