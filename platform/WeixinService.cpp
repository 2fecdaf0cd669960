/*
 * Runs a WeChat-style web login in four stages over the weixin_pages, weixin_users, weixin_codes
 * and weixin_tokens tables. OpenPage gives a browser a cookie identity and a page value, IssueCode
 * trades both for a one-time code, ExchangeCode trades that code for an access token, and Login
 * checks the token and maps its union id to an account. Every stage takes the database lock; all
 * but Login run in one transaction that rolls back on any early return. Cookies and page values
 * are stored only as their TokenHash, while codes and tokens are stored as given.
 */
#include "platform/WeixinService.h"

#include "platform/SecureRandom.h"

#include <charconv>
#include <openssl/crypto.h>

namespace platform {

namespace {

using Step = SqliteStatement::Step;

// Compares in time that does not depend on where the bytes differ once the sizes match; a size
// mismatch returns false at once.
bool SameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace

std::optional<WeixinService::Page> WeixinService::OpenPage(const std::string& cookie) {
    Page page;
    page.value = SecureRandom::Hex(16);
    const std::int64_t now = NowSeconds();
    auto& db = m_storage.Db();
    auto lock = db.Lock();
    SqliteTransaction transaction(db);
    if (!cookie.empty()) {
        // The cutoff checks created, which this update never changes, so renewing keeps a cookie
        // only until kCookieLifetimeSeconds after its first issue: one created 29 days ago is
        // renewed, one from 31 days ago gets a new identity.
        auto renew = db.Prepare("UPDATE weixin_pages SET page_value = ?1, page_issued = ?2 "
                                "WHERE cookie = ?3 AND created >= ?4");
        // Only an update touching exactly one row keeps the browser's cookie; an unknown or
        // expired cookie, or a failed update, leaves page.cookie empty and falls through to a new
        // identity.
        if (renew.Bind(1, TokenHash(page.value))
                .Bind(2, now)
                .Bind(3, TokenHash(cookie))
                .Bind(4, now - kCookieLifetimeSeconds)
                .Run() &&
            db.Changes() == 1) {
            page.cookie = cookie;
        }
    }
    if (page.cookie.empty()) {
        // A new WeChat user of this browser's own, random and unrelated to
        // any name.
        page.cookie = SecureRandom::Hex(16);
        // The ids are 'o' or 'u' followed by at most 27 characters of a random hex string; Login
        // later builds account names from the union id's characters after the 'u'.
        std::string openId(1, 'o');
        openId.append(SecureRandom::Hex(14), 0, 27);
        std::string unionId(1, 'u');
        unionId.append(SecureRandom::Hex(14), 0, 27);
        auto user = db.Prepare(
            "INSERT INTO weixin_users(openid, unionid, nickname) VALUES(?1, ?2, '微信用户')");
        auto insert = db.Prepare("INSERT INTO weixin_pages(cookie, openid, page_value, "
                                 "page_issued, created) VALUES(?1, ?2, ?3, ?4, ?4)");
        // Both rows go in the same transaction, so when the page insert fails, the rollback leaves
        // no orphan user row behind.
        if (!user.Bind(1, openId).Bind(2, unionId).Run() || !insert.Bind(1, TokenHash(page.cookie))
                                                                 .Bind(2, openId)
                                                                 .Bind(3, TokenHash(page.value))
                                                                 .Bind(4, now)
                                                                 .Run()) {
            return std::nullopt;
        }
    }
    if (!transaction.Commit()) {
        return std::nullopt;
    }
    return page;
}

std::string WeixinService::IssueCode(const std::string& cookie, const std::string& pageValue,
                                     const std::string& nickname) {
    if (cookie.empty() || pageValue.empty() || nickname.empty() || nickname.size() > 64) {
        return {};
    }
    const std::int64_t now = NowSeconds();
    auto& db = m_storage.Db();
    auto lock = db.Lock();
    SqliteTransaction transaction(db);
    auto select = db.Prepare("SELECT openid, page_value, page_issued, created FROM weixin_pages "
                             "WHERE cookie = ?1");
    select.Bind(1, TokenHash(cookie));
    // All three must hold: the stored page value matches, it was issued within
    // kPageLifetimeSeconds (600), and the cookie was created within kCookieLifetimeSeconds; a page
    // opened at t=0 and confirmed at t=601 is refused.
    if (select.Next() != Step::Row || !SameText(select.Text(1), TokenHash(pageValue)) ||
        select.Int(2) < now - kPageLifetimeSeconds ||
        select.Int(3) < now - kCookieLifetimeSeconds) {
        return {};
    }
    const std::string openId = select.Text(0);
    select = SqliteStatement();
    const std::string code = SecureRandom::Hex(16);
    // Clearing page_value spends it, so another confirmation needs a fresh page value from
    // OpenPage.
    auto spend = db.Prepare("UPDATE weixin_pages SET page_value = '' WHERE cookie = ?1");
    auto name = db.Prepare("UPDATE weixin_users SET nickname = ?1 WHERE openid = ?2");
    auto insert = db.Prepare("INSERT INTO weixin_codes(code, openid, issued) VALUES(?1, ?2, ?3)");
    if (!spend.Bind(1, TokenHash(cookie)).Run() || !name.Bind(1, nickname).Bind(2, openId).Run() ||
        !insert.Bind(1, code).Bind(2, openId).Bind(3, now).Run() || !transaction.Commit()) {
        return {};
    }
    return code;
}

std::optional<WeixinService::Exchange> WeixinService::ExchangeCode(const std::string& code) {
    if (code.empty()) {
        return std::nullopt;
    }
    auto& db = m_storage.Db();
    auto lock = db.Lock();
    SqliteTransaction transaction(db);
    auto select = db.Prepare("SELECT c.openid, u.unionid, c.issued, c.used FROM weixin_codes c "
                             "JOIN weixin_users u ON u.openid = c.openid WHERE c.code = ?1");
    select.Bind(1, code);
    // A code is usable once, within kCodeLifetimeSeconds (300) of issue; the JOIN also drops a
    // code whose user row is gone.
    if (select.Next() != Step::Row || select.Int(3) != 0 ||
        select.Int(2) < NowSeconds() - kCodeLifetimeSeconds) {
        return std::nullopt;
    }
    Exchange exchange;
    exchange.openId = select.Text(0);
    exchange.unionId = select.Text(1);
    exchange.accessToken = SecureRandom::Hex(24);
    auto used = db.Prepare("UPDATE weixin_codes SET used = 1 WHERE code = ?1");
    auto token =
        db.Prepare("INSERT INTO weixin_tokens(access_token, openid, issued) VALUES(?1, ?2, ?3)");
    // Marking the code used and inserting the token share one transaction under the lock, so two
    // exchanges of one code cannot both find used = 0.
    if (!used.Bind(1, code).Run() ||
        !token.Bind(1, exchange.accessToken).Bind(2, exchange.openId).Bind(3, NowSeconds()).Run() ||
        !transaction.Commit()) {
        return std::nullopt;
    }
    return exchange;
}

WeixinService::LoginReply WeixinService::Login(const LoginRequest& request) {
    LoginReply reply;
    auto& db = m_storage.Db();
    std::string weixinNickname;
    {
        // Each block takes the lock on its own and releases it at its closing brace, so other
        // requests may run between the token check, the lookup and the binding.
        auto lock = db.Lock();
        auto select = db.Prepare("SELECT t.openid, u.unionid, t.issued, u.nickname "
                                 "FROM weixin_tokens t JOIN weixin_users u ON u.openid = t.openid "
                                 "WHERE t.access_token = ?1");
        select.Bind(1, request.accessToken);
        // An empty token is refused before stepping; otherwise the token must exist, carry the
        // request's open id and union id, and be younger than kTokenLifetimeSeconds (7200).
        if (request.accessToken.empty() || select.Next() != Step::Row ||
            !SameText(select.Text(0), request.openId) ||
            !SameText(select.Text(1), request.unionId) ||
            select.Int(2) < NowSeconds() - kTokenLifetimeSeconds) {
            reply.error = "ERR_LOGIN_WEIXIN_CHECK_VERIFY_FAILED";
            return reply;
        }
        weixinNickname = select.Text(3);
    }
    std::string account;
    {
        auto lock = db.Lock();
        auto select = db.Prepare("SELECT account FROM accounts WHERE weixin_unionid = ?1");
        select.Bind(1, request.unionId);
        if (select.Next() == Step::Row) {
            account = select.Text(0);
        }
    }
    const std::string nickname = request.nickname.empty() ? weixinNickname : request.nickname;
    if (account.empty()) {
        // Nobody can log in to these accounts by password: their password is
        // a random secret that is never shown.
        const std::string unusable = SecureRandom::Hex(16);
        // With skip set, the account is named from the union id: 'wx_' plus up to 20 characters
        // starting after its first one, so a 'u' followed by hex digits gives 'wx_' and the first
        // 20 of those digits.
        if (request.skip != 0) {
            account = "wx_";
            account.append(request.unionId, 1, 20);
            if (!m_accounts.CreateAccount(account, unusable, nickname, false)) {
                reply.error = "ERR_LOGIN_WEIXIN_CREATE_ACCOUNT_FAILED";
                return reply;
            }
        } else {
            if (!AccountService::IsPhoneAccount(request.cellphone)) {
                reply.error = "ERR_LOGIN_WEIXIN_CELLPHONE_INVALID";
                return reply;
            }
            std::uint32_t code = 0;
            // The verify code must be decimal digits that fit a uint32 and fill the whole string:
            // '0420' reads as 420, while '42a', '' or '-1' is refused.
            const auto parsed =
                std::from_chars(request.verifyCode.data(),
                                request.verifyCode.data() + request.verifyCode.size(), code);
            if (parsed.ec != std::errc() ||
                parsed.ptr != request.verifyCode.data() + request.verifyCode.size() ||
                m_accounts.ConsumeVerifyCode(request.cellphone, AccountService::kPhoneBinding,
                                             code) != AccountService::CodeCheck::Ok) {
                reply.error = "ERR_LOGIN_WEIXIN_CHECK_VERIFYCODE_FAILED";
                return reply;
            }
            account = request.cellphone;
            if (!m_accounts.GetProfile(account) &&
                !m_accounts.CreateAccount(account, unusable, nickname, false)) {
                reply.error = "ERR_LOGIN_WEIXIN_CREATE_ACCOUNT_FAILED";
                return reply;
            }
        }
        auto lock = db.Lock();
        auto bind = db.Prepare("UPDATE accounts SET weixin_unionid = ?1 "
                               "WHERE account = ?2 AND weixin_unionid IS NULL");
        // The IS NULL condition means an account already bound to any union id is never rebound;
        // zero changed rows, from that or from another request binding it first, ends the login.
        if (!bind.Bind(1, request.unionId).Bind(2, account).Run() || db.Changes() != 1) {
            reply.error = "ERR_LOGIN_WEIXIN_CHECK_USER_CELLPHONE_WEIXIN_BINDED_FAILED";
            return reply;
        }
    }
    const auto profile = m_accounts.GetProfile(account);
    reply.token = m_accounts.CreateSession(account, "", "", false);
    if (!profile || reply.token.empty()) {
        reply.error = "ERR_LOGIN_CHECK_USER_NOT_EXISTS";
        return reply;
    }
    reply.ok = true;
    reply.account = account;
    reply.nickname = profile->nickname;
    reply.cover = profile->cover;
    reply.gender = profile->gender;
    return reply;
}

} // namespace platform
