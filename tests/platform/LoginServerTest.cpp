// The login server of a started yarnly-local, through the editor's own
// message classes and reply handlers: registration with a verify code,
// password and token login, signatures, retired tokens and password changes.

#include "protocol/L2C_Resp.h"
#include "protocol/M2C_Resp.h"
#include "support/network/ErrorCodes.h"
#include "tests/platform/WireClient.h"

#include <gtest/gtest.h>

using platform_test::PendingVerifyCode;
using platform_test::WireClient;
using testkit::PlatformFixture;

namespace {

// The phone number is the account name: registration and both logins pass it, and the sessions
// report it back as account and loginAccount.
constexpr const char* kPhone = "+8613912345678";
// Contains non-ASCII characters, so registration, the logins and the password change below must
// carry multibyte UTF-8 through the password cipher unchanged.
constexpr const char* kLoginPassword = "secret-密码-1";

// SetUp starts the platform held by this fixture and TearDown stops it, so every test begins with
// a platform of its own.
class LoginServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(m_platform.Start(&error)) << error;
    }
    void TearDown() override { EXPECT_TRUE(m_platform.Stop()) << "clean exit"; }

    PlatformFixture m_platform;
};

TEST_F(LoginServerTest, RegisterThenLogInByPasswordAndBySavedToken) {
    WireClient editor(m_platform);
    L2C_Resp_VerifyCode sent;
    // The first argument is the verify-code kind; PendingVerifyCode must be given the same kind to
    // read the code back.
    ASSERT_EQ(editor.RequestVerifyCode(0, kPhone, sent), 0);
    // A fresh request is answered with 10108 and a 60-second wait.
    EXPECT_EQ(sent.code, 10108);
    EXPECT_EQ(sent.waitSeconds, 60);
    // A second request within the minute is answered with the time left.
    L2C_Resp_VerifyCode waitReply;
    ASSERT_EQ(editor.RequestVerifyCode(0, kPhone, waitReply), 0);
    // Asking again inside that minute gives 10110, and waitSeconds holds the time left, within
    // 1..60.
    EXPECT_EQ(waitReply.code, 10110);
    EXPECT_GT(waitReply.waitSeconds, 0);
    EXPECT_LE(waitReply.waitSeconds, 60);
    // TakeShown empties the texts the handlers showed, so each later check sees only what came
    // since the last call.
    EXPECT_TRUE(editor.TakeShown().empty()) << "neither code shows a text";

    // Read straight from the fixture, with 0 meaning no code is pending.
    const std::uint32_t code = PendingVerifyCode(m_platform, kPhone, 0);
    ASSERT_NE(code, 0u);
    // Any value but the real code will do: 123456 gives 123457, and 999999 maps to 100000, so the
    // wrong value stays within 100000..999999.
    EXPECT_EQ(editor.Register(editor.RegisterRequest(kPhone, kLoginPassword,
                                                     code == 999999 ? 100000 : code + 1)),
              network::kRejected);
    // The refused attempt does not use up the code; the same value registers next.
    EXPECT_EQ(editor.TakeShown(), std::vector<std::string>{"注册失败，验证码错误，请重新填写"});

    // The fourth argument is the nickname, checked again after the password login below.
    ASSERT_EQ(editor.Register(editor.RegisterRequest(kPhone, kLoginPassword, code, "小说家")), 0);
    const SessionInfo registered = editor.State().Session();
    EXPECT_EQ(registered.account, kPhone);
    EXPECT_EQ(registered.token.size(), 32u);

    // The session from the registration already serves the main server.
    ASSERT_TRUE(editor.RefreshBookList());

    // An explicit device code and IMEI make this client a different device; later clients reuse
    // such pairs to be the same device or a new one.
    WireClient other(m_platform, "fedcba9876543210fedcba9876543210", "imei-2");
    ASSERT_TRUE(other.LoginWithPassword(kPhone, kLoginPassword));
    const SessionInfo session = other.State().Session();
    EXPECT_EQ(session.account, kPhone);
    EXPECT_EQ(session.loginAccount, kPhone);
    EXPECT_NE(session.token, registered.token);
    EXPECT_EQ(other.State().User()->nickname, "小说家");

    // The saved token logs in again on the same device, and keeps its token.
    WireClient again(m_platform, other.DeviceCode(), other.Imei());
    // Same device pair as `other`, with the token it was given.
    ASSERT_EQ(again.Login(again.TokenLoginRequest(kPhone, session.token)), 0);
    EXPECT_EQ(again.State().Session().token, session.token);
    ASSERT_TRUE(again.RefreshBookList());
    // ... but not on another device.
    WireClient stranger(m_platform, "00000000000000000000000000000000", "imei-3");
    // The same token from another device pair is refused, and the handler shows the logged-out
    // text.
    EXPECT_EQ(stranger.Login(stranger.TokenLoginRequest(kPhone, session.token)),
              network::kRejected);
    EXPECT_EQ(stranger.TakeShown(), std::vector<std::string>{"帐号已退出，请重新登录"});

    const struct {
        const char* account;
        const char* password;
        const char* shown;
    } refused[] = {
        {kPhone, "wrong password", "登录失败，帐号或密码错误"},
        {"+8613000000009", kLoginPassword, "登录失败，帐号不存在"},
    };
    for (const auto& c : refused) {
        // A new client per case keeps shown texts and login state from carrying between cases.
        WireClient client(m_platform);
        EXPECT_FALSE(client.LoginWithPassword(c.account, c.password)) << c.account;
        EXPECT_EQ(client.TakeShown(), std::vector<std::string>{c.shown}) << c.account;
        EXPECT_FALSE(client.State().IsLoggedIn());
    }
}

