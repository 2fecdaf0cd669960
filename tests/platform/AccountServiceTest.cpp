/*
 * Drives the account service and the WeChat login service from the ServiceTest fixture and checks
 * the result code or value each call returns: registration, password and token login, session
 * checks against request headers, verify codes, password change and reset, profile properties, and
 * WeChat's page, code and login steps. The verify-code tests age codes by writing to the fixture's
 * database directly, under its lock, so that the one-minute wait passes at once. The last test
 * opens a whole Platform on a temp folder and logs in as the demo account with the password read
 * back from the file it wrote.
 */
#include "platform/PasswordHash.h"
#include "platform/Platform.h"
#include "platform/SeedData.h"
#include "platform/SqliteDatabase.h"
#include "tests/platform/ServiceTestKit.h"

using platform::AccountService;
using platform_test::ServiceTest;

namespace {

// Adds nothing to ServiceTest; the m_accounts, m_weixin and m_storage members the tests use come
// from it.
class AccountServiceTest : public ServiceTest {};

// The device code and imei are fixed, so every login built here comes from the same device. The
// password goes in exactly as given: callers pass Cipher(...) for a real login, or raw strings to
// probe refusals.
AccountService::LoginRequest PasswordLogin(const std::string& account, const std::string& cipher) {
    AccountService::LoginRequest request;
    request.deviceCode = "dev";
    request.imei = "imei";
    request.account = account;
    request.password = cipher;
    return request;
}

TEST_F(AccountServiceTest, RegisterThenLogInByPasswordAndByToken) {
    // Register returns the session header of the new account, which CheckSession takes directly
    // and answers with its account.
    const auto session = Register("+8613900000001", "secret1");
    ASSERT_EQ(session.token.size(), 32u) << "a 128-bit token as 32 hex digits";
    EXPECT_EQ(m_accounts.CheckSession(session), "+8613900000001");

    const auto login = m_accounts.Login(PasswordLogin("+8613900000001", Cipher("secret1")));
    ASSERT_EQ(login.code, 10000);
    EXPECT_EQ(login.account, "+8613900000001");
    EXPECT_EQ(login.loginAccount, "+8613900000001");
    EXPECT_EQ(login.nickname, "作者");
    // A password login issues a fresh token rather than returning the one from registration.
    EXPECT_NE(login.token, session.token);

    // The password is left empty: with tokenLogin set, only the token is checked, and the same
    // token comes back unchanged.
    AccountService::LoginRequest byToken = PasswordLogin("+8613900000001", "");
    byToken.tokenLogin = true;
    byToken.token = login.token;
    const auto again = m_accounts.Login(byToken);
    EXPECT_EQ(again.code, 10000);
    EXPECT_EQ(again.token, login.token);
}

// Two accounts share one password, so identical hashes would mean no per-account salt.
TEST_F(AccountServiceTest, StoresOnlyASaltedSlowHash) {
    Register("+8613900000002", "secret2");
    Register("+8613900000003", "secret2");
    auto& db = m_storage.Db();
    auto lock = db.Lock();
    // The pattern matches every +86139 account, so the expected count of two holds only when the
    // storage starts empty for this test.
    auto select = db.Prepare("SELECT password_hash FROM accounts WHERE account LIKE '+86139%'");
    std::vector<std::string> hashes;
    while (select.Next() == platform::SqliteStatement::Step::Row) {
        hashes.push_back(select.Text(0));
    }
    ASSERT_EQ(hashes.size(), 2u);
    EXPECT_NE(hashes[0], hashes[1]) << "same password, different salt";
    for (const auto& hash : hashes) {
        // The stored value must not contain the MD5 hex of the password anywhere.
        EXPECT_EQ(hash.find(core::Md5Hex("secret2")), std::string::npos);
        // rfind with position 0 can only match at the start, so this is a starts-with check on the
        // scheme and iteration count.
        EXPECT_EQ(hash.rfind("pbkdf2-sha256$100000$", 0), 0u) << hash;
        // Verify takes the MD5 hex of the password, not the plain text.
        EXPECT_TRUE(platform::PasswordHash::Verify(core::Md5Hex("secret2"), hash));
        EXPECT_FALSE(platform::PasswordHash::Verify(core::Md5Hex("secret3"), hash));
    }
}

// 10001 is an unknown account, 10002 any password that is not the right one in cipher form (wrong,
// undecryptable, empty or bare MD5), 10004 a token never issued, and 10006 an empty account.
TEST_F(AccountServiceTest, LoginFailuresHaveTheirCodes) {
    Register("+8613900000004", "right-password");
    AccountService::LoginRequest tokenLogin = PasswordLogin("+8613900000004", "");
    tokenLogin.tokenLogin = true;
    tokenLogin.token = "00000000000000000000000000000000";
    const struct {
        const char* what;
        AccountService::LoginRequest request;
        std::uint16_t code;
    } cases[] = {
        {"unknown account", PasswordLogin("+8613900009999", Cipher("x")), 10001},
        {"wrong password", PasswordLogin("+8613900000004", Cipher("wrong")), 10002},
        {"garbage cipher", PasswordLogin("+8613900000004", std::string(256, '\x5a')), 10002},
        {"empty password", PasswordLogin("+8613900000004", ""), 10002},
        {"plain MD5 instead of cipher",
         PasswordLogin("+8613900000004", core::Md5Hex("right-password")), 10002},
        {"unknown token", tokenLogin, 10004},
        {"empty account", PasswordLogin("", Cipher("x")), 10006},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(m_accounts.Login(c.request).code, c.code) << c.what;
    }
}

TEST_F(AccountServiceTest, SessionsRefuseWrongSignaturesOldTokensAndOtherDevices) {
    const auto first = Register("+8613900000005", "pw123456");
    const auto relogin = m_accounts.Login(PasswordLogin("+8613900000005", Cipher("pw123456")));
    ASSERT_EQ(relogin.code, 10000);
    // Header builds a signed request header for this account and token on the default device; the
    // extra arguments used further down name another device code and imei.
    const auto current = Header("+8613900000005", relogin.token);

    auto wrongSignature = current;
    // Swapping between 'a' and 'b' guarantees the first character changes, whatever it was.
    wrongSignature.signature[0] = wrongSignature.signature[0] == 'a' ? 'b' : 'a';
    auto otherAccount = current;
    otherAccount.account = "+8613900000006";
    const struct {
        const char* what;
        platform::RequestHeader header;
        bool accepted;
    } cases[] = {
        {"current session", current, true},
        {"token replaced by a new login on the same device", first, false},
        {"wrong signature", wrongSignature, false},
        {"signature of another device", Header("+8613900000005", relogin.token, "other", "imei"),
         false},
        {"token of another account", otherAccount, false},
        {"empty token", {current.account, current.signature, ""}, false},
        {"SQL in the token", {current.account, current.signature, "' OR '1'='1"}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(m_accounts.CheckSession(c.header).has_value(), c.accepted) << c.what;
    }

    // A token login only works from the device the token was issued to.
    AccountService::LoginRequest elsewhere = PasswordLogin("+8613900000005", "");
    // The token is the current, valid one; only the device code differs, and that alone gets
    // 10004.
    elsewhere.deviceCode = "other";
    elsewhere.tokenLogin = true;
    elsewhere.token = relogin.token;
    EXPECT_EQ(m_accounts.Login(elsewhere).code, 10004);
}

TEST_F(AccountServiceTest, VerifyCodesWaitAMinuteAndAreUsedUpOnce) {
    const std::string phone = "+8613900000007";
    // The arguments run (purpose, phone) here but (phone, purpose) in PendingVerifyCode and
    // ConsumeVerifyCode.
    const auto first = m_accounts.RequestVerifyCode(0, phone);
    EXPECT_EQ(first.code, 10108);
    EXPECT_EQ(first.waitSeconds, 60);
    const auto second = m_accounts.RequestVerifyCode(0, phone);
    // 10110 refuses a second request within the minute and reports the seconds left, somewhere
    // between 1 and 60.
    EXPECT_EQ(second.code, 10110);
    EXPECT_GT(second.waitSeconds, 0);
    EXPECT_LE(second.waitSeconds, 60);

    const auto code = m_accounts.PendingVerifyCode(phone, 0);
    ASSERT_TRUE(code.has_value());
    // A code is always at least 100000.
    EXPECT_GE(*code, 100000u);
    EXPECT_EQ(m_accounts.ConsumeVerifyCode(phone, 0, *code + 1), AccountService::CodeCheck::Wrong);
    EXPECT_EQ(m_accounts.ConsumeVerifyCode(phone, 0, *code), AccountService::CodeCheck::Ok);
    // The correct code is refused once used, so a consumed code counts as Wrong, not as a separate
    // result.
    EXPECT_EQ(m_accounts.ConsumeVerifyCode(phone, 0, *code), AccountService::CodeCheck::Wrong)
        << "a code works once";

    // The code went to the outbox, where the person running the platform reads it.
    EXPECT_NE(testkit::ReadText(m_storage.DataDir() / "sms-outbox.log").find(std::to_string(*code)),
              std::string::npos);
}

// Asking for a new code every minute must not buy five more guesses each
// time: the new code inherits the wrong tries of the one it replaces, and
// only a code that was used lets the count start over.
TEST_F(AccountServiceTest, ANewVerifyCodeKeepsTheWrongTries) {
    const std::string phone = "+8613900000017";
    // Shifts issued back 61 seconds on every row of verify_codes, for all phones and purposes, so
    // the next request is past its minute; it returns 0 if no code is pending.
    auto newCode = [&] {
        {
            // A minute has passed since the last code.
            auto& db = m_storage.Db();
            auto lock = db.Lock();
            EXPECT_TRUE(db.Exec("UPDATE verify_codes SET issued = issued - 61"));
        }
        EXPECT_EQ(m_accounts.RequestVerifyCode(0, phone).code, 10108);
        const auto code = m_accounts.PendingVerifyCode(phone, 0);
        return code.value_or(0);
    };
    ASSERT_EQ(m_accounts.RequestVerifyCode(0, phone).code, 10108);
    std::uint32_t code = *m_accounts.PendingVerifyCode(phone, 0);
    for (int i = 0; i < 3; ++i) {
        // XOR with 1 flips the lowest bit, so the guess always differs from the real code.
        EXPECT_EQ(m_accounts.ConsumeVerifyCode(phone, 0, code ^ 1),
                  AccountService::CodeCheck::Wrong);
    }
    code = newCode();
    ASSERT_NE(code, 0u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(m_accounts.ConsumeVerifyCode(phone, 0, code ^ 1),
                  AccountService::CodeCheck::Wrong);
    }
    // Three wrong tries on the first code plus two on the second make five, so even the right
    // second code is refused.
    EXPECT_EQ(m_accounts.ConsumeVerifyCode(phone, 0, code), AccountService::CodeCheck::Wrong)
        << "five wrong tries across two codes use up the second";
    code = newCode();
    EXPECT_EQ(m_accounts.ConsumeVerifyCode(phone, 0, code), AccountService::CodeCheck::Wrong)
        << "a third code does not start over either";

    // Only a used code lets the count start over.
    const std::string other = "+8613900000018";
    ASSERT_EQ(m_accounts.RequestVerifyCode(0, other).code, 10108);
    EXPECT_EQ(m_accounts.ConsumeVerifyCode(other, 0, *m_accounts.PendingVerifyCode(other, 0)),
              AccountService::CodeCheck::Ok);
    {
        auto& db = m_storage.Db();
        auto lock = db.Lock();
        ASSERT_TRUE(db.Exec("UPDATE verify_codes SET issued = issued - 61"));
    }
    ASSERT_EQ(m_accounts.RequestVerifyCode(0, other).code, 10108);
    const std::uint32_t fresh = *m_accounts.PendingVerifyCode(other, 0);
    // After a successful use the count starts at zero: four wrong tries stay under the limit that
    // five reached above, so the right code still works.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(m_accounts.ConsumeVerifyCode(other, 0, fresh ^ 1),
                  AccountService::CodeCheck::Wrong);
    }
    EXPECT_EQ(m_accounts.ConsumeVerifyCode(other, 0, fresh), AccountService::CodeCheck::Ok);
}

