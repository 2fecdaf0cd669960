#pragma once

#include "support/core/Buffer.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace book {

// How a book's content crosses the wire to and from the main server: the XML
// text, zlib-compressed when the cloud configuration asks for it, then
// enciphered under the book's key. The editor and yarnly-local both use these
// functions, so what one side writes the other side reads.
//
//   encrypt policy 1: Blowfish ECB under the book key over the whole content,
//                     zero-padded to a multiple of 8 bytes;
//   encrypt policy 0 with a crypto id: only the first 16 bytes are an AES-256
//                     block, keyed by the first 32 bytes of the key text;
//   crypto id 0:      not enciphered.
class BookContentCodec {
public:
    // The pieces of a book key: the book, the key's id and text as the main
    // server issued them, and the book's author account.
    struct KeyParts {
        std::int64_t bookId = 0;
        std::int64_t cryptoId = 0;
        std::string key;
        std::string account;
    };

    // What a save sends, or a fetch received.
    struct Encoded {
        core::Buffer content;
        std::uint8_t compressed = 0;
        std::int8_t encryptPolicy = 0;
        std::int64_t cryptoId = 0;
    };

    enum class DecodeError { None, Decipher, Inflate };

    // "<book>-<crypto id>-<key>-<account>".
    static std::string KeyText(const KeyParts& parts);
    // The Blowfish key: the lowercase hexadecimal MD5 of the key text.
    static std::string BlowfishKey(std::string_view keyText);

    // Replaces the content with its zlib form; false leaves it unchanged.
    static bool Compress(core::Buffer& content);
    // Zero-pads to a multiple of 8 and enciphers under the key text's
    // Blowfish key; false leaves the content unchanged.
    static bool Encipher(core::Buffer& content, std::string_view keyText);

    // Undoes the cipher of `policy` in place: policy 1 deciphers Blowfish (a
    // length that is not a multiple of 8 is left as it is); policy 0 decrypts
    // the leading AES block (a content shorter than a block is left as it is).
    // False when the cipher library fails; the content is then unchanged.
    static bool Decipher(core::Buffer& content, std::string_view keyText, std::uint8_t policy);
    // The leading-block AES form of policy 0, as the platform may store it.
    static bool EncipherAesHead(core::Buffer& content, std::string_view keyText);

    // Inflates a zlib content in place; false for a damaged stream.
    static bool Inflate(core::Buffer& content);

    // The text of a decoded content: its bytes up to the first zero byte, so
    // that the zero padding of an uncompressed, enciphered text goes.
    static std::string Text(const core::Buffer& content);

    // The whole save side: compress when asked (a failed compression sends
    // the text as it is), then encipher with policy 1 when a key is given (a
    // failed encipherment sends the content unenciphered, id 0 and policy 0).
    static Encoded Encode(std::string_view text, bool compress, const std::optional<KeyParts>& key);
    // The whole fetch side. `key` is needed when `cryptoId` is above 0.
    static DecodeError Decode(core::Buffer content, std::uint8_t compressed, std::uint8_t policy,
                              std::int64_t cryptoId, const std::optional<KeyParts>& key,
                              std::string& text);
};

} // namespace book
