/*
 * Holds the server's RSA key. LoadOrCreate reads private.pem from the data folder, or generates a
 * 2048-bit key and writes it there. It then derives the public PEM from that key and keeps
 * public.pem in step with it. After that, Decrypt opens PKCS#1 v1.5 blocks with the private key,
 * SignPackage passes the private PEM to protocol::SignPackage, and the static EncryptWithPublicPem
 * does the reverse of Decrypt from a public PEM alone. OpenSSL objects sit in unique_ptrs with
 * small deleters, so every early return frees them.
 */
#include "platform/RsaKeyPair.h"

#include "book/FileAccess.h"
#include "protocol/PackageSignature.h"

#include <memory>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

namespace platform {

namespace {

struct BioDeleter {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct ContextDeleter {
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
using BioPtr = std::unique_ptr<BIO, BioDeleter>;
using ContextPtr = std::unique_ptr<EVP_PKEY_CTX, ContextDeleter>;

// BIO_get_mem_data points into the BIO's own buffer, so the text is copied out before the BIO is
// freed. An empty BIO gives an empty string.
std::string BioText(BIO* bio) {
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    return length > 0 ? std::string(data, static_cast<std::size_t>(length)) : std::string();
}

// Any read failure, a missing file included, returns false. LoadOrCreate takes false for
// private.pem as "no key yet".
bool ReadText(const std::filesystem::path& path, std::string& text) {
    core::Buffer buffer;
    if (!book::ReadWholeFile(path, buffer)) {
        return false;
    }
    text.assign(buffer.View());
    return true;
}

} // namespace

void RsaKeyPair::KeyDeleter::operator()(EVP_PKEY* key) const {
    EVP_PKEY_free(key);
}

RsaKeyPair::RsaKeyPair() = default;
RsaKeyPair::~RsaKeyPair() = default;

// The private key is read or made first, because the public PEM is always derived from it and
// never read from public.pem.
bool RsaKeyPair::LoadOrCreate(const std::filesystem::path& dataDir, std::string& error) {
    const auto privatePath = dataDir / "private.pem";
    const auto publicPath = dataDir / "public.pem";
    std::string privatePem;
    if (ReadText(privatePath, privatePem)) {
        BioPtr bio(BIO_new_mem_buf(privatePem.data(), static_cast<int>(privatePem.size())));
        m_key.reset(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
        // A PEM that parses but holds another key type is refused too. The key is cleared, so
        // Decrypt keeps returning none.
        if (!m_key || EVP_PKEY_get_base_id(m_key.get()) != EVP_PKEY_RSA) {
            m_key.reset();
            error = "private.pem in the data folder is not an RSA private key";
            return false;
        }
    } else {
        // The new key lives only in memory until private.pem is written below. If that write
        // fails, the call fails and the next start generates a key again.
        m_key.reset(EVP_RSA_gen(2048));
        if (!m_key) {
            error = "cannot generate an RSA key pair";
            return false;
        }
        BioPtr bio(BIO_new(BIO_s_mem()));
        if (!bio || PEM_write_bio_PrivateKey(bio.get(), m_key.get(), nullptr, nullptr, 0, nullptr,
                                             nullptr) != 1) {
            error = "cannot write the private key";
            return false;
        }
        privatePem = BioText(bio.get());
        // Mode 0600 leaves the private key readable by the owner alone.
        if (!book::WriteWholeFile(privatePath, privatePem.data(), privatePem.size(), 0600)) {
            error = "cannot write " + privatePath.string();
            return false;
        }
    }
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PUBKEY(bio.get(), m_key.get()) != 1) {
        error = "cannot write the public key";
        return false;
    }
    m_publicPem = BioText(bio.get());
    // m_privatePem is set only here, after the public PEM was produced. So SignPackage stays
    // without a key whenever LoadOrCreate failed earlier.
    m_privatePem = std::move(privatePem);
    std::string existing;
    // public.pem is rewritten only when it is missing, unreadable or different, for example right
    // after a new key was generated.
    if (!ReadText(publicPath, existing) || existing != m_publicPem) {
        if (!book::WriteWholeFile(publicPath, m_publicPem.data(), m_publicPem.size(), 0644)) {
            error = "cannot write " + publicPath.string();
            return false;
        }
    }
    return true;
}

std::optional<std::string> RsaKeyPair::Decrypt(std::string_view cipher) const {
    if (!m_key || cipher.empty()) {
        return std::nullopt;
    }
    ContextPtr context(EVP_PKEY_CTX_new(m_key.get(), nullptr));
    if (!context || EVP_PKEY_decrypt_init(context.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1) {
        return std::nullopt;
    }
    const auto* in = reinterpret_cast<const unsigned char*>(cipher.data());
    std::size_t length = 0;
    // The first call, with a null output buffer, asks OpenSSL for the largest possible result. The
    // second fills the buffer and sets length to the real plaintext size, so the resize trims the
    // rest.
    if (EVP_PKEY_decrypt(context.get(), nullptr, &length, in, cipher.size()) != 1) {
        return std::nullopt;
    }
    std::string plain(length, '\0');
    if (EVP_PKEY_decrypt(context.get(), reinterpret_cast<unsigned char*>(plain.data()), &length, in,
                         cipher.size()) != 1) {
        return std::nullopt;
    }
    plain.resize(length);
    return plain;
}

std::optional<std::string> RsaKeyPair::SignPackage(std::string_view content) const {
    // An empty private PEM means LoadOrCreate has not succeeded.
    if (m_privatePem.empty()) {
        return std::nullopt;
    }
    return protocol::SignPackage(content, m_privatePem);
}

std::optional<std::string> RsaKeyPair::EncryptWithPublicPem(std::string_view publicPem,
                                                            std::string_view plain) {
    // Static and needs no loaded pair: a PEM that does not parse as a public key gives none. The
    // output is sized with the same two-call pattern as Decrypt.
    BioPtr bio(BIO_new_mem_buf(publicPem.data(), static_cast<int>(publicPem.size())));
    std::unique_ptr<EVP_PKEY, KeyDeleter> key(
        PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    if (!key) {
        return std::nullopt;
    }
    ContextPtr context(EVP_PKEY_CTX_new(key.get(), nullptr));
    if (!context || EVP_PKEY_encrypt_init(context.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1) {
        return std::nullopt;
    }
    const auto* in = reinterpret_cast<const unsigned char*>(plain.data());
    std::size_t length = 0;
    if (EVP_PKEY_encrypt(context.get(), nullptr, &length, in, plain.size()) != 1) {
        return std::nullopt;
    }
    std::string cipher(length, '\0');
    if (EVP_PKEY_encrypt(context.get(), reinterpret_cast<unsigned char*>(cipher.data()), &length,
                         in, plain.size()) != 1) {
        return std::nullopt;
    }
    cipher.resize(length);
    return cipher;
}

} // namespace platform