TEST_F(AccountServiceTest, VerifyCodeRequestsAreCheckedAgainstTheAccounts) {
    Register("+8613900000008", "pw123456");
    const struct {
        std::uint16_t purpose;
        const char* phone;
        std::uint16_t code;
    } cases[] = {
        {0, "+8613900000008", 10112}, // registering a registered phone
        {1, "+8613900000009", 10113}, // resetting an unknown phone
        {1, "+8613900000008", 10108}, {5, "+8613900000010", 10108},
        {0, "13900000010", 13055},    // no +86
        {0, "+86139000000", 13055},   // too short
        {7, "+8613900000011", 13055}, // unknown purpose
    };
    for (const auto& c : cases) {
        EXPECT_EQ(m_accounts.RequestVerifyCode(c.purpose, c.phone).code, c.code)
            << c.phone << " purpose " << c.purpose;
    }
}

TEST_F(AccountServiceTest, RegistrationRefusals) {
    Register("+8613900000012", "pw123456");
    auto request = [this](const std::string& account, std::uint32_t code) {
        AccountService::RegisterRequest r;
        r.account = account;
        r.password = Cipher("pw123456");
        r.verifyCode = code;
        return m_accounts.Register(r).code;
    };
    // 10101 is an account already registered; the verify code is not the reason, since none was
    // requested for it.
    EXPECT_EQ(request("+8613900000012", 123456), 10101);
    EXPECT_EQ(request("13900000013", 123456), 10102);
    // An account that is not a well-formed phone number, SQL text included, gets the same 10102 as
    // one without +86.
    EXPECT_EQ(request("+86139000000'; DROP TABLE accounts; --", 1), 10102);
    m_accounts.RequestVerifyCode(0, "+8613900000013");
    const auto code = *m_accounts.PendingVerifyCode("+8613900000013", 0);
    // The code was requested for purpose 0, registration; a wrong code gets 10111, the right one
    // 10100.
    EXPECT_EQ(request("+8613900000013", code ^ 1), 10111);
    EXPECT_EQ(request("+8613900000013", code), 10100);
}

