#pragma once

#include "services/ProgramIdentity.h"
#include "services/ServiceState.h"
#include "services/UserStore.h"
#include "support/core/ServiceResult.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace core {
class ZipFileReader;
}

namespace services {

class DeviceIdentity;
class ServerCaller;

// What a registration sends (the registration dialog passes 1980-1-1).
struct Registration {
    int accountType = 0;
    std::string account;
    std::string password;
    std::string nickname;
    std::string cover;
    int gender = 0;
    std::string state;
    int birthYear = 1980;
    int birthMonth = 1;
    int birthDay = 1;
    std::uint32_t verifyCode = 0;
    bool autoLogin = false;
    bool saveAccount = true;
};

// What the WeChat code exchange grants; members the answer lacks stay as
// they were.
struct WeixinGrant {
    std::string accessToken;
    std::string openId;
    std::string unionId;
};

// The WeChat answers, read without the transfer (tests and fuzzing use them
// directly).
//   ReadWeixinGrant: the code exchange's bare JSON object; an integer
//     "errcode" fails with an empty text.
//   ReadWeixinLogin: the PC login's answer; a refusal fails with the
//     server's error name.
core::ServiceResult ReadWeixinGrant(std::string_view body, WeixinGrant& grant);
core::ServiceResult ReadWeixinLogin(std::string_view body, UserProfile& user, std::string& token);

// The account operations: password and token login against the login
// server, logout, registration, password change and reset, verify codes, the
// WeChat login over the web server, profile changes on the main server, and
// the session remembered in "user.info" for the next run.
//
// Results are (success, text): on failure the text to show, or an empty text
// when the failure was already shown or is silent. Texts marked "shown" go
// to the message sink with the error icon as well.
class AccountRequests {
public:
    // Everything given must outlive this object; `storeFile` is "user.info".
    AccountRequests(ServerCaller& caller, ServiceState& state, const DeviceIdentity& device,
                    core::ZipFileReader& resources, const ProgramIdentity& program,
                    std::filesystem::path storeFile);

    // Reads "user.info"; a missing or unreadable file leaves nobody
    // remembered (the failure says why).
    core::ServiceResult LoadStore();
    // A copy of the user store (the remembered session and flags).
    UserStore StoredUser() const;
    // The login dialog's flags after a login.
    core::ServiceResult SetStoredFlags(bool saveAccount, bool autoLogin);
    // The store's part of a logout: the session is forgotten (the account
    // too, unless it is to be remembered).
    void ForgetSession();

    // Logs out first, then logs in with a password (tokenLogin false) or a
    // saved token, and remembers the session. A refused login fails with the
    // network library's text (the reply's own text has been shown).
    core::ServiceResult Login(const std::string& loginAccount, const std::string& secret,
                              bool tokenLogin);
    // Logs out first; on success the new account is logged in and remembered
    // with the registration's flags. Failures are shown.
    core::ServiceResult Register(const Registration& registration);
    // Changes the logged-in user's password (byPhone false) or resets the
    // password of `cellphone` with a verify code. An empty oldPassword sends
    // none.
    core::ServiceResult ModifyPassword(bool byPhone, const std::string& cellphone,
                                       const std::string& oldPassword,
                                       const std::string& newPassword, std::uint32_t verifyCode);
    // purpose: 0 registration, 1 password reset, 5 phone binding. On success
    // `waitSeconds` is how long the server forbids the next request; a
    // refusal (shown by its handler) fails with an empty text and 0.
    core::ServiceResult RequestVerifyCode(const std::string& cellphone, std::uint16_t purpose,
                                          int& waitSeconds);

    // The OAuth code exchange of a WeChat login; keeps the access token, open
    // id and union id.
    core::ServiceResult RequestWeixinAccessToken(const std::string& code);
    // Logs in the WeChat identity (skipPhone: no phone binding asked for). A
    // refusal fails with the server's error name (see LoginErrorText). The
    // session is not remembered.
    core::ServiceResult LoginWeixinPC(const std::string& openId, const std::string& accessToken,
                                      const std::string& unionId, const std::string& nickname,
                                      const std::string& cellphone, const std::string& verifyCode,
                                      bool skipPhone, int skipValue);
    // The author's text for an error name of the WeChat login.
    static std::string LoginErrorText(const std::string& errorName);
    std::string WeixinOpenId() const;
    std::string WeixinUnionId() const;
    std::string WeixinAccessToken() const;

    // Profile changes: not logged in fails with "用户没有登录，不能修改个人信息";
    // a missing server and network failures are shown; a refusal (shown by
    // its handler) fails with an empty text. On success the profile follows.
    core::ServiceResult SetUserCover(const std::string& cover);
    core::ServiceResult SetUserNickname(const std::string& nickname);
    core::ServiceResult SetUserState(const std::string& state);
    core::ServiceResult SetUserGender(int gender);

private:
    // Writes the logged-in profile and session to the store.
    void RememberSession();
    // The cipher text of a password under "public.pem"; false when the key
    // cannot be read or the encryption fails.
    bool EncryptPasswordText(const std::string& password, std::string& cipher);
    core::ServiceResult SetUserProperty(const std::string& property,
                                        const std::function<void(UserProfile&)>& apply);

    ServerCaller& m_caller;
    ServiceState& m_state;
    const DeviceIdentity& m_device;
    core::ZipFileReader& m_resources;
    const ProgramIdentity& m_program;
    const std::filesystem::path m_storeFile;

    mutable std::mutex m_storeMutex; // a code-100 reply logs out on any thread
    UserStore m_userStore;

    mutable std::mutex m_weixinMutex;
    WeixinGrant m_weixin;
};

} // namespace services
