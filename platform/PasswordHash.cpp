/*
 * Turns the MD5 text an editor sends into a salted PBKDF2-HMAC-SHA256 hash stored as four parts
 * separated by '$', and checks a candidate against such a text. Make always uses kIterations and a
 * fresh 16-byte salt. Verify reads the iteration count and salt back out of the stored text, so
 * hashes made with other counts still verify. Both go through Derive, and the hex helpers convert
 * the binary salt and hash to text and back.
 */
#include "platform/PasswordHash.h"

#include "platform/SecureRandom.h"

#include <charconv>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <vector>

namespace platform {

namespace {

constexpr std::string_view kScheme = "pbkdf2-sha256";

// Writes lowercase hex, high nibble first: byte 0x3c gives "3c".
std::string ToHex(const unsigned char* bytes, std::size_t length) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < length; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 15];
    }
    return out;
}

// Fails on odd length or on any pair that is not two hex digits; the end-pointer check rejects a
// pair that from_chars only partly consumed.
bool FromHex(std::string_view hex, std::string& out) {
    if (hex.size() % 2 != 0) {
        return false;
    }
    out.clear();
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        unsigned value = 0;
        const auto result = std::from_chars(hex.data() + i, hex.data() + i + 2, value, 16);
        if (result.ec != std::errc() || result.ptr != hex.data() + i + 2) {
            return false;
        }
        out += static_cast<char>(value);
    }
    return true;
}

// The output is 32 bytes, the SHA-256 size; on failure it returns empty, which Verify then rejects
// through its size comparison.
std::string Derive(std::string_view md5Text, const std::string& salt, int iterations) {
    unsigned char out[32];
    if (PKCS5_PBKDF2_HMAC(md5Text.data(), static_cast<int>(md5Text.size()),
                          reinterpret_cast<const unsigned char*>(salt.data()),
                          static_cast<int>(salt.size()), iterations, EVP_sha256(), sizeof out,
                          out) != 1) {
        return {};
    }
    return std::string(reinterpret_cast<const char*>(out), sizeof out);
}

} // namespace

// Uppercase digits are rejected.
bool PasswordHash::IsMd5Text(std::string_view text) {
    if (text.size() != 32) {
        return false;
    }
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

std::string PasswordHash::Make(std::string_view md5Text) {
    const std::string salt = SecureRandom::Bytes(16);
    const std::string hash = Derive(md5Text, salt, kIterations);
    return std::string(kScheme) + "$" + std::to_string(kIterations) + "$" +
           ToHex(reinterpret_cast<const unsigned char*>(salt.data()), salt.size()) + "$" +
           ToHex(reinterpret_cast<const unsigned char*>(hash.data()), hash.size());
}

// The text is split at every '$': "a$b$c$d" gives four parts, while an extra '$' gives five and is
// rejected.
bool PasswordHash::Verify(std::string_view md5Text, std::string_view stored) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dollar = stored.find('$', start);
        parts.push_back(stored.substr(start, dollar - start));
        if (dollar == std::string_view::npos) {
            break;
        }
        start = dollar + 1;
    }
    if (parts.size() != 4 || parts[0] != kScheme) {
        return false;
    }
    int iterations = 0;
    const auto result =
        std::from_chars(parts[1].data(), parts[1].data() + parts[1].size(), iterations);
    // Stored counts outside 1 to 10,000,000 are refused, which bounds the work one check can cost.
    if (result.ec != std::errc() || iterations < 1 || iterations > 10'000'000) {
        return false;
    }
    std::string salt;
    std::string expected;
    // The hash must decode to exactly 32 bytes (64 hex characters); the salt length is not
    // checked, so any even-length hex text is used as the salt.
    if (!FromHex(parts[2], salt) || !FromHex(parts[3], expected) || expected.size() != 32) {
        return false;
    }
    const std::string actual = Derive(md5Text, salt, iterations);
    // CRYPTO_memcmp takes the same time wherever the first differing byte lies.
    return actual.size() == expected.size() &&
           CRYPTO_memcmp(actual.data(), expected.data(), actual.size()) == 0;
}

} // namespace platform
