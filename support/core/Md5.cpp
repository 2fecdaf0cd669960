/*
 * Hashes the bytes with OpenSSL's one-shot EVP_Digest using MD5 and spells each digest byte as two
 * lowercase hex characters, high nibble first; a failed digest yields an empty string.
 */
#include "support/core/Md5.h"

#include <openssl/evp.h>

namespace core {

std::string Md5Hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_md5(), nullptr) != 1) {
        return {};
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text(static_cast<std::size_t>(size) * 2, '0');
    for (unsigned int i = 0; i < size; ++i) {
        text[2 * i] = kHex[digest[i] >> 4];
        text[2 * i + 1] = kHex[digest[i] & 0x0f];
    }
    return text;
}

} // namespace core
