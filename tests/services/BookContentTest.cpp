// The book content encoding on its own: the key text, compression, the
// Blowfish padding, the policy-0 AES block and the way back.

#include "book/BookContentCodec.h"
#include "support/core/Md5.h"

#include <string>

#include <gtest/gtest.h>

namespace {

using book::BookContentCodec;
using Key = BookContentCodec::KeyParts;

// Checks the book content codec without a server. It covers the key text built from the key parts,
// the MD5 hex Blowfish key taken from it, and Encode and Decode under each choice of compression
// and key. It also covers the policy-0 AES treatment of the first block and the errors Decode
// reports for damaged input. Each encoding case is decoded again, so every case pins both
// directions at once. kKey is the key shared by all tests.
const Key kKey{10001, 7, "4f1c2a", "+8613800138000"};

TEST(BookContent, KeyTextJoinsBookCryptoIdKeyAndAccount) {
    // The key text is the four parts in declaration order joined by '-', and the account's leading
    // '+' is kept.
    EXPECT_EQ(BookContentCodec::KeyText(kKey), "10001-7-4f1c2a-+8613800138000");
    const std::string key = BookContentCodec::BlowfishKey(BookContentCodec::KeyText(kKey));
    // The Blowfish key is the MD5 hex digest of the key text, so its length is 32 characters for
    // the 16-byte digest.
    EXPECT_EQ(key, core::Md5Hex("10001-7-4f1c2a-+8613800138000"));
    EXPECT_EQ(key.size(), 32u);
}

TEST(BookContent, EncodeSizesPoliciesAndTheWayBack) {
    const std::string cjk = "<book><node text=\"第一章 雨夜，她推开了门。\"/></book>";
    struct Case {
        const char* name;
        std::string text;
        bool compress;
        bool withKey;
        std::uint8_t compressed;
        std::int8_t policy;
        std::int64_t cryptoId;
        std::size_t size; // 0: not checked
    };
    // With a key, the size rounds up to the 8-byte Blowfish block: 13 bytes become 16, while 8
    // bytes stay 8, so no extra block is added to whole input. With a key the policy is 1 and the
    // crypto id is the key's 7; without one both are 0. Compressed sizes are left unchecked.
    const Case cases[] = {
        // 13 bytes, compression off, encryption on: padded to 16.
        {"ThirteenBytesPadded", "thirteen byte", false, true, 0, 1, 7, 16},
        {"EightBytesStayEight", "12345678", false, true, 0, 1, 7, 8},
        {"PlainWithoutKey", cjk, false, false, 0, 0, 0, cjk.size()},
        {"CompressedWithoutKey", cjk, true, false, 1, 0, 0, 0},
        {"CompressedAndEnciphered", cjk, true, true, 1, 1, 7, 0},
    };
    for (const Case& c : cases) {
        // A case without a key passes nullopt, and the expected fields show that Encode then
        // leaves the content unenciphered, with policy 0 and crypto id 0.
        const std::optional<Key> key = c.withKey ? std::optional<Key>(kKey) : std::nullopt;
        const BookContentCodec::Encoded encoded = BookContentCodec::Encode(c.text, c.compress, key);
        EXPECT_EQ(encoded.compressed, c.compressed) << c.name;
        EXPECT_EQ(encoded.encryptPolicy, c.policy) << c.name;
        EXPECT_EQ(encoded.cryptoId, c.cryptoId) << c.name;
        if (c.size != 0) {
            EXPECT_EQ(encoded.content.Length(), c.size) << c.name;
        }
        if (c.withKey) {
            // Enciphered output is whole 8-byte blocks, and the plain text must not appear
            // anywhere inside it.
            EXPECT_EQ(encoded.content.Length() % 8, 0u) << c.name;
            EXPECT_EQ(encoded.content.View().find(c.text), std::string_view::npos) << c.name;
        }
        std::string text;
        // Decode gets only the fields Encode returned, so the round trip passes only if they fully
        // describe the content.
        EXPECT_EQ(BookContentCodec::Decode(encoded.content, encoded.compressed,
                                           static_cast<std::uint8_t>(encoded.encryptPolicy),
                                           encoded.cryptoId, key, text),
                  BookContentCodec::DecodeError::None)
            << c.name;
        EXPECT_EQ(text, c.text) << c.name;
    }
}

TEST(BookContent, AnotherKeyDoesNotGiveTheTextBack) {
    const std::string text = "<book><node text=\"秘密\"/></book>";
    const auto encoded = BookContentCodec::Encode(text, false, kKey);
    Key other = kKey;
    other.account = "+8613900139000";
    std::string decoded;
    // Only the decoded text is checked and the returned error is ignored, since a wrong key must
    // above all not yield the original text.
    BookContentCodec::Decode(encoded.content, 0, 1, kKey.cryptoId, other, decoded);
    EXPECT_NE(decoded, text);
}

TEST(BookContent, PolicyZeroTreatsOnlyTheFirstSixteenBytes) {
    const std::string text = "<book>0123456789abcdef 后面的内容不动</book>";
    core::Buffer content(text.data(), text.size());
    const std::string keyText = BookContentCodec::KeyText(kKey);
    // Policy 0 enciphers only the first 16-byte AES block in place; every byte after it must come
    // through unchanged.
    ASSERT_TRUE(BookContentCodec::EncipherAesHead(content, keyText));
    EXPECT_NE(content.View().substr(0, 16), std::string_view(text).substr(0, 16));
    EXPECT_EQ(content.View().substr(16), std::string_view(text).substr(16));
    // Deciphering with policy 0 and the same key text restores the whole content.
    ASSERT_TRUE(BookContentCodec::Decipher(content, keyText, 0));
    EXPECT_EQ(content.View(), text);

    // Shorter than a block: nothing to treat.
    core::Buffer shortContent("<book/>", 7);
    ASSERT_TRUE(BookContentCodec::Decipher(shortContent, keyText, 0));
    EXPECT_EQ(shortContent.View(), "<book/>");
}

TEST(BookContent, DamagedContentIsReportedNotReturned) {
    // A Blowfish content whose length is not whole blocks is left as it is.
    core::Buffer ragged("0123456789", 10);
    ASSERT_TRUE(BookContentCodec::Decipher(ragged, "key text", 1));
    EXPECT_EQ(ragged.View(), "0123456789");

    std::string text = "untouched";
    // A compressed flag of 1 over bytes that are not zlib fails with Inflate, and the output
    // string keeps its earlier value instead of being overwritten.
    EXPECT_EQ(
        BookContentCodec::Decode(core::Buffer("not zlib at all", 15), 1, 0, 0, std::nullopt, text),
        BookContentCodec::DecodeError::Inflate);
    EXPECT_EQ(text, "untouched");
    // A key id without a key cannot be undone.
    EXPECT_EQ(BookContentCodec::Decode(core::Buffer("12345678", 8), 0, 1, 3, std::nullopt, text),
              BookContentCodec::DecodeError::Decipher);
}

} // namespace
