// Blowfish's key schedule comes from OpenSSL's low-level interface, which
// OpenSSL 3 marks deprecated; it is still part of libcrypto and needs no
// provider. This must come before any OpenSSL header.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "book/LocalCipher.h"

#include "support/core/Helper.h"
#include "support/core/Md5.h"

#include <cstdint>
#include <cstring>
#include <openssl/blowfish.h>
#include <openssl/crypto.h>

namespace book {

namespace {

std::string LocalKey() {
    std::string text;
    core::Helper::GetEK(text);
    return core::Md5Hex(text);
}

bool IsBlowfishKey(std::string_view key) {
    return key.size() >= 4 && key.size() <= 56;
}

std::uint32_t LoadBigEndian(const unsigned char* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
           static_cast<std::uint32_t>(bytes[2]) << 8 | static_cast<std::uint32_t>(bytes[3]);
}

void StoreBigEndian(std::uint32_t value, unsigned char* bytes) {
    bytes[0] = static_cast<unsigned char>(value >> 24);
    bytes[1] = static_cast<unsigned char>(value >> 16);
    bytes[2] = static_cast<unsigned char>(value >> 8);
    bytes[3] = static_cast<unsigned char>(value);
}

// Blowfish over `Count` independent blocks at once. One block is a chain of
// 16 dependent table lookups; ECB blocks do not depend on each other, so
// working on several side by side keeps the processor busy while each
// block's lookups wait. The rounds are those of the published cipher (and of
// OpenSSL's BF_encrypt and BF_decrypt), with big-endian block halves.
template <int Count>
void BlowfishBlocks(const BF_KEY& key, const unsigned char* in, unsigned char* out, bool encrypt) {
    const BF_LONG* p = key.P;
    const BF_LONG* s = key.S;
    auto f = [s](std::uint32_t x) -> std::uint32_t {
        return ((s[x >> 24] + s[0x100 + ((x >> 16) & 0xff)]) ^ s[0x200 + ((x >> 8) & 0xff)]) +
               s[0x300 + (x & 0xff)];
    };
    std::uint32_t l[Count];
    std::uint32_t r[Count];
    for (int i = 0; i < Count; ++i) {
        l[i] = LoadBigEndian(in + 8 * i);
        r[i] = LoadBigEndian(in + 8 * i + 4);
    }
    if (encrypt) {
        for (int i = 0; i < Count; ++i) {
            l[i] ^= p[0];
        }
        for (int round = 1; round <= BF_ROUNDS; round += 2) {
            for (int i = 0; i < Count; ++i) {
                r[i] ^= p[round] ^ f(l[i]);
            }
            for (int i = 0; i < Count; ++i) {
                l[i] ^= p[round + 1] ^ f(r[i]);
            }
        }
        for (int i = 0; i < Count; ++i) {
            r[i] ^= p[BF_ROUNDS + 1];
        }
    } else {
        for (int i = 0; i < Count; ++i) {
            l[i] ^= p[BF_ROUNDS + 1];
        }
        for (int round = BF_ROUNDS; round >= 2; round -= 2) {
            for (int i = 0; i < Count; ++i) {
                r[i] ^= p[round] ^ f(l[i]);
            }
            for (int i = 0; i < Count; ++i) {
                l[i] ^= p[round - 1] ^ f(r[i]);
            }
        }
        for (int i = 0; i < Count; ++i) {
            r[i] ^= p[0];
        }
    }
    // The halves leave swapped, as the last round does not swap them back.
    for (int i = 0; i < Count; ++i) {
        StoreBigEndian(r[i], out + 8 * i);
        StoreBigEndian(l[i], out + 8 * i + 4);
    }
}

} // namespace

bool BlowfishEcb(std::string_view key, const unsigned char* in, unsigned char* out,
                 std::size_t length, bool encrypt) {
    if (!IsBlowfishKey(key) || length % 8 != 0) {
        return false;
    }
    BF_KEY schedule;
    BF_set_key(&schedule, static_cast<int>(key.size()),
               reinterpret_cast<const unsigned char*>(key.data()));
    constexpr int kWide = 4;
    std::size_t done = 0;
    for (; done + 8 * kWide <= length; done += 8 * kWide) {
        BlowfishBlocks<kWide>(schedule, in + done, out + done, encrypt);
    }
    for (; done < length; done += 8) {
        BlowfishBlocks<1>(schedule, in + done, out + done, encrypt);
    }
    OPENSSL_cleanse(&schedule, sizeof schedule);
    return true;
}

bool EncryptLocalData(core::Buffer& buffer) {
    const std::string key = LocalKey();
    if (!IsBlowfishKey(key)) {
        return false;
    }
    buffer.Resize((buffer.Length() + 7) / 8 * 8); // new bytes are zero
    return BlowfishEcb(key, buffer.Data(), buffer.Data(), buffer.Length(), true);
}

bool EncryptLocalText(std::string_view text, core::Buffer& out) {
    const std::string key = LocalKey();
    if (!IsBlowfishKey(key)) {
        return false;
    }
    // Straight from the text into the file's bytes: the whole blocks first,
    // then the last one with its zero padding.
    const std::size_t whole = text.size() / 8 * 8;
    const std::size_t padded = (text.size() + 7) / 8 * 8;
    out.Resize(padded);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    if (!BlowfishEcb(key, bytes, out.Data(), whole, true)) {
        return false;
    }
    if (padded > whole) {
        unsigned char last[8] = {};
        std::memcpy(last, bytes + whole, text.size() - whole);
        return BlowfishEcb(key, last, out.Data() + whole, 8, true);
    }
    return true;
}

bool DecryptLocalData(core::Buffer& buffer) {
    const std::size_t length = buffer.Length();
    const std::string key = LocalKey();
    if (length == 0 || length % 8 != 0 || !IsBlowfishKey(key)) {
        return false;
    }
    return BlowfishEcb(key, buffer.Data(), buffer.Data(), length, false);
}

std::string_view PlainText(const core::Buffer& deciphered) {
    const std::string_view bytes = deciphered.View();
    return bytes.substr(0, bytes.find('\0'));
}

} // namespace book
