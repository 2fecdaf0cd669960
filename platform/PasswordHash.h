#pragma once

#include <string>
#include <string_view>

namespace platform {

// Stored form of a password: PBKDF2-HMAC-SHA256 over the MD5 text the editor
// sends (never the password itself, which the server never sees), with a
// random salt per account. Text form: "pbkdf2-sha256$ITERATIONS$SALT$HASH"
// (hexadecimal), so that the cost can be raised later without losing
// accounts.
class PasswordHash {
public:
    static constexpr int kIterations = 100000;

    static std::string Make(std::string_view md5Text);
    // Constant-time comparison; false for any stored text it cannot read.
    static bool Verify(std::string_view md5Text, std::string_view stored);
    // True for 32 lowercase hexadecimal characters.
    static bool IsMd5Text(std::string_view text);
};

} // namespace platform
