/*
 * Handles logins, registration, password changes, phone verification codes, session checks and
 * profile edits over the platform's SQLite store, running each query while the database lock is
 * held. Passwords arrive encrypted under the RSA key pair as MD5 text and are stored only as
 * PasswordHash output. Sessions are kept under TokenHash of a random token, expire after
 * kSessionIdleSeconds idle, and are checked by CheckSession against an MD5 request signature.
 * Verification codes have one row per phone and purpose: RequestVerifyCode writes the row and logs
 * the code to a local outbox file, and ConsumeVerifyCode either marks it used or counts a wrong
 * try.
 */
#include "platform/AccountService.h"

#include "platform/PasswordHash.h"
#include "platform/RefusalLog.h"
#include "platform/ResultCodes.h"
#include "platform/SecureRandom.h"
#include "support/core/Md5.h"
#include "support/core/Utf8.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <rapidjson/document.h>
#include <string>
#include <unistd.h>

namespace platform {

namespace {

using Step = SqliteStatement::Step;

// CRYPTO_memcmp takes the same time wherever the bytes differ. The size check runs first, so texts
// of different lengths return false at once.
bool SameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// Appends one line to the text-message outbox: this platform sends no real
// text messages, the codes are written where the person running it can read
// them.
void AppendLine(const std::filesystem::path& path, const std::string& line) {
    // The file is opened for each line in append mode and created with mode 0600. A failed open or
    // a short write is ignored, so the outbox never fails the request.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    const std::string text = line + "\n";
    [[maybe_unused]] const ssize_t written = ::write(fd, text.data(), text.size());
    ::close(fd);
}

} // namespace

AccountService::AccountService(PlatformStorage& storage, const RsaKeyPair& keys)
    : m_storage(storage), m_keys(keys) {}

bool AccountService::IsPhoneAccount(const std::string& account) {
    // Accepts exactly "+86" followed by 11 ASCII digits, since 3 + 11 = 14 characters; a space, a
    // sign or a 10-digit number fails.
    if (account.size() != 14 || account.compare(0, 3, "+86") != 0) {
        return false;
    }
    for (std::size_t i = 3; i < account.size(); ++i) {
        if (account[i] < '0' || account[i] > '9') {
            return false;
        }
    }
    return true;
}

std::optional<std::string> AccountService::DecipherPassword(const std::string& cipher) const {
    auto plain = m_keys.Decrypt(cipher);
    // A failed decryption and a plaintext that is not MD5 text both yield nullopt, so callers
    // cannot tell the two apart.
    if (!plain || !PasswordHash::IsMd5Text(*plain)) {
        return std::nullopt;
    }
    return plain;
}

std::string AccountService::CreateSession(const std::string& account, const std::string& deviceCode,
                                          const std::string& imei, bool deviceBound) {
    // All statements run under this one lock, and an insert failure returns an empty string that
    // callers turn into a failure code.
    auto& db = m_storage.Db();
    auto lock = db.Lock();
    const std::int64_t now = NowSeconds();
    // One session per account and device: logging in again on the same
    // device retires the token it had before.
    if (deviceBound) {
        // Only device-bound rows are removed, so unbound sessions of the same account on the same
        // device survive.
        auto remove = db.Prepare("DELETE FROM sessions WHERE account = ?1 AND device_code = ?2 "
                                 "AND imei = ?3 AND device_bound = 1");
        remove.Bind(1, account).Bind(2, deviceCode).Bind(3, imei).Run();
    }
    // Purges idle sessions of every account, using the same cutoff that Login and CheckSession
    // apply.
    auto expired = db.Prepare("DELETE FROM sessions WHERE last_used < ?1");
    expired.Bind(1, now - kSessionIdleSeconds).Run();
    const std::string token = SecureRandom::Hex(16);
    // Only the hash is stored: the token itself goes to the client alone.
    auto insert =
        db.Prepare("INSERT INTO sessions(token, account, device_code, imei, "
                   "device_bound, created, last_used) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?6)");
    // Parameter ?6 is bound once and fills both created and last_used.
    if (!insert.Bind(1, TokenHash(token))
             .Bind(2, account)
             .Bind(3, deviceCode)
             .Bind(4, imei)
             .Bind(5, deviceBound ? 1 : 0)
             .Bind(6, now)
             .Run()) {
        return {};
    }
    return token;
}

void AccountService::RevokeSessions(const std::string& account, const std::string& keepToken) {
    auto& db = m_storage.Db();
    auto lock = db.Lock();
    auto remove = db.Prepare("DELETE FROM sessions WHERE account = ?1 AND token <> ?2");
    // An empty keepToken is bound as an empty string, not hashed, so only a row whose stored hash
    // equals the empty string would be kept.
    remove.Bind(1, account).Bind(2, keepToken.empty() ? std::string() : TokenHash(keepToken)).Run();
}

void AccountService::FillProfile(const std::string& account, LoginReply& reply) {
    // A missing account leaves the reply's profile fields as they were.
    if (auto profile = GetProfile(account)) {
        reply.account = profile->account;
        reply.loginAccount = profile->account;
        reply.nickname = profile->nickname;
        reply.cover = profile->cover;
        reply.gender = profile->gender;
        reply.state = profile->state;
    }
}

std::optional<AccountService::Profile> AccountService::GetProfile(const std::string& account) {
    auto& db = m_storage.Db();
    auto lock = db.Lock();
    auto select = db.Prepare("SELECT account, nickname, cover, gender, state, pen_name "
                             "FROM accounts WHERE account = ?1");
    select.Bind(1, account);
    if (select.Next() != Step::Row) {
        return std::nullopt;
    }
    Profile profile;
    profile.account = select.Text(0);
    profile.nickname = select.Text(1);
    profile.cover = select.Text(2);
    // Gender is narrowed to 8 bits; SetUserProperty only stores values up to 255.
    profile.gender = static_cast<std::uint8_t>(select.Int(3));
    profile.state = select.Text(4);
    profile.penName = select.Text(5);
    return profile;
}

// Checks run in order: empty account, backoff (password logins only), account lookup, frozen flag,
// and then the token or password path.
AccountService::LoginReply AccountService::Login(const LoginRequest& request) {
    LoginReply reply;
    if (request.account.empty()) {
        reply.code = code::kLoginBadFormat;
        return reply;
    }
    // Password logins back off per account and per address after failures;
    // an attempt that comes too early is not checked at all.
    if (!request.tokenLogin && m_backoff.Wait(request.account, request.peer).count() > 0) {
        RefusalLog::Write("login", request.peer, "login", "backing off after failed logins");
        reply.code = code::kLoginTryLater;
        return reply;
    }
    auto& db = m_storage.Db();
    std::string storedHash;
    bool frozen = false;
    {
        auto lock = db.Lock();
        auto select = db.Prepare("SELECT password_hash, frozen FROM accounts WHERE account = ?1");
        select.Bind(1, request.account);
        // For password logins an unknown account also counts as a failure, so probing missing
        // accounts backs off as well.
        if (select.Next() != Step::Row) {
            if (!request.tokenLogin) {
                m_backoff.Failed(request.account, request.peer);
            }
            reply.code = code::kLoginNoAccount;
            return reply;
        }
        storedHash = select.Text(0);
        frozen = select.Int(1) != 0;
    }
    // A frozen account is refused before any password check, and neither a failure nor a success
    // is recorded.
    if (frozen) {
        reply.code = code::kLoginFrozen;
        return reply;
    }
    // This lock is scoped to the token branch, while the password branch runs outside it;
    // CreateSession takes the lock on its own.
    if (request.tokenLogin) {
        // A saved token logs in again only from the device it was issued to.
        auto lock = db.Lock();
        auto select = db.Prepare("SELECT device_code, imei, device_bound, last_used, signature "
                                 "FROM sessions WHERE token = ?1 AND account = ?2");
        select.Bind(1, TokenHash(request.token)).Bind(2, request.account);
        // A session without a device resumes only on the device whose
        // signature its first use bound it to, and never before that use.
        const auto unboundMatches = [&] {
            // This is the MD5 the client signs with. TokenHash of it must equal the hash
            // CheckSession stored on the session's first use, and an empty stored signature fails.
            const std::string signature = core::Md5Hex(request.account + "-" + request.token + "-" +
                                                       request.deviceCode + "-" + request.imei);
            return !select.Text(4).empty() && SameText(select.Text(4), TokenHash(signature));
        };
        // Short-circuit order matters: select.Int and select.Text are read only after Next has
        // returned a row. Any failing condition (empty token, no row, idle too long, a bound
        // session from another device code or IMEI, an unbound session with a wrong signature)
        // reads as logged out.
        if (request.token.empty() || select.Next() != Step::Row ||
            select.Int(3) < NowSeconds() - kSessionIdleSeconds ||
            (select.Int(2) != 0 &&
             (select.Text(0) != request.deviceCode || select.Text(1) != request.imei)) ||
            (select.Int(2) == 0 && !unboundMatches())) {
            reply.code = code::kLoginLoggedOut;
            return reply;
        }
        // Refreshing last_used makes the idle limit count from now; the same token is returned,
        // not a new one.
        auto touch = db.Prepare("UPDATE sessions SET last_used = ?1 WHERE token = ?2");
        touch.Bind(1, NowSeconds()).Bind(2, TokenHash(request.token)).Run();
        reply.token = request.token;
    } else {
        const auto md5Text = DecipherPassword(request.password);
        // A password that cannot be deciphered counts as a wrong one and adds to the backoff.
        if (!md5Text || !PasswordHash::Verify(*md5Text, storedHash)) {
            m_backoff.Failed(request.account, request.peer);
            reply.code = code::kLoginWrongPassword;
            return reply;
        }
        // Success clears the backoff before the session is made. Every password login creates a
        // device-bound session, which retires that device's previous one.
        m_backoff.Succeeded(request.account, request.peer);
        reply.token = CreateSession(request.account, request.deviceCode, request.imei, true);
        if (reply.token.empty()) {
            reply.code = code::kLoginLoggedOut;
            return reply;
        }
    }
    FillProfile(request.account, reply);
    reply.loginAccountType = request.accountType;
    reply.code = code::kLoginOk;
    return reply;
}

bool AccountService::CreateAccount(const std::string& account, const std::string& md5Text,
                                   const std::string& nickname, bool hasPassword) {
    // The cellphone column is filled only when the account itself is a phone account, and
    // has_password records whether its owner knows a password.
    if (account.empty() || !PasswordHash::IsMd5Text(md5Text)) {
        return false;
    }
    const std::string hash = PasswordHash::Make(md5Text);
    auto& db = m_storage.Db();
    auto lock = db.Lock();
    auto insert = db.Prepare("INSERT INTO accounts(account, password_hash, nickname, cellphone, "
                             "created, has_password) VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
    return insert.Bind(1, account)
        .Bind(2, hash)
        .Bind(3, nickname)
        .Bind(4, IsPhoneAccount(account) ? account : std::string())
        .Bind(5, NowSeconds())
        .Bind(6, hasPassword ? 1 : 0)
        .Run();
}

// The verification code is consumed last, after the format, UTF-8, existence and password checks,
// so a request failing earlier leaves the code usable for a retry.
AccountService::RegisterReply AccountService::Register(const RegisterRequest& request) {
    RegisterReply reply;
    if (!IsPhoneAccount(request.account)) {
        reply.code = code::kRegisterBadAccount;
        return reply;
    }
    if (!core::IsValidUtf8(request.nickname) || !core::IsValidUtf8(request.cover) ||
        !core::IsValidUtf8(request.state)) {
        reply.code = code::kRegisterFailed;
        return reply;
    }
    if (GetProfile(request.account)) {
        reply.code = code::kRegisterExists;
        return reply;
    }
    const auto md5Text = DecipherPassword(request.password);
    if (!md5Text) {
        reply.code = code::kRegisterFailed;
        return reply;
    }
    if (ConsumeVerifyCode(request.account, kRegistration, request.verifyCode) != CodeCheck::Ok) {
        reply.code = code::kRegisterWrongCode;
        return reply;
    }
    const std::string hash = PasswordHash::Make(*md5Text);
    {
        auto& db = m_storage.Db();
        auto lock = db.Lock();
        // Parameter ?1 is bound once and fills both account and cellphone.
        auto insert = db.Prepare(
            "INSERT INTO accounts(account, password_hash, account_type, nickname, cover, gender, "
            "state, cellphone, created) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?1, ?8)");
        if (!insert.Bind(1, request.account)
                 .Bind(2, hash)
                 .Bind(3, request.accountType)
                 .Bind(4, request.nickname)
                 .Bind(5, request.cover)
                 .Bind(6, request.gender)
                 .Bind(7, request.state)
                 .Bind(8, NowSeconds())
                 .Run()) {
            // Lost a race against a registration of the same phone.
            reply.code = code::kRegisterExists;
            return reply;
        }
    }
    // The account row stays even when no session can be made; the reply then carries
    // kRegisterFailed with the account filled in.
    reply.token = CreateSession(request.account, request.deviceCode, request.imei, true);
    reply.account = request.account;
    reply.code = reply.token.empty() ? code::kRegisterFailed : code::kRegisterOk;
    return reply;
}

// A phone reset proves ownership with a code and keeps no session. A session change keeps the
// caller's own token and must prove the old password where one exists.
std::uint16_t AccountService::ModifyPassword(const ModifyPasswordRequest& request) {
    std::string account;
    std::string keepToken;
    if (request.byPhone) {
        account = request.cellphone;
        if (!GetProfile(account)) {
            return code::kResetNoAccount;
        }
        // The code is spent here, before the new password is deciphered, so a new password that
        // fails to decipher still uses up the code.
        if (ConsumeVerifyCode(account, kPasswordReset, request.verifyCode) != CodeCheck::Ok) {
            return code::kResetWrongCode;
        }
    } else {
        const auto sessionAccount = CheckSession(request.header);
        if (!sessionAccount) {
            return code::kSessionInvalid;
        }
        account = *sessionAccount;
        keepToken = request.header.token;
    }
    const auto newMd5 = DecipherPassword(request.newPassword);
    if (!newMd5) {
        return code::kPasswordChangeFailed;
    }
    auto& db = m_storage.Db();
    if (!request.byPhone) {
        // A stolen session must not be enough to take the account: whoever
        // changes a password proves the old one, unless the account never
        // had one its owner knew (made by a WeChat login).
        std::string stored;
        // Defaults to true, so an account row that is missing still demands the old password.
        bool hasPassword = true;
        {
            auto lock = db.Lock();
            auto select =
                db.Prepare("SELECT password_hash, has_password FROM accounts WHERE account = ?1");
            select.Bind(1, account);
            if (select.Next() == Step::Row) {
                stored = select.Text(0);
                hasPassword = select.Int(1) != 0;
            }
        }
        if (hasPassword) {
            const auto oldMd5 =
                request.oldPassword.empty() ? std::nullopt : DecipherPassword(request.oldPassword);
            if (!oldMd5 || !PasswordHash::Verify(*oldMd5, stored)) {
                return code::kChangeWrongPassword;
            }
        }
    }
    const std::string hash = PasswordHash::Make(*newMd5);
    {
        auto lock = db.Lock();
        auto update = db.Prepare(
            "UPDATE accounts SET password_hash = ?1, has_password = 1 WHERE account = ?2");
        // Changes must be exactly 1, so an account removed since the check reports failure.
        // Setting has_password to 1 makes later session changes prove this password.
        if (!update.Bind(1, hash).Bind(2, account).Run() || db.Changes() != 1) {
            return code::kPasswordChangeFailed;
        }
    }
    // A new password ends every other session of the account.
    RevokeSessions(account, keepToken);
    return code::kPasswordChanged;
}

AccountService::VerifyCodeReply AccountService::RequestVerifyCode(std::uint16_t purpose,
                                                                  const std::string& cellphone) {
    VerifyCodeReply reply;
    // Only phone-shaped numbers and the three known purposes are accepted. Phone binding skips the
    // existence checks here; Authenticate checks later that the phone is free.
    if (!IsPhoneAccount(cellphone) ||
        (purpose != kRegistration && purpose != kPasswordReset && purpose != kPhoneBinding)) {
        reply.code = code::kCodeCannotBeSent;
        return reply;
    }
    const bool exists = GetProfile(cellphone).has_value();
    if (purpose == kRegistration && exists) {
        reply.code = code::kPhoneRegistered;
        return reply;
    }
    if (purpose == kPasswordReset && !exists) {
        reply.code = code::kPhoneNotRegistered;
        return reply;
    }
    auto& db = m_storage.Db();
    auto lock = db.Lock();
    const std::int64_t now = NowSeconds();
    auto select =
        db.Prepare("SELECT issued FROM verify_codes WHERE cellphone = ?1 AND purpose = ?2");
    select.Bind(1, cellphone).Bind(2, purpose);
    if (select.Next() == Step::Row) {
        const std::int64_t elapsed = now - select.Int(0);
        // If the last code was issued 20 s ago, the reply asks the caller to wait kCodeWaitSeconds
        // minus 20 seconds more. A negative elapsed time, from a clock moved back, skips the wait.
        if (elapsed >= 0 && elapsed < kCodeWaitSeconds) {
            reply.code = code::kVerifyCodeWait;
            reply.waitSeconds = static_cast<std::int32_t>(kCodeWaitSeconds - elapsed);
            return reply;
        }
    }
    // Both bounds have six digits, so every code is a six-digit number.
    const auto value = static_cast<std::uint32_t>(SecureRandom::Between(100000, 999999));
    // A new code keeps the wrong tries of the one it replaces: asking for a
    // code every minute must not buy five more guesses each time. The count
    // starts over once a code was used, or after an hour without codes.
    auto upsert =
        db.Prepare("INSERT INTO verify_codes(cellphone, purpose, code, issued, attempts, used) "
                   "VALUES(?1, ?2, ?3, ?4, 0, 0) ON CONFLICT(cellphone, purpose) DO UPDATE SET "
                   "code = excluded.code, issued = excluded.issued, used = 0, attempts = CASE WHEN "
                   "verify_codes.used = 1 OR verify_codes.issued < excluded.issued - 3600 THEN 0 "
                   "ELSE verify_codes.attempts END");
    // When the write fails, nothing reaches the outbox and the caller is told sending failed.
    if (!upsert.Bind(1, cellphone).Bind(2, purpose).Bind(3, value).Bind(4, now).Run()) {
        reply.code = code::kVerifyCodeSendFailed;
        return reply;
    }
    // Each outbox line holds the issue time, phone, purpose and code, in that order. A failed
    // append still reports the code as sent.
    AppendLine(m_storage.DataDir() / "sms-outbox.log", std::to_string(now) + " " + cellphone +
                                                           " purpose=" + std::to_string(purpose) +
                                                           " code=" + std::to_string(value));
    reply.code = code::kVerifyCodeSent;
    reply.waitSeconds = kCodeWaitSeconds;
    return reply;
}

std::optional<std::uint32_t> AccountService::PendingVerifyCode(const std::string& cellphone,
                                                               std::uint16_t purpose) {
    auto& db = m_storage.Db();
    auto lock = db.Lock();
    // Returns the code only while it is unused, younger than kCodeLifetimeSeconds and under the
    // attempt limit; unlike ConsumeVerifyCode, it changes nothing.
    auto select = db.Prepare("SELECT code FROM verify_codes WHERE cellphone = ?1 AND purpose = ?2 "
                             "AND used = 0 AND issued >= ?3 AND attempts < ?4");
    select.Bind(1, cellphone)
        .Bind(2, purpose)
        .Bind(3, NowSeconds() - kCodeLifetimeSeconds)
        .Bind(4, kCodeMaxAttempts);
    if (select.Next() != Step::Row) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(select.Int(0));
}

AccountService::CodeCheck AccountService::ConsumeVerifyCode(const std::string& cellphone,
                                                            std::uint16_t purpose,
                                                            std::uint32_t value) {
    auto& db = m_storage.Db();
    auto lock = db.Lock();
    auto select = db.Prepare("SELECT code, issued, attempts, used FROM verify_codes "
                             "WHERE cellphone = ?1 AND purpose = ?2");
    select.Bind(1, cellphone).Bind(2, purpose);
    // Checks run in order: a missing or used row is Wrong, a stale code is Expired, and an
    // exhausted code is Wrong without incrementing, so attempts stop at kCodeMaxAttempts. The read
    // and the update happen while the one lock is held.
    if (select.Next() != Step::Row || select.Int(3) != 0) {
        return CodeCheck::Wrong;
    }
    if (select.Int(1) < NowSeconds() - kCodeLifetimeSeconds) {
        return CodeCheck::Expired;
    }
    if (select.Int(2) >= kCodeMaxAttempts) {
        return CodeCheck::Wrong;
    }
    // The stored integer is narrowed to 32 bits before the comparison.
    const bool right = static_cast<std::uint32_t>(select.Int(0)) == value;
    auto update = db.Prepare(right ? "UPDATE verify_codes SET used = 1 "
                                     "WHERE cellphone = ?1 AND purpose = ?2"
                                   : "UPDATE verify_codes SET attempts = attempts + 1 "
                                     "WHERE cellphone = ?1 AND purpose = ?2");
    update.Bind(1, cellphone).Bind(2, purpose).Run();
    return right ? CodeCheck::Ok : CodeCheck::Wrong;
}

std::optional<std::string> AccountService::CheckSession(const RequestHeader& header) {
    // Returns the session's account, or nullopt when the session fails. The lookup is by token
    // hash alone, and the account must then match exactly.
    if (header.account.empty() || header.token.empty() || header.signature.empty()) {
        return std::nullopt;
    }
    auto& db = m_storage.Db();
    auto lock = db.Lock();
    auto select = db.Prepare("SELECT account, device_code, imei, device_bound, last_used, "
                             "signature FROM sessions WHERE token = ?1");
    select.Bind(1, TokenHash(header.token));
    if (select.Next() != Step::Row) {
        return std::nullopt;
    }
    const std::string account = select.Text(0);
    const std::int64_t now = NowSeconds();
    if (!SameText(account, header.account) || select.Int(4) < now - kSessionIdleSeconds) {
        return std::nullopt;
    }
    // For a bound session the expected signature is built from the stored device code and IMEI, so
    // a request from another device fails.
    if (select.Int(3) != 0) {
        const std::string expected = core::Md5Hex(account + "-" + header.token + "-" +
                                                  select.Text(1) + "-" + select.Text(2));
        if (!SameText(expected, header.signature)) {
            return std::nullopt;
        }
    } else {
        // A session from the WeChat web login: the server never saw its
        // device, but the signature is the same for every request of one
        // device. The first use binds the session to it; every later request
        // must carry the same one.
        const std::string seen = TokenHash(header.signature);
        if (select.Text(5).empty()) {
            // The condition signature = '' together with Changes() == 1 lets only the first
            // binding win. If another request bound a signature in between, this update changes no
            // row and the check fails.
            auto bind = db.Prepare("UPDATE sessions SET signature = ?1 "
                                   "WHERE token = ?2 AND signature = ''");
            if (!bind.Bind(1, seen).Bind(2, TokenHash(header.token)).Run() || db.Changes() != 1) {
                return std::nullopt;
            }
        } else if (!SameText(select.Text(5), seen)) {
            return std::nullopt;
        }
    }
    // last_used is written at most once a minute per session. A session last used 30 s ago gets no
    // write, and the idle check above always reads the stored value.
    if (select.Int(4) < now - 60) {
        auto touch = db.Prepare("UPDATE sessions SET last_used = ?1 WHERE token = ?2");
        touch.Bind(1, now).Bind(2, TokenHash(header.token)).Run();
    }
    return account;
}

// Binds a phone to the logged-in account. A phone already held by another account, as its
// cellphone or its account name, is refused before the code is checked, so a taken phone does not
// spend the code.
std::uint16_t AccountService::Authenticate(const RequestHeader& header,
                                           const std::string& cellphone, std::uint32_t verifyCode) {
    const auto account = CheckSession(header);
    if (!account) {
        return code::kSessionInvalid;
    }
    if (!IsPhoneAccount(cellphone)) {
        return code::kAuthenticateWrongCode;
    }
    auto& db = m_storage.Db();
    {
        auto lock = db.Lock();
        auto select = db.Prepare("SELECT 1 FROM accounts WHERE (cellphone = ?1 OR account = ?1) "
                                 "AND account <> ?2");
        select.Bind(1, cellphone).Bind(2, *account);
        if (select.Next() == Step::Row) {
            return code::kAuthenticatePhoneTaken;
        }
    }
    switch (ConsumeVerifyCode(cellphone, kPhoneBinding, verifyCode)) {
    case CodeCheck::Expired:
        return code::kAuthenticateCodeExpired;
    case CodeCheck::Wrong:
        return code::kAuthenticateWrongCode;
    case CodeCheck::Ok:
        break;
    }
    auto lock = db.Lock();
    auto update = db.Prepare("UPDATE accounts SET cellphone = ?1 WHERE account = ?2");
    update.Bind(1, cellphone).Bind(2, *account).Run();
    return code::kAuthenticateOk;
}

std::uint16_t AccountService::SetUserProperty(const std::string& account,
                                              const std::string& property) {
    // Unknown names, wrong types and overlong strings fail the whole call. Every update runs in
    // one transaction, and an early return skips the Commit.
    rapidjson::Document document;
    // Texts that are not UTF-8 are refused before anything is stored.
    document.Parse<rapidjson::kParseValidateEncodingFlag>(property.data(), property.size());
    // An empty object fails too, so a call always changes at least one field.
    if (document.HasParseError() || !document.IsObject() || document.MemberCount() == 0) {
        return code::kUserPropertyFailed;
    }
    auto& db = m_storage.Db();
    auto lock = db.Lock();
    SqliteTransaction transaction(db);
    for (const auto& member : document.GetObject()) {
        const std::string name(member.name.GetString(), member.name.GetStringLength());
        const auto& value = member.value;
        const char* sql = nullptr;
        // Limits count UTF-8 bytes, not characters: a nickname of 22 Chinese characters takes 66
        // bytes and fails the 64-byte limit.
        std::size_t limit = 0;
        if (name == "nickname") {
            sql = "UPDATE accounts SET nickname = ?1 WHERE account = ?2";
            limit = 64;
        } else if (name == "cover") {
            sql = "UPDATE accounts SET cover = ?1 WHERE account = ?2";
            limit = 128;
        } else if (name == "state") {
            sql = "UPDATE accounts SET state = ?1 WHERE account = ?2";
            limit = 128;
        } else if (name == "gender") {
            // Gender must be an unsigned integer of at most 255, so it fits the 8 bits GetProfile
            // reads back.
            if (!value.IsUint() || value.GetUint() > 255) {
                return code::kUserPropertyFailed;
            }
            auto update = db.Prepare("UPDATE accounts SET gender = ?1 WHERE account = ?2");
            if (!update.Bind(1, static_cast<std::int64_t>(value.GetUint()))
                     .Bind(2, account)
                     .Run()) {
                return code::kUserPropertyFailed;
            }
            continue;
        } else {
            return code::kUserPropertyFailed;
        }
        if (!value.IsString() || value.GetStringLength() > limit) {
            return code::kUserPropertyFailed;
        }
        auto update = db.Prepare(sql);
        if (!update.Bind(1, std::string_view(value.GetString(), value.GetStringLength()))
                 .Bind(2, account)
                 .Run()) {
            return code::kUserPropertyFailed;
        }
    }
    // The result depends on the commit: even when every update ran, a failed commit reports
    // failure.
    return transaction.Commit() ? code::kUserPropertyOk : code::kUserPropertyFailed;
}

} // namespace platform