TEST_F(LoginServerTest, LoginAndRegistrationMustCarryTheSharedSignature) {
    WireClient editor(m_platform);
    ASSERT_EQ(editor.RequestVerifyCode(0, kPhone), 0);
    const std::uint32_t code = PendingVerifyCode(m_platform, kPhone, 0);
    ASSERT_NE(code, 0u);

    // Settings other than the shared ones; RegisterSignature and LoginSignature without this
    // argument sign with the shared ones.
    const protocol::SignatureSettings foreign{"Abcdef", "Wxyz"};
    C2L_Req_RegisterPC foreignRegistration = editor.RegisterRequest(kPhone, kLoginPassword, code);
    foreignRegistration.signature = protocol::RegisterSignature(foreignRegistration, foreign);
    // Signed correctly, then the nickname is changed, so the signature no longer matches the
    // fields.
    C2L_Req_RegisterPC tampered = editor.RegisterRequest(kPhone, kLoginPassword, code);
    tampered.signature = protocol::RegisterSignature(tampered);
    tampered.nickname = "改过的";
    for (auto* request : {&foreignRegistration, &tampered}) {
        EXPECT_EQ(editor.Register(*request), network::kRejected);
        EXPECT_EQ(editor.TakeShown(), std::vector<std::string>{"网络错误，请重新注册"});
    }
    // Refused before anything was looked up: the code is still good and the
    // phone still free.
    ASSERT_EQ(editor.Register(editor.RegisterRequest(kPhone, kLoginPassword, code)), 0);

    // Three failing signatures: foreign settings, an IMEI changed after signing, and 32 '0'
    // characters.
    C2L_Req_LoginPC foreignLogin = editor.PasswordLoginRequest(kPhone, kLoginPassword);
    foreignLogin.signature = protocol::LoginSignature(foreignLogin, foreign);
    C2L_Req_LoginPC swapped = editor.PasswordLoginRequest(kPhone, kLoginPassword);
    swapped.signature = protocol::LoginSignature(swapped);
    swapped.imei = "imei-of-another-device";
    C2L_Req_LoginPC unsignedLogin = editor.PasswordLoginRequest(kPhone, kLoginPassword);
    unsignedLogin.signature = std::string(32, '0');
    for (auto* request : {&foreignLogin, &swapped, &unsignedLogin}) {
        WireClient client(m_platform);
        EXPECT_EQ(client.Login(*request), network::kRejected);
        EXPECT_EQ(client.TakeShown(), std::vector<std::string>{"登录失败，当前登录方式异常"});
        EXPECT_FALSE(client.State().IsLoggedIn());
    }
}

