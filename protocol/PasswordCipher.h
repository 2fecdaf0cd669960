#pragma once

#include <string>
#include <string_view>

namespace protocol {

// The password as login, registration and password change send it: the
// lowercase hexadecimal MD5 (32 ASCII characters) of the password's UTF-8
// text, encrypted with RSA and PKCS#1 v1.5 padding under the public key in
// `publicKeyPem` (the PEM text of "public.pem"; a SubjectPublicKeyInfo or a
// PKCS#1 RSA public key). The key is read for this one call and freed after.
// On success `cipher` holds the raw cipher bytes (as many as the key's size).
// Fails, leaving `cipher` empty, when the key cannot be read, is not RSA, is
// larger than 2048 bits (its cipher would not fit the 256-byte field), or the
// encryption fails.
bool EncryptPassword(std::string_view password, std::string_view publicKeyPem, std::string& cipher);

// The server's side: recovers the 32-character MD5 text from `cipher` with the
// private key in `privateKeyPem`. False, leaving `md5Hex` empty, when the key
// cannot be read or the cipher does not decrypt to 32 bytes.
bool DecryptPassword(std::string_view cipher, std::string_view privateKeyPem, std::string& md5Hex);

} // namespace protocol
