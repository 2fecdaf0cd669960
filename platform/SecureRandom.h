#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Random values from the operating system's generator (OpenSSL RAND_bytes).
// Tokens, keys, salts, verify codes and file ids all come from here.
class SecureRandom {
public:
    // `bytes` random bytes as lowercase hexadecimal (2 * bytes characters).
    static std::string Hex(std::size_t bytes);
    // `bytes` random bytes.
    static std::string Bytes(std::size_t bytes);
    // A uniformly chosen number in [low, high].
    static std::uint64_t Between(std::uint64_t low, std::uint64_t high);
};

} // namespace platform
