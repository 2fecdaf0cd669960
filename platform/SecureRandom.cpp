/*
 * Turns OpenSSL's RAND_bytes into raw bytes, lowercase hex and uniform integers in a closed range.
 * Hex and Between both draw through Bytes, so a generator failure aborts the process from any of
 * them.
 */
#include "platform/SecureRandom.h"

#include <cstdlib>
#include <openssl/rand.h>

namespace platform {

std::string SecureRandom::Bytes(std::size_t bytes) {
    std::string out(bytes, '\0');
    // Zero bytes skips the call and returns an empty string.
    if (bytes > 0 &&
        RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(bytes)) != 1) {
        // Without randomness no token or key may be handed out.
        std::abort();
    }
    return out;
}

std::string SecureRandom::Hex(std::size_t bytes) {
    static const char kDigits[] = "0123456789abcdef";
    const std::string raw = Bytes(bytes);
    std::string out;
    out.reserve(raw.size() * 2);
    for (unsigned char c : raw) {
        // High nibble first: a byte 0xA7 becomes "a7".
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

std::uint64_t SecureRandom::Between(std::uint64_t low, std::uint64_t high) {
    if (high <= low) {
        return low;
    }
    const std::uint64_t span = high - low + 1;
    // Rejection sampling keeps the choice uniform.
    const std::uint64_t limit = span == 0 ? 0 : UINT64_MAX - (UINT64_MAX % span);
    for (;;) {
        std::uint64_t value = 0;
        const std::string raw = Bytes(sizeof value);
        for (unsigned char c : raw) {
            value = (value << 8) | c;
        }
        if (span == 0) {
            return value;
        }
        if (value < limit) {
            return low + value % span;
        }
    }
}

} // namespace platform
