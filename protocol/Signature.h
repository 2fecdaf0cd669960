#pragma once

#include "protocol/C2L_Req.h"

#include <string>
#include <string_view>

// Signatures carried in requests. Every signature is the lowercase
// hexadecimal MD5 (32 characters) of a text.
namespace protocol {

// The two fixed texts around the login and registration signature text. They
// are shared with the login server: both ends must use the same values, which
// come from the build settings TALELOOM_SIGN_PREFIX (six ASCII characters)
// and TALELOOM_SIGN_SUFFIX (four).
struct SignatureSettings {
    std::string prefix;
    std::string suffix;
};

// The values of this build's settings.
const SignatureSettings& DefaultSignatureSettings();

// Header H's signature: MD5 of account + "-" + token + "-" + deviceCode + "-"
// + imei.
std::string MainRequestSignature(std::string_view account, std::string_view token,
                                 std::string_view deviceCode, std::string_view imei);

// The text a login is signed over: version, os type, device code, imei,
// account type (one raw byte), account, "1" or "0" for a token login,
// password (raw cipher bytes), token; joined by "-". Texts enter as they go on
// the wire, cut to their field's bound, so the server can rebuild the text
// from what it received.
std::string LoginSignatureText(const C2L_Req_LoginPC& request);
// MD5 of prefix + "-" + LoginSignatureText + "-" + suffix.
std::string LoginSignature(const C2L_Req_LoginPC& request,
                           const SignatureSettings& settings = DefaultSignatureSettings());

// The registration's text: version, os type, device code, imei, account type
// (raw), account, password, nickname, cover, gender (raw), state, birth year,
// birth month (raw), birth day (raw), verify code.
std::string RegisterSignatureText(const C2L_Req_RegisterPC& request);
std::string RegisterSignature(const C2L_Req_RegisterPC& request,
                              const SignatureSettings& settings = DefaultSignatureSettings());

// Compares two signatures in constant time (for the server's checks).
bool SignaturesEqual(std::string_view a, std::string_view b);

} // namespace protocol