TEST_F(AccountServiceTest, PasswordResetAndChange) {
    const auto session = Register("+8613900000014", "old-password");
    auto fromLaptop = PasswordLogin("+8613900000014", Cipher("old-password"));
    fromLaptop.deviceCode = "laptop";
    const auto other = m_accounts.Login(fromLaptop);
    ASSERT_EQ(other.code, 10000);

    AccountService::ModifyPasswordRequest change;
    change.header = session;
    change.oldPassword = Cipher("not-the-old-one");
    change.newPassword = Cipher("new-password");
    // 10116 is a wrong old password; 10106 is a successful change.
    EXPECT_EQ(m_accounts.ModifyPassword(change), 10116);
    change.oldPassword = Cipher("old-password");
    EXPECT_EQ(m_accounts.ModifyPassword(change), 10106);
    EXPECT_TRUE(m_accounts.CheckSession(session)) << "the changing session stays";
    // The laptop session is checked with its own device code, so its refusal comes from the
    // password change and not from a device mismatch.
    EXPECT_FALSE(m_accounts.CheckSession(Header("+8613900000014", other.token, "laptop")))
        << "every other session ends";
    EXPECT_EQ(m_accounts.Login(PasswordLogin("+8613900000014", Cipher("new-password"))).code,
              10000);

    AccountService::ModifyPasswordRequest reset;
    reset.byPhone = true;
    reset.cellphone = "+8613900000014";
    reset.newPassword = Cipher("reset-password");
    reset.verifyCode = 1;
    // A reset by phone with a code never issued for purpose 1 gets 10114.
    EXPECT_EQ(m_accounts.ModifyPassword(reset), 10114);
    m_accounts.RequestVerifyCode(1, "+8613900000014");
    reset.verifyCode = *m_accounts.PendingVerifyCode("+8613900000014", 1);
    EXPECT_EQ(m_accounts.ModifyPassword(reset), 10106);
    // Unlike a change, a reset ends even the session given to the request.
    EXPECT_FALSE(m_accounts.CheckSession(session)) << "a reset ends every session";
    EXPECT_EQ(m_accounts.Login(PasswordLogin("+8613900000014", Cipher("reset-password"))).code,
              10000);

    // The same request with an unknown phone gets 10115.
    reset.cellphone = "+8613900000099";
    EXPECT_EQ(m_accounts.ModifyPassword(reset), 10115);
    change.header.token = "stale";
    // A change whose header carries a token the service does not know gets 100.
    EXPECT_EQ(m_accounts.ModifyPassword(change), 100);
}

