/*
 * Encrypts the MD5 text of a password with an RSA public key and decrypts it with the private key,
 * both with PKCS#1 v1.5 padding through an EVP key context. Each call parses its key and builds a
 * fresh context. It then asks OpenSSL for the output size with a null buffer and fills a string of
 * that size.
 */
#include "protocol/PasswordCipher.h"

#include "protocol/RsaKey.h"
#include "support/core/Md5.h"

#include <memory>
#include <openssl/evp.h>
#include <openssl/rsa.h>

namespace protocol {

namespace {

// EVP_PKEY_get_size gives bytes, so this admits keys up to 2048 bits, whose cipher is 256 bytes.
constexpr int kMaxCipherBytes = 256;

struct KeyContextDeleter {
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};

using KeyContextPtr = std::unique_ptr<EVP_PKEY_CTX, KeyContextDeleter>;

} // namespace

bool EncryptPassword(std::string_view password, std::string_view publicKeyPem,
                     std::string& cipher) {
    // Cleared first so that every failure path leaves it empty.
    cipher.clear();
    const RsaKeyPtr key = ReadRsaKey(publicKeyPem, EVP_PKEY_PUBLIC_KEY);
    if (!key || EVP_PKEY_get_size(key.get()) > kMaxCipherBytes) {
        return false;
    }
    const std::string digest = core::Md5Hex(password);
    // The plaintext must be the 32 hex characters of the digest, the same length DecryptPassword
    // demands.
    if (digest.size() != 32) {
        return false;
    }
    KeyContextPtr context(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    if (!context || EVP_PKEY_encrypt_init(context.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1) {
        return false;
    }
    const auto* in = reinterpret_cast<const unsigned char*>(digest.data());
    std::size_t size = 0;
    if (EVP_PKEY_encrypt(context.get(), nullptr, &size, in, digest.size()) != 1) {
        return false;
    }
    std::string out(size, '\0');
    if (EVP_PKEY_encrypt(context.get(), reinterpret_cast<unsigned char*>(out.data()), &size, in,
                         digest.size()) != 1) {
        return false;
    }
    out.resize(size);
    cipher = std::move(out);
    return true;
}

bool DecryptPassword(std::string_view cipher, std::string_view privateKeyPem, std::string& md5Hex) {
    md5Hex.clear();
    const RsaKeyPtr key = ReadRsaKey(privateKeyPem, EVP_PKEY_KEYPAIR);
    if (!key || cipher.empty()) {
        return false;
    }
    KeyContextPtr context(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    if (!context || EVP_PKEY_decrypt_init(context.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1) {
        return false;
    }
    const auto* in = reinterpret_cast<const unsigned char*>(cipher.data());
    std::size_t size = 0;
    if (EVP_PKEY_decrypt(context.get(), nullptr, &size, in, cipher.size()) != 1) {
        return false;
    }
    std::string out(size, '\0');
    if (EVP_PKEY_decrypt(context.get(), reinterpret_cast<unsigned char*>(out.data()), &size, in,
                         cipher.size()) != 1 ||
        size != 32) {
        return false;
    }
    out.resize(size);
    md5Hex = std::move(out);
    return true;
}

} // namespace protocol
