// The registration and reset forms' checks, verify-code numbers and the
// WeChat callback address, without a screen.

#include "account/AccountForms.h"

#include <string>

#include <gtest/gtest.h>

namespace {

using account::CheckPasswordReset;
using account::CheckRegistration;
using account::RegistrationInput;
using account::ResetInput;

// Each case is valid in every field before the one it breaks, so the expected text shows the order
// CheckRegistration checks in: phone, then verify code, then password length, then whether the two
// passwords agree. An empty refusal means the form is accepted. The third case has an empty code
// and two passwords that differ, and it gets the code refusal, so the code is checked before the
// passwords are compared. The 10- and 12-digit phones are both refused, so only a length of eleven
// passes.
TEST(AccountForms, RegistrationRefusesInTheDialogsOrder) {
    struct Case {
        const char* phone;
        const char* code;
        const char* password;
        const char* again;
        const char* refusal;
    };
    // The last two rows show that lengths count characters, not bytes. "密码密码密码" is 18 bytes in
    // UTF-8 but six characters, so it meets the 6 to 16 rule. An 11-character CJK phone passes, so
    // the phone check counts characters and does not require digits. A one-digit code is enough.
    const Case cases[] = {
        {"1391234567", "1234", "secret1", "secret1", "请输入正确的手机号码!"},
        {"139123456789", "1234", "secret1", "secret1", "请输入正确的手机号码!"},
        {"13912345678", "", "x", "y", "请输入验证码!"},
        {"13912345678", "1234", "12345", "12345",
         "密码长度不正确，要求长度在[6-16]之间，请重新设置!"},
        {"13912345678", "1234", "12345678901234567", "12345678901234567",
         "密码长度不正确，要求长度在[6-16]之间，请重新设置!"},
        {"13912345678", "1234", "secret1", "secret2", "密码输入，前后不一致，请重新设置！"},
        {"13912345678", "1234", "123456", "123456", ""},
        {"13912345678", "1234", "1234567890123456", "1234567890123456", ""},
        {"13912345678", "1234", "密码密码密码", "密码密码密码", ""}, // six characters
        {"一二三四五六七八九十一", "1", "secret1", "secret1", ""},   // eleven characters
    };
    for (const Case& c : cases) {
        // Every row runs under one test name, so the trace labels a failure with the row's phone
        // and password.
        SCOPED_TRACE(std::string(c.phone) + " / " + c.password);
        RegistrationInput input;
        input.phone = c.phone;
        input.verifyCode = c.code;
        input.password = c.password;
        input.passwordAgain = c.again;
        EXPECT_EQ(CheckRegistration(input), c.refusal);
    }
}

// The reset form has its own refusal texts, with different wording and punctuation from
// registration's. Here an empty phone gets its own refusal before the length check. Empty new and
// repeated passwords are refused separately, before the two are compared. Lengths are measured
// only after the passwords agree, which is why the too-short and too-long rows repeat the same
// password.
TEST(AccountForms, ResetRefusesInTheDialogsOrder) {
    struct Case {
        const char* phone;
        const char* code;
        const char* password;
        const char* again;
        const char* refusal;
    };
    const Case cases[] = {
        {"", "", "", "", "手机帐号不得为空！"},
        {"1391234567", "1", "secret1", "secret1", "请输入正确的手机号码！"},
        {"13912345678", "", "secret1", "secret1", "请输入验证码"},
        {"13912345678", "1", "", "secret1", "请输入新密码"},
        {"13912345678", "1", "secret1", "", "请再次输入新密码"},
        {"13912345678", "1", "secret1", "secret2", "两次输入的新密码不一致"},
        {"13912345678", "1", "12345", "12345", "密码的长度不符合要求，请输入6~16位长度的密码！"},
        {"13912345678", "1", "12345678901234567", "12345678901234567",
         "密码的长度不符合要求，请输入6~16位长度的密码！"},
        {"13912345678", "1", "123456", "123456", ""},
        {"13912345678", "1", "1234567890123456", "1234567890123456", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.phone) + " / " + c.password);
        // The braced initialiser fills ResetInput's members in declaration order: phone, code,
        // password, repeated password.
        EXPECT_EQ(CheckPasswordReset({c.phone, c.code, c.password, c.again}), c.refusal);
    }
}

// VerifyCodeNumber reads the leading decimal digits. "0042x9" stops at the 'x' and gives 42. Text
// without a leading digit, or empty text, gives 0. Twenty nines saturate at 4294967295, the
// largest 32-bit unsigned value, instead of wrapping. IsPhoneComplete needs eleven digits: ten is
// not enough.
TEST(AccountForms, VerifyCodeIsItsLeadingDigits) {
    EXPECT_EQ(account::VerifyCodeNumber("123456"), 123456u);
    EXPECT_EQ(account::VerifyCodeNumber("0042x9"), 42u);
    EXPECT_EQ(account::VerifyCodeNumber("abc"), 0u);
    EXPECT_EQ(account::VerifyCodeNumber(""), 0u);
    EXPECT_EQ(account::VerifyCodeNumber("99999999999999999999"), 4294967295u);
    EXPECT_FALSE(account::IsPhoneComplete("1391234567"));
    EXPECT_TRUE(account::IsPhoneComplete("13912345678"));
}

// A code is returned only when the address starts with exactly `origin` and continues with the
// path /bookh5/loginweixinpc. Other hosts are refused, and so are other ports and `origin`
// followed by more host text. The query must put a non-empty code first and then a state
// parameter, which may be empty. A code with a percent escape or a space is refused. The code may
// be 128 characters long, but not 129.
TEST(AccountForms, WeixinCodeOnlyFromThePlatformsCallback) {
    const std::string origin = "http://127.0.0.1:27123";
    struct Case {
        std::string address;
        const char* code; // nullptr: not a callback
    };
    const Case cases[] = {
        {origin + "/bookh5/loginweixinpc?code=AbC-12_x&state=yarnly", "AbC-12_x"},
        {origin + "/bookh5/loginweixinpc?code=abc&state=", "abc"},
        // Another host with the same shape is not the platform.
        {"http://evil.example/bookh5/loginweixinpc?code=abc&state=yarnly", nullptr},
        {"http://127.0.0.1:27124/bookh5/loginweixinpc?code=abc&state=yarnly", nullptr},
        {origin + ".evil.example/bookh5/loginweixinpc?code=abc&state=yarnly", nullptr},
        // Missing parts.
        {origin + "/bookh5/loginweixinpc?code=abc", nullptr},
        {origin + "/bookh5/loginweixinpc?state=yarnly&code=abc", nullptr},
        {origin + "/book/h5/weixin/loginweb?code=abc&state=yarnly", nullptr},
        {origin + "/bookh5/loginweixinpc?code=&state=yarnly", nullptr},
        // Codes of other characters or too long.
        {origin + "/bookh5/loginweixinpc?code=a%27b&state=yarnly", nullptr},
        {origin + "/bookh5/loginweixinpc?code=a b&state=yarnly", nullptr},
        {origin + "/bookh5/loginweixinpc?code=" + std::string(129, 'a') + "&state=1", nullptr},
        {origin + "/bookh5/loginweixinpc?code=" + std::string(128, 'a') + "&state=1",
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const auto code = account::WeixinCodeFromAddress(c.address, origin);
        // A null code in the table means no value may come back. Otherwise ASSERT_TRUE ends the
        // test before `*code` would read an empty optional.
        if (c.code == nullptr) {
            EXPECT_FALSE(code.has_value());
        } else {
            ASSERT_TRUE(code.has_value());
            EXPECT_EQ(*code, c.code);
        }
    }
}

} // namespace
