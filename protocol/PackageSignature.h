#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace protocol {

// The detached signature of an upgrade package: RSA with PKCS#1 v1.5 padding
// over the SHA-256 digest of the package's bytes, made with the platform's
// private key. The editor checks it with the public key it already carries
// ("public.pem" of resource.zip) before it runs a downloaded package: the
// package's MD5 only guards against damage on the way, not against someone
// who can change what is served.

// The signature of `content` under the RSA private key in `privateKeyPem`;
// none when the key cannot be read or signing fails.
std::optional<std::string> SignPackage(std::string_view content, std::string_view privateKeyPem);

// True only when `signature` is a valid signature of `content` under the RSA
// public key in `publicKeyPem` (a SubjectPublicKeyInfo or a PKCS#1 RSA public
// key). An unreadable key or an empty signature gives false.
bool VerifyPackageSignature(std::string_view content, std::string_view signature,
                            std::string_view publicKeyPem);

} // namespace protocol
