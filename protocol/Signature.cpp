/*
 * Builds the MD5 signatures that requests carry. Login and registration texts join their fields
 * with "-". Texts are cut as FieldWriter::Str cuts them, and one-byte fields are appended as a raw
 * byte. Framed then wraps the text in the build's prefix and suffix before hashing. The
 * main-request signature hashes its four parts without framing.
 */
#include "protocol/Signature.h"

#include "protocol/SignatureText.h"
#include "support/core/Md5.h"
#include "support/core/Utf8.h"

#include <openssl/crypto.h>

namespace protocol {

namespace {

// Appends a text as it goes on the wire: at most `bound` bytes, cut at a
// character boundary as FieldWriter::Str cuts it.
void AppendBounded(std::string& out, const std::string& text, std::size_t bound) {
    out.append(text, 0, core::Utf8PrefixLength(text, bound));
}

// Appends the byte itself, not its decimal digits: an account type of 2 adds byte 0x02, not "2".
void AppendRaw(std::string& out, std::uint8_t value) {
    out.push_back(static_cast<char>(value));
}

std::string Framed(const SignatureSettings& settings, const std::string& text) {
    return core::Md5Hex(settings.prefix + "-" + text + "-" + settings.suffix);
}

} // namespace

const SignatureSettings& DefaultSignatureSettings() {
    // The two build settings are copied into one static the first time this is called.
    static const SignatureSettings settings{TALELOOM_SIGN_PREFIX_TEXT, TALELOOM_SIGN_SUFFIX_TEXT};
    return settings;
}

std::string MainRequestSignature(std::string_view account, std::string_view token,
                                 std::string_view deviceCode, std::string_view imei) {
    std::string text;
    // The three extra bytes are for the three dashes.
    text.reserve(account.size() + token.size() + deviceCode.size() + imei.size() + 3);
    text.append(account).append("-").append(token).append("-");
    text.append(deviceCode).append("-").append(imei);
    return core::Md5Hex(text);
}

std::string LoginSignatureText(const C2L_Req_LoginPC& request) {
    std::string text;
    text += std::to_string(request.versionNumber) + "-";
    text += std::to_string(request.osType) + "-";
    AppendBounded(text, request.deviceCode, 64);
    text += "-";
    AppendBounded(text, request.imei, 64);
    text += "-";
    AppendRaw(text, request.accountType);
    text += "-";
    AppendBounded(text, request.account, 48);
    // The flag carries the dashes on both sides, so the password follows without another
    // separator.
    text += request.tokenLogin != 0 ? "-1-" : "-0-";
    // The password is the raw cipher, bounded by its 256-byte field as the wire carries it.
    AppendBounded(text, request.password, 256);
    text += "-";
    AppendBounded(text, request.token, 32);
    return text;
}

std::string LoginSignature(const C2L_Req_LoginPC& request, const SignatureSettings& settings) {
    return Framed(settings, LoginSignatureText(request));
}

std::string RegisterSignatureText(const C2L_Req_RegisterPC& request) {
    std::string text;
    text += std::to_string(request.versionNumber) + "-";
    text += std::to_string(request.osType) + "-";
    AppendBounded(text, request.deviceCode, 64);
    text += "-";
    AppendBounded(text, request.imei, 64);
    text += "-";
    AppendRaw(text, request.accountType);
    text += "-";
    AppendBounded(text, request.account, 48);
    text += "-";
    AppendBounded(text, request.password, 256);
    text += "-";
    AppendBounded(text, request.nickname, 64);
    text += "-";
    AppendBounded(text, request.cover, 128);
    text += "-";
    AppendRaw(text, request.gender);
    text += "-";
    AppendBounded(text, request.state, 128);
    text += "-";
    text += std::to_string(request.birthYear) + "-";
    AppendRaw(text, request.birthMonth);
    text += "-";
    AppendRaw(text, request.birthDay);
    text += "-";
    // The verify code is the last part, with no trailing dash.
    text += std::to_string(request.verifyCode);
    return text;
}

std::string RegisterSignature(const C2L_Req_RegisterPC& request,
                              const SignatureSettings& settings) {
    return Framed(settings, RegisterSignatureText(request));
}

bool SignaturesEqual(std::string_view a, std::string_view b) {
    // Unequal sizes return at once. Equal sizes are compared with CRYPTO_memcmp, whose time does
    // not depend on where the bytes differ.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace protocol
