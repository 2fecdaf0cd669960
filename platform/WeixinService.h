#pragma once

#include "platform/AccountService.h"
#include "platform/PlatformStorage.h"

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// A stand-in for WeChat's side of the web login: the page where a person
// "scans" (confirms as a named WeChat user) hands out a one-time code, the
// OAuth exchange turns it into an access token with open id and union id, and
// the PC login maps that identity to a Yarnly account, made on first use or
// bound to a phone account.
class WeixinService {
public:
    static constexpr int kCodeLifetimeSeconds = 300;
    static constexpr int kTokenLifetimeSeconds = 7200;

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

    // The one-time code for a person confirming as the WeChat user of that
    // name (the same name is the same WeChat user). Empty on failure.
    std::string IssueCode(const std::string& nickname);
    std::optional<Exchange> ExchangeCode(const std::string& code);
    LoginReply Login(const LoginRequest& request);

private:
    PlatformStorage& m_storage;
    AccountService& m_accounts;
};

} // namespace platform