// 14020 accepts a property and 14019 refuses it: a value of the wrong JSON type, a gender of 256,
// a key that is not a profile field, text that is not JSON, and an object with no keys.
TEST_F(AccountServiceTest, UserPropertiesTakeOnlyKnownKeysWithinTheirBounds) {
    Register("+8613900000015", "pw123456");
    const struct {
        const char* property;
        std::uint16_t code;
    } cases[] = {
        {R"({"nickname":"新的名字"})", 14020},
        {R"({"gender":2})", 14020},
        {R"({"state":"'); DELETE FROM accounts; --"})", 14020},
        {R"({"cover":"3,0123456789_1"})", 14020},
        {R"({"gender":"2"})", 14019},
        {R"({"gender":256})", 14019},
        {R"({"password_hash":"x"})", 14019},
        {R"({"nickname":1})", 14019},
        {"not json", 14019},
        {"{}", 14019},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(m_accounts.SetUserProperty("+8613900000015", c.property), c.code) << c.property;
    }
    const std::string longName(65, 'n');
    // A 65-byte nickname is over the bound and is refused like any other bad value.
    EXPECT_EQ(m_accounts.SetUserProperty("+8613900000015", "{\"nickname\":\"" + longName + "\"}"),
              14019);
    // The profile keeps only the accepted values, so the refused ones above changed nothing.
    const auto profile = m_accounts.GetProfile("+8613900000015");
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->nickname, "新的名字");
    EXPECT_EQ(profile->gender, 2);
    EXPECT_EQ(profile->state, "'); DELETE FROM accounts; --") << "kept as text, never run";
    EXPECT_EQ(profile->cover, "3,0123456789_1");
}

