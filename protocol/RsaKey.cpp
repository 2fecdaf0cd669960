/*
 * Parses a PEM RSA key of the requested selection into an owned EVP_PKEY through an OpenSSL
 * decoder.
 */
#include "protocol/RsaKey.h"

#include <openssl/decoder.h>

namespace protocol {

namespace {

struct DecoderDeleter {
    void operator()(OSSL_DECODER_CTX* decoder) const { OSSL_DECODER_CTX_free(decoder); }
};

} // namespace

RsaKeyPtr ReadRsaKey(std::string_view pem, int selection) {
    if (pem.empty()) {
        return nullptr;
    }
    EVP_PKEY* raw = nullptr;
    std::unique_ptr<OSSL_DECODER_CTX, DecoderDeleter> decoder(
        OSSL_DECODER_CTX_new_for_pkey(&raw, "PEM", nullptr, "RSA", selection, nullptr, nullptr));
    if (!decoder) {
        return nullptr;
    }
    const auto* data = reinterpret_cast<const unsigned char*>(pem.data());
    std::size_t length = pem.size();
    // The decoder advances data and length as it reads. On failure, raw is freed here because no
    // RsaKeyPtr owns it yet.
    if (OSSL_DECODER_from_data(decoder.get(), &data, &length) != 1) {
        EVP_PKEY_free(raw);
        return nullptr;
    }
    RsaKeyPtr key(raw);
    // The decoder was asked for RSA, and the key type is checked again before the key is returned.
    if (!key || EVP_PKEY_is_a(key.get(), "RSA") != 1) {
        return nullptr;
    }
    return key;
}

} // namespace protocol
