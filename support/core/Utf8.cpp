/*
 * Validates and cuts UTF-8 with one shared decoder step, CharLength, which accepts only
 * well-formed sequences. IsValidUtf8 walks the text by that step. Utf8PrefixLength walks it too,
 * but steps over a malformed byte alone and stops before any step that would pass the byte limit.
 * CutUtf8 copies that prefix, and Utf8CharacterCount counts lead bytes without decoding.
 */
#include "support/core/Utf8.h"

namespace core {

namespace {

// The byte length of the well-formed character that starts at `at`, or 0
// when none does.
std::size_t CharLength(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // `at` must lie inside the text; both callers loop only while it does.
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;  // the range of the second byte, which rules out
    unsigned char high = 0xbf; // overlong forms, surrogates and > U+10FFFF
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        // E0 needs A0..BF next to rule out overlong forms; ED allows only 80..9F, which excludes
        // surrogates.
        low = lead == 0xe0 ? 0xa0 : 0x80;
        high = lead == 0xed ? 0x9f : 0xbf;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        low = lead == 0xf0 ? 0x90 : 0x80;
        high = lead == 0xf4 ? 0x8f : 0xbf;
    } else {
        return 0;
    }
    if (at + length > text.size() || byte(at + 1) < low || byte(at + 1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xbf) {
            return 0;
        }
    }
    return length;
}

} // namespace

bool IsValidUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = CharLength(text, at);
        if (length == 0) {
            return false;
        }
        at += length;
    }
    return true;
}

std::size_t Utf8PrefixLength(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) {
        return text.size();
    }
    std::size_t at = 0;
    while (at < maxBytes) {
        const std::size_t length = CharLength(text, at);
        const std::size_t step = length == 0 ? 1 : length;
        // For "aé" (61 C3 A9) cut at 2 bytes, the two-byte step at 1 would end at 3, so the result
        // is 1.
        if (at + step > maxBytes) {
            break;
        }
        at += step;
    }
    return at;
}

std::string CutUtf8(std::string_view text, std::size_t maxBytes) {
    return std::string(text.substr(0, Utf8PrefixLength(text, maxBytes)));
}

std::size_t Utf8CharacterCount(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text) {
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    return count;
}

} // namespace core
