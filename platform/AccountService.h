#pragma once

#include "platform/LoginBackoff.h"
#include "platform/PlatformRecords.h"
#include "platform/PlatformStorage.h"
#include "platform/RsaKeyPair.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// Accounts, sessions and verify codes: everything the login server decides,
// and the session check in front of every main-server request. Requests come
// in as plain fields; the wire layer only unpacks and packs.
//
// Passwords arrive as RSA-enciphered MD5 texts. They are deciphered here and
// only a salted slow hash of the MD5 text is stored (PasswordHash). Sessions
// are 128-bit random tokens bound to the device code and imei of the login
// that made them; a main-server request must carry a live token and the
// signature MD5(account-token-device code-imei).
class AccountService {
public:
    // Verify codes live ten minutes, may be requested once a minute and
    // allow five wrong tries.
    static constexpr int kCodeWaitSeconds = 60;
    static constexpr int kCodeLifetimeSeconds = 600;
    static constexpr int kCodeMaxAttempts = 5;
    // A session unused for this long is gone.
    static constexpr std::int64_t kSessionIdleSeconds = 30LL * 24 * 3600;

    enum Purpose : std::uint16_t { kRegistration = 0, kPasswordReset = 1, kPhoneBinding = 5 };

    struct LoginRequest {
        std::string deviceCode;
        std::string imei;
        std::uint8_t accountType = 0;
        std::string account;
        bool tokenLogin = false;
        std::string password; // RSA cipher bytes
        std::string token;
        std::string peer; // the requesting address, for the back-off
    };
    struct LoginReply {
        std::uint16_t code = 0;
        std::string account;
        std::string token;
        std::uint8_t loginAccountType = 0;
        std::string loginAccount;
        std::string nickname;
        std::string cover;
        std::uint8_t gender = 0;
        std::string state;
    };
    struct RegisterRequest {
        std::string deviceCode;
        std::string imei;
        std::uint8_t accountType = 0;
        std::string account;
        std::string password; // RSA cipher bytes
        std::string nickname;
        std::string cover;
        std::uint8_t gender = 0;
        std::string state;
        std::uint32_t verifyCode = 0;
    };
    struct RegisterReply {
        std::uint16_t code = 0;
        std::string account;
        std::string token;
    };
    struct ModifyPasswordRequest {
        RequestHeader header; // empty when resetting by phone
        bool byPhone = false;
        std::string cellphone;
        std::string oldPassword; // RSA cipher bytes or empty
        std::string newPassword; // RSA cipher bytes
        std::uint32_t verifyCode = 0;
    };
    struct VerifyCodeReply {
        std::uint16_t code = 0;
        std::int32_t waitSeconds = 0;
    };
    struct Profile {
        std::string account;
        std::string nickname;
        std::string cover;
        std::uint8_t gender = 0;
        std::string state;
        std::string penName;
    };

    AccountService(PlatformStorage& storage, const RsaKeyPair& keys);

    LoginReply Login(const LoginRequest& request);
    RegisterReply Register(const RegisterRequest& request);
    std::uint16_t ModifyPassword(const ModifyPasswordRequest& request);
    VerifyCodeReply RequestVerifyCode(std::uint16_t purpose, const std::string& cellphone);
    std::uint16_t Authenticate(const RequestHeader& header, const std::string& cellphone,
                               std::uint32_t verifyCode);
    std::uint16_t SetUserProperty(const std::string& account, const std::string& property);

    // The account of a live session whose token and signature match, or none
    // (the request is then answered with code 100).
    std::optional<std::string> CheckSession(const RequestHeader& header);

    // Makes an account directly (seed data, tests, WeChat logins). False when
    // it exists or the MD5 text is malformed. Without `hasPassword` (a random
    // password nobody was told) a password change needs no old password.
    bool CreateAccount(const std::string& account, const std::string& md5Text,
                       const std::string& nickname, bool hasPassword = true);
    std::optional<Profile> GetProfile(const std::string& account);

    // A new session for an account. Device-bound sessions check the request
    // signature; sessions from the WeChat web login carry no device identity
    // and are bound to the signature of their first use.
    std::string CreateSession(const std::string& account, const std::string& deviceCode,
                              const std::string& imei, bool deviceBound);

    // The newest unexpired verify code sent to a phone, as the text message
    // would show it (the editor's side and tests read it).
    std::optional<std::uint32_t> PendingVerifyCode(const std::string& cellphone,
                                                   std::uint16_t purpose);

    enum class CodeCheck { Ok, Wrong, Expired };
    // Checks and, when right, uses up a verify code.
    CodeCheck ConsumeVerifyCode(const std::string& cellphone, std::uint16_t purpose,
                                std::uint32_t code);

    // "+86" followed by 11 digits.
    static bool IsPhoneAccount(const std::string& account);

private:
    std::optional<std::string> DecipherPassword(const std::string& cipher) const;
    void FillProfile(const std::string& account, LoginReply& reply);
    void RevokeSessions(const std::string& account, const std::string& keepToken);

    PlatformStorage& m_storage;
    const RsaKeyPair& m_keys;
    LoginBackoff m_backoff;
};

} // namespace platform
