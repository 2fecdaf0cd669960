/*
 * Turns a book's text into the content a save sends, and back. Encode copies the text into a
 * buffer, zlib-compresses it when asked, then enciphers it with policy 1 under a key derived from
 * KeyText. Decode undoes the cipher its policy names, inflates when the compressed flag is 1, and
 * cuts the result at its first zero byte. Each step replaces the content only when it succeeds, so
 * a failure leaves the previous bytes in place.
 */
#include "book/BookContentCodec.h"

#include "book/LocalCipher.h"
#include "support/core/Compresser.h"
#include "support/core/Md5.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <openssl/evp.h>

namespace book {

namespace {

// Blowfish works in 8-byte blocks, so Encipher pads to a multiple of 8 and Decipher skips other
// lengths; AES-256 takes 16-byte blocks and a 32-byte key.
constexpr std::size_t kBlowfishBlock = 8;
constexpr std::size_t kAesBlock = 16;
constexpr std::size_t kAesKeyBytes = 32;

// Holds AesBlock's EVP context in a unique_ptr, so it is freed on every return, including a failed
// initialisation.
struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

// One AES-256 block in place. The key is the first 32 bytes of the key text,
// zero-filled when the text is shorter.
bool AesBlock(unsigned char* block, std::string_view keyText, bool encrypt) {
    // Zero-initialised: a 20-byte key text fills bytes 0 to 19 and leaves 12 zeros; a 40-byte one
    // is cut after byte 31.
    std::array<unsigned char, kAesKeyBytes> key{};
    std::memcpy(key.data(), keyText.data(), std::min(keyText.size(), key.size()));
    std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter> context(EVP_CIPHER_CTX_new());
    // Two blocks wide because EVP_CipherUpdate may write up to one block more than its input; with
    // padding off, exactly 16 bytes are expected.
    std::array<unsigned char, kAesBlock * 2> out{};
    int written = 0;
    const bool ok = context &&
                    EVP_CipherInit_ex(context.get(), EVP_aes_256_ecb(), nullptr, key.data(),
                                      nullptr, encrypt ? 1 : 0) == 1 &&
                    EVP_CIPHER_CTX_set_padding(context.get(), 0) == 1 &&
                    EVP_CipherUpdate(context.get(), out.data(), &written, block,
                                     static_cast<int>(kAesBlock)) == 1 &&
                    written == static_cast<int>(kAesBlock);
    // The block is overwritten only after every call succeeded, so a failure leaves the caller's
    // content as it was.
    if (ok) {
        std::memcpy(block, out.data(), kAesBlock);
    }
    return ok;
}

} // namespace

// For book 7, crypto id 3, key "k" and account "a" this gives "7-3-k-a".
std::string BookContentCodec::KeyText(const KeyParts& parts) {
    std::string text = std::to_string(parts.bookId);
    text += '-';
    text += std::to_string(parts.cryptoId);
    text += '-';
    text += parts.key;
    text += '-';
    text += parts.account;
    return text;
}

std::string BookContentCodec::BlowfishKey(std::string_view keyText) {
    return core::Md5Hex(keyText);
}

bool BookContentCodec::Compress(core::Buffer& content) {
    core::Buffer compressed;
    if (!core::Compresser::ZlibCompress(content, compressed)) {
        return false;
    }
    content = std::move(compressed);
    return true;
}

bool BookContentCodec::Encipher(core::Buffer& content, std::string_view keyText) {
    // Works on a copy, so a failed cipher leaves the content untouched. A 13-byte content has rest
    // 5 and grows by 3 to 16; an empty one skips the cipher and still succeeds.
    core::Buffer padded = content;
    const std::size_t rest = padded.Length() % kBlowfishBlock;
    if (rest != 0) {
        padded.Resize(padded.Length() + kBlowfishBlock - rest);
    }
    const std::string key = BlowfishKey(keyText);
    if (!padded.Empty() && !BlowfishEcb(key, padded.Data(), padded.Data(), padded.Length(), true)) {
        return false;
    }
    content = std::move(padded);
    return true;
}

bool BookContentCodec::Decipher(core::Buffer& content, std::string_view keyText,
                                std::uint8_t policy) {
    // Empty content, or content that is not a whole number of blocks, is passed on unchanged and
    // counts as success.
    if (policy == 1) {
        if (content.Empty() || content.Length() % kBlowfishBlock != 0) {
            return true;
        }
        return BlowfishEcb(BlowfishKey(keyText), content.Data(), content.Data(), content.Length(),
                           false);
    }
    // Only the first 16 bytes are deciphered; any other policy value returns true with the content
    // unchanged.
    if (policy == 0) {
        if (content.Length() < kAesBlock) {
            return true;
        }
        return AesBlock(content.Data(), keyText, false);
    }
    return true;
}

bool BookContentCodec::EncipherAesHead(core::Buffer& content, std::string_view keyText) {
    if (content.Length() < kAesBlock) {
        return true;
    }
    return AesBlock(content.Data(), keyText, true);
}

bool BookContentCodec::Inflate(core::Buffer& content) {
    core::Buffer inflated;
    if (!core::Compresser::ZlibDecompress(content, inflated)) {
        return false;
    }
    content = std::move(inflated);
    return true;
}

std::string BookContentCodec::Text(const core::Buffer& content) {
    const std::string_view bytes = content.View();
    return std::string(bytes.substr(0, bytes.find('\0')));
}

BookContentCodec::Encoded BookContentCodec::Encode(std::string_view text, bool compress,
                                                   const std::optional<KeyParts>& key) {
    Encoded encoded;
    encoded.content.Set(text.data(), text.size());
    if (compress && Compress(encoded.content)) {
        encoded.compressed = 1;
    }
    if (key && Encipher(encoded.content, KeyText(*key))) {
        encoded.encryptPolicy = 1;
        encoded.cryptoId = key->cryptoId;
    }
    return encoded;
}

BookContentCodec::DecodeError BookContentCodec::Decode(core::Buffer content,
                                                       std::uint8_t compressed, std::uint8_t policy,
                                                       std::int64_t cryptoId,
                                                       const std::optional<KeyParts>& key,
                                                       std::string& text) {
    // A crypto id of 0 or below skips deciphering. The stored id replaces the key's own, so the
    // key text matches the one the save built.
    if (cryptoId > 0) {
        if (!key) {
            return DecodeError::Decipher;
        }
        KeyParts parts = *key;
        parts.cryptoId = cryptoId;
        if (!Decipher(content, KeyText(parts), policy)) {
            return DecodeError::Decipher;
        }
    }
    // Inflating comes after deciphering because Encode compressed before it enciphered.
    if (compressed == 1 && !Inflate(content)) {
        return DecodeError::Inflate;
    }
    text = Text(content);
    return DecodeError::None;
}

} // namespace book