// One browser is one WeChat user: its cookie, not the nickname it types,
// decides the account, and each confirmation needs the page's one-time value.
TEST_F(AccountServiceTest, WeixinLoginMakesOneAccountPerWeixinUser) {
    // An empty cookie opens a new browser; the page answers with a cookie for it and a one-time
    // value.
    const auto page = m_weixin.OpenPage("");
    ASSERT_TRUE(page);
    // IssueCode needs both the cookie and the page value and returns an empty code when either is
    // missing.
    EXPECT_TRUE(m_weixin.IssueCode(page->cookie, "", "小明").empty());
    EXPECT_TRUE(m_weixin.IssueCode("", page->value, "小明").empty());
    const std::string code = m_weixin.IssueCode(page->cookie, page->value, "小明");
    ASSERT_FALSE(code.empty());
    EXPECT_TRUE(m_weixin.IssueCode(page->cookie, page->value, "小明").empty())
        << "a page value confirms once";
    // ExchangeCode turns a code into the user's openId, unionId and access token, once only.
    EXPECT_FALSE(m_weixin.ExchangeCode("wrong").has_value());
    const auto exchange = m_weixin.ExchangeCode(code);
    ASSERT_TRUE(exchange);
    EXPECT_FALSE(m_weixin.ExchangeCode(code).has_value()) << "codes are single-use";

    // The fields go in by position; the later logins leave the nickname, phone and code empty and
    // still succeed.
    platform::WeixinService::LoginRequest login{exchange->openId,
                                                exchange->unionId,
                                                exchange->accessToken,
                                                "小明",
                                                "+8613000000000",
                                                1,
                                                code};
    auto forged = login;
    forged.unionId = "u-someone-else";
    // Changing only the unionId is enough to fail the check with this error text.
    EXPECT_EQ(m_weixin.Login(forged).error, "ERR_LOGIN_WEIXIN_CHECK_VERIFY_FAILED");
    const auto first = m_weixin.Login(login);
    ASSERT_TRUE(first.ok) << first.error;
    EXPECT_EQ(first.nickname, "小明");
    // The session carries no device: its first use binds it to that use's
    // signature, and another signature is refused from then on.
    EXPECT_TRUE(m_accounts.CheckSession({first.account, "signature-of-device-a", first.token}));
    EXPECT_FALSE(m_accounts.CheckSession({first.account, "signature-of-device-b", first.token}));
    EXPECT_TRUE(m_accounts.CheckSession({first.account, "signature-of-device-a", first.token}));

    // The same browser again is the same WeChat user and the same account.
    const auto reopened = m_weixin.OpenPage(page->cookie);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->cookie, page->cookie);
    // The code from the reopened page exchanges to the unionId of the first page, because the
    // cookie is the same.
    const auto again =
        m_weixin.ExchangeCode(m_weixin.IssueCode(reopened->cookie, reopened->value, "小明"));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->unionId, exchange->unionId);
    const auto second =
        m_weixin.Login({again->openId, again->unionId, again->accessToken, "", "", 1, ""});
    ASSERT_TRUE(second.ok);
    // The second login finds the account the first one created rather than making another.
    EXPECT_EQ(second.account, first.account);

    // Another browser typing the same nickname is another WeChat user.
    const auto other = m_weixin.OpenPage("");
    ASSERT_TRUE(other);
    const auto stranger =
        m_weixin.ExchangeCode(m_weixin.IssueCode(other->cookie, other->value, "小明"));
    ASSERT_TRUE(stranger);
    // A new cookie yields a different unionId, whatever nickname is typed.
    EXPECT_NE(stranger->unionId, exchange->unionId);
    const auto third =
        m_weixin.Login({stranger->openId, stranger->unionId, stranger->accessToken, "", "", 1, ""});
    ASSERT_TRUE(third.ok);
    EXPECT_NE(third.account, first.account);
}

} // namespace