TEST_F(LoginServerTest, RetiredTokensAreRefusedEverywhere) {
    WireClient first(m_platform);
    ASSERT_TRUE(first.RegisterAndLogin(kPhone, kLoginPassword));
    const std::string oldToken = first.State().Session().token;

    // Logging in again on the same device retires the token it had.
    WireClient second(m_platform, first.DeviceCode(), first.Imei());
    // second shares first's device pair, so this login replaces the session first held.
    ASSERT_TRUE(second.LoginWithPassword(kPhone, kLoginPassword));
    EXPECT_EQ(second.Login(second.TokenLoginRequest(kPhone, oldToken)), network::kRejected);
    EXPECT_EQ(second.TakeShown(), std::vector<std::string>{"帐号已退出，请重新登录"});

    // The editor holding the old token is told to log in again, and is
    // logged out by its handler.
    EXPECT_FALSE(first.RefreshBookList());
    EXPECT_EQ(first.TakeShown(), std::vector<std::string>{"请求超时，请重新登录"});
    EXPECT_FALSE(first.State().IsLoggedIn());

    // A password change keeps the session that made it and ends the others.
    WireClient laptop(m_platform, "11111111111111111111111111111111", "imei-laptop");
    ASSERT_TRUE(laptop.LoginWithPassword(kPhone, kLoginPassword));
    // second logs in again, so the change below is made from a live session of its own.
    ASSERT_TRUE(second.LoginWithPassword(kPhone, kLoginPassword));
    // Authorized by second's account, signature and token; both passwords travel as PasswordCipher
    // output.
    C2L_Req_ModifyPassword change;
    const MainHeader header = second.Header();
    change.account = header.account;
    change.signature = header.signature;
    change.token = header.token;
    change.oldPassword = platform_test::PasswordCipher(m_platform, kLoginPassword);
    change.newPassword = platform_test::PasswordCipher(m_platform, "新的密码");
    ASSERT_EQ(second.Send(change), 0);
    EXPECT_TRUE(second.RefreshBookList());
    EXPECT_FALSE(laptop.RefreshBookList());
    EXPECT_FALSE(laptop.State().IsLoggedIn());

    WireClient fresh(m_platform, "33333333333333333333333333333333", "imei-fresh");
    EXPECT_FALSE(fresh.LoginWithPassword(kPhone, kLoginPassword));
    EXPECT_TRUE(fresh.LoginWithPassword(kPhone, "新的密码"));

    // A reset by phone ends every session.
    ASSERT_EQ(fresh.RequestVerifyCode(1, kPhone), 0);
    // A reset carries no token or signature: byPhone, the number and the kind-1 code stand in for
    // a session.
    C2L_Req_ModifyPassword reset;
    reset.byPhone = 1;
    reset.cellphone = kPhone;
    reset.newPassword = platform_test::PasswordCipher(m_platform, "第三个密码");
    reset.verifyCode = PendingVerifyCode(m_platform, kPhone, 1);
    ASSERT_EQ(fresh.Send(reset), 0);
    // Every session ends, the one that asked for the reset included.
    EXPECT_FALSE(second.RefreshBookList());
    EXPECT_FALSE(fresh.RefreshBookList());
    EXPECT_TRUE(fresh.LoginWithPassword(kPhone, "第三个密码"));
}

TEST_F(LoginServerTest, PhoneBindingChecksTheSessionAndTheCode) {
    WireClient editor(m_platform);
    ASSERT_TRUE(editor.RegisterAndLogin(kPhone, kLoginPassword));
    WireClient holder(m_platform, "22222222222222222222222222222222", "imei-holder");
    // A second registered number, so binding it to editor's account can be refused as taken.
    ASSERT_TRUE(holder.RegisterAndLogin("+8613911112222", kLoginPassword));

    const std::string phone = "+8613700001111";
    ASSERT_EQ(editor.RequestVerifyCode(5, phone), 0);
    const std::uint32_t code = PendingVerifyCode(m_platform, phone, 5);
    ASSERT_NE(code, 0u);
    // Sends under editor's live header and returns the reply code through ReplyCode.
    auto bind = [&editor](const std::string& cellphone, std::uint32_t value) {
        C2L_Req_Authenticate request;
        request.header = editor.Header();
        request.cellphone = cellphone;
        request.verifyCode = value;
        return editor.ReplyCode(request);
    };
    // The wrong code comes first and gets 14027; the real code is still pending for the last
    // attempt.
    EXPECT_EQ(bind(phone, code == 999999 ? 100000 : code + 1), 14027);
    // The taken number gets 14023 even with the real code, and the code survives it.
    EXPECT_EQ(bind("+8613911112222", code), 14023) << "another account's phone";
    // The free number with the real code gets 14015.
    EXPECT_EQ(bind(phone, code), 14015);

    C2L_Req_Authenticate forged;
    forged.header = editor.Header();
    // A signature of 32 'f' characters matches no session and gets 100, the code the main server
    // gives such headers.
    forged.header.signature = std::string(32, 'f');
    forged.cellphone = phone;
    EXPECT_EQ(editor.ReplyCode(forged), 100);
}

} // namespace
