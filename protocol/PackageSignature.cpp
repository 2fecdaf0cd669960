/*
 * Signs and checks upgrade package bytes with RSA PKCS#1 v1.5 over SHA-256, using OpenSSL's EVP
 * digest API. Both paths read the PEM key with ReadRsaKey, take a prepared digest context from
 * StartContext, and run a one-shot sign or verify on it.
 */
#include "protocol/PackageSignature.h"

#include "protocol/RsaKey.h"

#include <memory>
#include <openssl/evp.h>
#include <openssl/rsa.h>

namespace protocol {

namespace {

struct DigestDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

using DigestPtr = std::unique_ptr<EVP_MD_CTX, DigestDeleter>;

// A digest context set up for RSA PKCS#1 v1.5 over SHA-256 with `key`.
DigestPtr StartContext(EVP_PKEY* key, bool sign) {
    DigestPtr context(EVP_MD_CTX_new());
    EVP_PKEY_CTX* keyContext = nullptr;
    if (!context) {
        return nullptr;
    }
    const int started =
        sign ? EVP_DigestSignInit(context.get(), &keyContext, EVP_sha256(), nullptr, key)
             : EVP_DigestVerifyInit(context.get(), &keyContext, EVP_sha256(), nullptr, key);
    // The key context comes from the digest context and is freed with it. The padding is set on it
    // explicitly so that both ends use PKCS#1 v1.5.
    if (started != 1 || keyContext == nullptr ||
        EVP_PKEY_CTX_set_rsa_padding(keyContext, RSA_PKCS1_PADDING) != 1) {
        return nullptr;
    }
    return context;
}

} // namespace

std::optional<std::string> SignPackage(std::string_view content, std::string_view privateKeyPem) {
    const RsaKeyPtr key = ReadRsaKey(privateKeyPem, EVP_PKEY_KEYPAIR);
    if (!key) {
        return std::nullopt;
    }
    const DigestPtr context = StartContext(key.get(), true);
    const auto* data = reinterpret_cast<const unsigned char*>(content.data());
    std::size_t length = 0;
    // The first call, with a null buffer, only reports the largest signature size for this key.
    if (!context || EVP_DigestSign(context.get(), nullptr, &length, data, content.size()) != 1) {
        return std::nullopt;
    }
    std::string signature(length, '\0');
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       data, content.size()) != 1) {
        return std::nullopt;
    }
    // The second call stores the actual length, which can be less than the size first reported.
    signature.resize(length);
    return signature;
}

bool VerifyPackageSignature(std::string_view content, std::string_view signature,
                            std::string_view publicKeyPem) {
    // An empty signature is refused before the key is parsed.
    if (signature.empty()) {
        return false;
    }
    const RsaKeyPtr key = ReadRsaKey(publicKeyPem, EVP_PKEY_PUBLIC_KEY);
    if (!key) {
        return false;
    }
    const DigestPtr context = StartContext(key.get(), false);
    return context && EVP_DigestVerify(
                          context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                          signature.size(), reinterpret_cast<const unsigned char*>(content.data()),
                          content.size()) == 1;
}

} // namespace protocol
