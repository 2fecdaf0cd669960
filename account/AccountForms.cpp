/*
 * Validates the account dialogs' typed input and converts it into what the server takes. The two
 * Check functions run fixed checks in order and return the first refusal's message, or an empty
 * string when every check passes. Phone and password lengths are counted in UTF-8 characters, not
 * bytes. VerifyCodeNumber turns typed digits into a saturated 32-bit number, and
 * WeixinCodeFromAddress takes a WeChat OAuth code only from an address of the exact callback
 * shape.
 */
#include "account/AccountForms.h"

#include "support/core/Utf8.h"

#include <limits>

namespace account {

namespace {

bool PasswordLengthFits(std::string_view password) {
    const std::size_t length = core::Utf8CharacterCount(password);
    // Both bounds are inclusive and count characters: six two-byte characters pass and five fail,
    // whatever the byte count.
    return length >= 6 && length <= 16;
}

} // namespace

bool IsPhoneComplete(std::string_view phone) {
    return core::Utf8CharacterCount(phone) == 11;
}

std::string CheckRegistration(const RegistrationInput& input) {
    if (!IsPhoneComplete(input.phone)) {
        return "请输入正确的手机号码!";
    }
    if (input.verifyCode.empty()) {
        return "请输入验证码!";
    }
    if (!PasswordLengthFits(input.password)) {
        return "密码长度不正确，要求长度在[6-16]之间，请重新设置!";
    }
    if (input.password != input.passwordAgain) {
        return "密码输入，前后不一致，请重新设置！";
    }
    return {};
}

// Unlike registration, an empty phone gets its own message before the completeness check, and the
// two passwords are compared before their length is checked.
std::string CheckPasswordReset(const ResetInput& input) {
    if (input.phone.empty()) {
        return "手机帐号不得为空！";
    }
    if (!IsPhoneComplete(input.phone)) {
        return "请输入正确的手机号码！";
    }
    if (input.verifyCode.empty()) {
        return "请输入验证码";
    }
    if (input.password.empty()) {
        return "请输入新密码";
    }
    if (input.passwordAgain.empty()) {
        return "请再次输入新密码";
    }
    if (input.password != input.passwordAgain) {
        return "两次输入的新密码不一致";
    }
    if (!PasswordLengthFits(input.password)) {
        return "密码的长度不符合要求，请输入6~16位长度的密码！";
    }
    return {};
}

std::uint32_t VerifyCodeNumber(std::string_view typed) {
    std::uint64_t value = 0;
    for (const char c : typed) {
        if (c < '0' || c > '9') {
            break;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // The check runs after each digit, so the 64-bit accumulator never goes more than one step
        // past the 32-bit range. For example, "4294967296" returns 4294967295, and "12a3" gives 12
        // because the loop stops at the first non-digit.
        if (value > std::numeric_limits<std::uint32_t>::max()) {
            return std::numeric_limits<std::uint32_t>::max();
        }
    }
    return static_cast<std::uint32_t>(value);
}

std::optional<std::string> WeixinCodeFromAddress(std::string_view address,
                                                 std::string_view origin) {
    constexpr std::size_t kMaxCode = 128;
    if (address.find("bookh5/loginweixinpc") == std::string_view::npos) {
        return std::nullopt;
    }
    if (!origin.empty()) {
        const std::string callback = std::string(origin) + "/bookh5/loginweixinpc?";
        // This is a prefix test: the address must begin with origin plus the callback path, so the
        // path appearing later in another host's address is refused.
        if (address.substr(0, callback.size()) != callback) {
            return std::nullopt;
        }
    }
    const std::size_t code = address.find("code=");
    if (code == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t begin = code + 5;
    const std::size_t end = address.find("&state=", begin);
    // This refuses a missing "&state=", an empty code and a code longer than 128 bytes. The search
    // starts at begin, so a "&state=" placed before "code=" does not count.
    if (end == std::string_view::npos || end == begin || end - begin > kMaxCode) {
        return std::nullopt;
    }
    const std::string_view value = address.substr(begin, end - begin);
    for (const char c : value) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!allowed) {
            return std::nullopt;
        }
    }
    return std::string(value);
}

} // namespace account
