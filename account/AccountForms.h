#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace account {

// What the registration dialog sends, as typed.
struct RegistrationInput {
    std::string phone; // 11 characters; "+86" goes in front
    std::string verifyCode;
    std::string password;
    std::string passwordAgain;
    std::string nickname;
    bool rememberChecked = true;
    bool autoLoginChecked = true;
};

// What the password reset dialog sends, as typed.
struct ResetInput {
    std::string phone;
    std::string verifyCode;
    std::string password;
    std::string passwordAgain;
};

// Verify-code purposes of the login server.
inline constexpr std::uint16_t kCodeForRegistration = 0;
inline constexpr std::uint16_t kCodeForReset = 1;

// Whether a phone field is ready for a verify-code request: exactly 11
// characters.
bool IsPhoneComplete(std::string_view phone);

// The registration dialog's checks in their order; the first refusal's
// message, or "" when the form may be sent.
std::string CheckRegistration(const RegistrationInput& input);
// The reset dialog's checks in their order; the first refusal, or "".
std::string CheckPasswordReset(const ResetInput& input);

// A verify code as the server takes it: the leading decimal digits, 0 when
// there are none, saturated at the largest 32-bit value.
std::uint32_t VerifyCodeNumber(std::string_view typed);

// The OAuth code of a WeChat login, read from an address the login page is
// about to open: the address must hold "bookh5/loginweixinpc", "code=" and
// "&state=", and the code is the text between "code=" and "&state=". The
// address comes from a web page, so it must also lie on the platform's web
// server (`origin`, "http://host:port", when not empty) with the callback's
// path, and only a code of 1 to 128 letters, digits, '-' and '_' is taken;
// anything else is not a callback.
std::optional<std::string> WeixinCodeFromAddress(std::string_view address,
                                                 std::string_view origin = {});

// The cellphone sent with a WeChat login that skips the phone binding.
inline constexpr const char* kWeixinPlaceholderPhone = "+8613800000000";

} // namespace account
