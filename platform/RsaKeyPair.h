#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

typedef struct evp_pkey_st EVP_PKEY;

namespace platform {

// The login server's RSA key pair. The editor enciphers the MD5 text of a
// password with the public key (PKCS#1 v1.5); only this server can read it.
// The pair is made on first start and kept in the data folder: private.pem
// (mode 0600) and public.pem, the latter for the editor's resource archive.
class RsaKeyPair {
public:
    RsaKeyPair();
    ~RsaKeyPair();
    RsaKeyPair(const RsaKeyPair&) = delete;
    RsaKeyPair& operator=(const RsaKeyPair&) = delete;

    // Loads the pair from `dataDir`, or makes a new 2048-bit pair there when
    // none exists. False with `error` set when neither works (for example a
    // damaged private.pem, which is never silently replaced).
    bool LoadOrCreate(const std::filesystem::path& dataDir, std::string& error);

    const std::string& PublicPem() const { return m_publicPem; }

    // Deciphers one PKCS#1 v1.5 block; none when it does not decipher.
    std::optional<std::string> Decrypt(std::string_view cipher) const;

    // The detached signature of an upgrade package (protocol/PackageSignature);
    // none when signing fails.
    std::optional<std::string> SignPackage(std::string_view content) const;

    // Enciphers with the public key, as the editor does (tests and tools).
    static std::optional<std::string> EncryptWithPublicPem(std::string_view publicPem,
                                                           std::string_view plain);

private:
    struct KeyDeleter {
        void operator()(EVP_PKEY* key) const;
    };
    std::unique_ptr<EVP_PKEY, KeyDeleter> m_key;
    std::string m_publicPem;
    std::string m_privatePem;
};

} // namespace platform
