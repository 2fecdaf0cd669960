#pragma once

#include <memory>
#include <openssl/evp.h>
#include <string_view>

namespace protocol {

struct RsaKeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using RsaKeyPtr = std::unique_ptr<EVP_PKEY, RsaKeyDeleter>;

// Reads an RSA key of the given selection (EVP_PKEY_PUBLIC_KEY,
// EVP_PKEY_KEYPAIR) from PEM text; null for anything else.
RsaKeyPtr ReadRsaKey(std::string_view pem, int selection);

} // namespace protocol