namespace {

// The demo account written on first start logs in with the password in the
// file, exactly as an author would type it.
TEST(PlatformSeed, DemoAccountLogsInWithThePasswordInItsFile) {
    testkit::TempDir dir;
    platform::Platform platform;
    platform::PlatformOptions options;
    options.dataDir = dir.Path() / "data";
    std::string error;
    // Open writes the seed data, the demo account's file among it, into the new data folder.
    ASSERT_TRUE(platform.Open(options, error)) << error;
    const std::string text = testkit::ReadText(options.dataDir / "demo-account.txt");
    const auto at = text.find("password=");
    ASSERT_NE(at, std::string::npos);
    // 9 is the length of "password=". For "password=abc\n" found at offset 0, the value starts at
    // 9 and the newline sits at 12, so the length is 12 - 0 - 9 = 3, which gives "abc".
    const std::string password = text.substr(at + 9, text.find('\n', at) - at - 9);

    AccountService::LoginRequest request;
    request.account = platform::SeedData::kDemoAccount;
    // The password travels as the MD5 hex encrypted with the platform's public key; a failed
    // encryption becomes an empty password, which Login refuses, so the check below fails.
    request.password = platform::RsaKeyPair::EncryptWithPublicPem(platform.Keys().PublicPem(),
                                                                  core::Md5Hex(password))
                           .value_or("");
    EXPECT_EQ(platform.Accounts().Login(request).code, 10000);
    // The seeded save_book_cfg entry must match this JSON text exactly, key order included.
    EXPECT_EQ(platform.Configs().Get("save_book_cfg").content,
              R"({"compress":true,"encrypt":true,"policy":1})");
}

} // namespace
