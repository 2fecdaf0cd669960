#include "book/LocalCipher.h"

#include "support/core/Helper.h"
#include "support/core/Md5.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <openssl/evp.h>
#include <openssl/provider.h>

namespace book {

namespace {

// OpenSSL 3 keeps Blowfish in its legacy provider. A private library context
// loads it for this one cipher, so the rest of the program keeps the default
// provider set, and the low-level BF_ calls (deprecated) are not needed.
class BlowfishProvider {
public:
    BlowfishProvider() {
        m_context = OSSL_LIB_CTX_new();
        if (m_context == nullptr) {
            return;
        }
        m_legacy = OSSL_PROVIDER_load(m_context, "legacy");
        m_default = OSSL_PROVIDER_load(m_context, "default");
        if (m_legacy != nullptr) {
            m_cipher = EVP_CIPHER_fetch(m_context, "BF-ECB", nullptr);
        }
    }
    ~BlowfishProvider() {
        EVP_CIPHER_free(m_cipher);
        if (m_default != nullptr) {
            OSSL_PROVIDER_unload(m_default);
        }
        if (m_legacy != nullptr) {
            OSSL_PROVIDER_unload(m_legacy);
        }
        OSSL_LIB_CTX_free(m_context);
    }
    BlowfishProvider(const BlowfishProvider&) = delete;
    BlowfishProvider& operator=(const BlowfishProvider&) = delete;

    const EVP_CIPHER* Cipher() const { return m_cipher; }

private:
    OSSL_LIB_CTX* m_context = nullptr;
    OSSL_PROVIDER* m_legacy = nullptr;
    OSSL_PROVIDER* m_default = nullptr;
    EVP_CIPHER* m_cipher = nullptr;
};

const EVP_CIPHER* BlowfishCipher() {
    static const BlowfishProvider provider;
    return provider.Cipher();
}

struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

std::string LocalKey() {
    std::string text;
    core::Helper::GetEK(text);
    return core::Md5Hex(text);
}

} // namespace

bool BlowfishEcb(std::string_view key, const unsigned char* in, unsigned char* out,
                 std::size_t length, bool encrypt) {
    const EVP_CIPHER* cipher = BlowfishCipher();
    if (cipher == nullptr || key.size() < 4 || key.size() > 56 || length % 8 != 0) {
        return false;
    }
    std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter> context(EVP_CIPHER_CTX_new());
    if (!context ||
        EVP_CipherInit_ex(context.get(), cipher, nullptr, nullptr, nullptr, encrypt) != 1 ||
        EVP_CIPHER_CTX_set_key_length(context.get(), static_cast<int>(key.size())) != 1 ||
        EVP_CipherInit_ex(context.get(), nullptr, nullptr,
                          reinterpret_cast<const unsigned char*>(key.data()), nullptr,
                          encrypt) != 1 ||
        EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1) {
        return false;
    }
    // EVP takes int lengths; go in chunks so that any size works.
    constexpr std::size_t kChunk = std::size_t{1} << 30;
    std::size_t done = 0;
    while (done < length) {
        const std::size_t take = std::min(kChunk, length - done);
        int written = 0;
        if (EVP_CipherUpdate(context.get(), out + done, &written, in + done,
                             static_cast<int>(take)) != 1 ||
            static_cast<std::size_t>(written) != take) {
            return false;
        }
        done += take;
    }
    return true;
}

bool EncryptLocalData(core::Buffer& buffer) {
    const std::size_t length = buffer.Length();
    const std::size_t padded = (length + 7) / 8 * 8;
    core::Buffer result;
    result.Resize(padded);
    if (length != 0) {
        std::memcpy(result.Data(), buffer.Data(), length);
    }
    if (!BlowfishEcb(LocalKey(), result.Data(), result.Data(), padded, true)) {
        return false;
    }
    buffer = std::move(result);
    return true;
}

bool DecryptLocalData(core::Buffer& buffer) {
    const std::size_t length = buffer.Length();
    if (length == 0 || length % 8 != 0) {
        return false;
    }
    core::Buffer result;
    result.Resize(length);
    if (!BlowfishEcb(LocalKey(), buffer.Data(), result.Data(), length, false)) {
        return false;
    }
    buffer = std::move(result);
    return true;
}

std::string_view PlainText(const core::Buffer& deciphered) {
    const std::string_view bytes = deciphered.View();
    return bytes.substr(0, bytes.find('\0'));
}

} // namespace book
