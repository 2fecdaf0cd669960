/*
 * Round-trips empty, multibyte, highly repetitive and random texts through Compresser's zlib
 * functions. It also pins the decompressor's edges: damaged or headerless input fails and leaves
 * the output as it was, bytes after a complete stream are ignored, and an output limit refuses
 * larger results.
 */
#include "support/core/Compresser.h"

#include <random>
#include <string>

#include <gtest/gtest.h>

using core::Buffer;
using core::Compresser;

namespace {

Buffer Of(const std::string& text) {
    return Buffer(text.data(), text.size());
}

} // namespace

TEST(Compresser, RoundTripsAndWritesAZlibStream) {
    // A fixed seed makes the hard-to-compress noise the same on every run.
    std::mt19937 random(5);
    std::string noise(100000, '\0');
    for (char& c : noise) {
        c = static_cast<char>(random());
    }
    for (const std::string& text :
         {std::string(), std::string("开启剧情"), std::string(1 << 20, 'a'), noise}) {
        Buffer packed;
        ASSERT_TRUE(Compresser::ZlibCompress(Of(text), packed));
        ASSERT_GE(packed.Length(), 2u);
        EXPECT_EQ(packed.Data()[0], 0x78) << "zlib header, deflate with a 32K window";
        // A zlib header read as a big-endian 16-bit number is a multiple of 31: for example 0x78
        // 0x9C gives 120 × 256 + 156 = 30876 = 31 × 996.
        EXPECT_EQ((packed.Data()[0] * 256 + packed.Data()[1]) % 31, 0);
        Buffer unpacked;
        ASSERT_TRUE(Compresser::ZlibDecompress(packed, unpacked));
        EXPECT_EQ(unpacked.View(), text);
    }
}

TEST(Compresser, RefusesDamagedStreamsAndKeepsOutput) {
    Buffer packed;
    ASSERT_TRUE(Compresser::ZlibCompress(Of(std::string(5000, 'q') + "tail"), packed));
    const std::string good(packed.View());
    std::string flipped = good;
    // XOR with 0x55 changes the middle byte, so the deflate data or the Adler-32 check no longer
    // matches.
    flipped[good.size() / 2] ^= 0x55;
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"truncated", good.substr(0, good.size() - 3)},
        {"not zlib", "plain text, not a stream"},
        {"raw deflate without header", good.substr(2)},
        {"damaged checksum or data", flipped},
    };
    for (const auto& [name, bytes] : cases) {
        // Each case starts from a nonempty output, so the test can see that a failed decompress
        // leaves it untouched.
        Buffer out = Of("keep");
        EXPECT_FALSE(Compresser::ZlibDecompress(Of(bytes), out)) << name;
        EXPECT_EQ(out.View(), "keep") << name;
    }
}

TEST(Compresser, IgnoresBytesAfterTheStream) {
    // An enciphered content is zero-padded to whole cipher blocks after the
    // stream; it must still inflate.
    Buffer packed;
    ASSERT_TRUE(Compresser::ZlibCompress(Of("开启剧情 and more"), packed));
    std::string padded(packed.View());
    padded.append(7, '\0');
    Buffer out;
    ASSERT_TRUE(Compresser::ZlibDecompress(Of(padded), out));
    EXPECT_EQ(out.View(), "开启剧情 and more");
}

TEST(Compresser, RefusesOutputAboveTheLimit) {
    Buffer packed;
    ASSERT_TRUE(Compresser::ZlibCompress(Of(std::string(1 << 20, 'z')), packed));
    Buffer out;
    // A 1 MiB result is refused under a half-megabyte limit and accepted when the limit equals its
    // size exactly.
    EXPECT_FALSE(Compresser::ZlibDecompress(packed, out, 1 << 19));
    EXPECT_TRUE(Compresser::ZlibDecompress(packed, out, 1 << 20));
}
