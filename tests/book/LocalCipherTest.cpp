/*
 * Checks BlowfishEcb against known answer vectors and against itself, and the local data helpers
 * built on it. EncryptLocalData pads with zero bytes to whole 8-byte blocks and enciphers the
 * buffer, DecryptLocalData reverses it, PlainText drops the padding, and EncryptLocalText writes
 * the enciphered form of a string into a buffer. Random data from a fixed seed covers many block
 * counts and key lengths.
 */
#include "book/LocalCipher.h"

#include <random>
#include <string>

#include <gtest/gtest.h>

using namespace book;

namespace {

// Reads two hex digits per byte; a trailing odd digit is ignored.
std::string FromHex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// Uppercase digits let the output compare directly with the vector strings.
std::string ToHex(const std::string& bytes) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += kHex[c >> 4];
        hex += kHex[c & 15];
    }
    return hex;
}

core::Buffer BufferOf(const std::string& text) {
    return core::Buffer(text.data(), text.size());
}

} // namespace

// Eric Young's published Blowfish test vectors (key, plaintext, ciphertext).
TEST(Blowfish, KnownAnswers) {
    const struct {
        const char* key;
        const char* plain;
        const char* cipher;
    } vectors[] = {
        {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
        {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
        {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
        {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
        {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
        // Variable key length: the full 24-byte key of the set_key table.
        {"F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677", "FEDCBA9876543210",
         "05044B62FA52D080"},
    };
    // Each vector is enciphered in place, then deciphered back, checking both directions against
    // the same pair.
    for (const auto& v : vectors) {
        const std::string key = FromHex(v.key);
        std::string block = FromHex(v.plain);
        auto* bytes = reinterpret_cast<unsigned char*>(block.data());
        ASSERT_TRUE(BlowfishEcb(key, bytes, bytes, block.size(), true));
        EXPECT_EQ(ToHex(block), v.cipher) << v.key;
        ASSERT_TRUE(BlowfishEcb(key, bytes, bytes, block.size(), false));
        EXPECT_EQ(ToHex(block), v.plain) << v.key;
    }
}

// Long messages are enciphered several blocks side by side: every block
// must come out as it does alone, whatever its position and the length, in
// place or not, and decipher back.
TEST(Blowfish, LongMessagesEqualTheirBlocksOneByOne) {
    // A fixed seed gives every run the same keys and data, so a failure repeats.
    std::mt19937 random(41);
    auto bytes = [&](std::size_t count) {
        std::string text(count, '\0');
        for (char& c : text) {
            c = static_cast<char>(random());
        }
        return text;
    };
    for (const std::size_t blocks : {1U, 2U, 3U, 4U, 5U, 7U, 8U, 9U, 31U, 1000U}) {
        // 4 + random() % 53 gives key lengths from 4 to 56 bytes.
        const std::string key = bytes(4 + random() % 53);
        const std::string plain = bytes(8 * blocks);
        const auto* in = reinterpret_cast<const unsigned char*>(plain.data());
        std::string whole(plain.size(), '\0');
        auto* out = reinterpret_cast<unsigned char*>(whole.data());
        ASSERT_TRUE(BlowfishEcb(key, in, out, plain.size(), true));
        // Each 8-byte block enciphered alone must match its slice of the whole-message output.
        for (std::size_t b = 0; b < blocks; ++b) {
            std::string block = plain.substr(8 * b, 8);
            auto* one = reinterpret_cast<unsigned char*>(block.data());
            ASSERT_TRUE(BlowfishEcb(key, one, one, 8, true));
            ASSERT_EQ(block, whole.substr(8 * b, 8)) << blocks << " blocks, block " << b;
        }
        // Using one buffer as input and output must give the same bytes as separate buffers.
        std::string inPlace = plain;
        auto* same = reinterpret_cast<unsigned char*>(inPlace.data());
        ASSERT_TRUE(BlowfishEcb(key, same, same, inPlace.size(), true));
        EXPECT_EQ(inPlace, whole) << blocks;
        ASSERT_TRUE(BlowfishEcb(key, same, same, inPlace.size(), false));
        EXPECT_EQ(inPlace, plain) << blocks;
    }
}

// Lengths must be whole 8-byte blocks, so 12 fails; keys of 3 and 57 bytes fall outside the
// accepted 4 to 56 shown above.
TEST(Blowfish, RefusesPartialBlocksAndBadKeys) {
    unsigned char data[12] = {};
    EXPECT_FALSE(BlowfishEcb("0123456789abcdef", data, data, 12, true));
    EXPECT_FALSE(BlowfishEcb("abc", data, data, 8, true));
    EXPECT_FALSE(BlowfishEcb(std::string(57, 'k'), data, data, 8, true));
}

TEST(LocalCipher, PadsToWholeBlocks) {
    const struct {
        std::size_t plain;
        std::size_t cipher;
    } cases[] = {{0, 0}, {1, 8}, {8, 8}, {16, 16}, {17, 24}};
    for (const auto& c : cases) {
        const std::string text(c.plain, 'x');
        core::Buffer buffer = BufferOf(text);
        ASSERT_TRUE(EncryptLocalData(buffer));
        EXPECT_EQ(buffer.Length(), c.cipher) << c.plain;
        if (c.cipher == 0) {
            continue;
        }
        ASSERT_TRUE(DecryptLocalData(buffer));
        std::string expected = text;
        expected.resize(c.cipher, '\0');
        EXPECT_EQ(buffer.View(), expected) << "padding is zero bytes";
        EXPECT_EQ(PlainText(buffer), text);
    }
}

TEST(LocalCipher, TextIsEncipheredAsACopyOfItWouldBe) {
    for (const std::size_t size : {0U, 1U, 7U, 8U, 9U, 31U, 32U, 33U, 100003U}) {
        std::string text;
        for (std::size_t i = 0; i < size; ++i) {
            text += static_cast<char>('a' + i * 7 % 26);
        }
        core::Buffer copy = BufferOf(text);
        ASSERT_TRUE(EncryptLocalData(copy));
        core::Buffer direct = BufferOf("old content");
        // EncryptLocalText must replace the old content with exactly what enciphering a copy
        // gives, for sizes at block edges and one large size.
        ASSERT_TRUE(EncryptLocalText(text, direct));
        EXPECT_EQ(direct, copy) << size;
    }
}

TEST(LocalCipher, SameTextSameBytesAndNotPlain) {
    const std::string text = "<?xml version=\"1.0\"?><book/>开启剧情";
    core::Buffer first = BufferOf(text);
    core::Buffer second = BufferOf(text);
    ASSERT_TRUE(EncryptLocalData(first));
    ASSERT_TRUE(EncryptLocalData(second));
    // Equal input gives equal output, so enciphering is deterministic, and the word book must not
    // show through.
    EXPECT_EQ(first, second);
    EXPECT_EQ(first.View().find("book"), std::string_view::npos);
}

TEST(LocalCipher, DecryptRefusesEmptyAndRaggedData) {
    // Sizes 7 and 20 are not multiples of 8 and 0 is empty; each is refused with the buffer left
    // as it was.
    for (const std::size_t size : {0u, 7u, 20u}) {
        const std::string text(size, 'a');
        core::Buffer buffer = BufferOf(text);
        EXPECT_FALSE(DecryptLocalData(buffer)) << size;
        EXPECT_EQ(buffer.View(), text) << "unchanged";
    }
}

TEST(LocalCipher, TextOfWholeBlocksHasNoTerminator) {
    const std::string text = "0123456789abcdef"; // 16 bytes: no padding
    core::Buffer buffer = BufferOf(text);
    ASSERT_TRUE(EncryptLocalData(buffer));
    ASSERT_TRUE(DecryptLocalData(buffer));
    // With no padding no zero byte follows the text, and PlainText must still give all 16 bytes.
    EXPECT_EQ(PlainText(buffer), text);
}
