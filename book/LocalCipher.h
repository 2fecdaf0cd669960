#pragma once

#include "support/core/Buffer.h"

#include <string>
#include <string_view>

namespace book {

// The local cipher of book and state files: Blowfish in ECB mode (big-endian
// block halves) under the local key, zero padding to a multiple of 8 bytes,
// no header or checksum. The key is rebuilt on every call and kept nowhere.

// Pads and enciphers the bytes in place. False leaves the buffer unchanged.
bool EncryptLocalData(core::Buffer& buffer);

// Pads and enciphers `text` into `out` (its old content is replaced): the
// same bytes as EncryptLocalData on a copy of the text, without the copy.
bool EncryptLocalText(std::string_view text, core::Buffer& out);

// Deciphers in place (same length, padding kept). False for an empty buffer
// or a length that is not a multiple of 8; the buffer is then unchanged.
bool DecryptLocalData(core::Buffer& buffer);

// The text of a deciphered file: the bytes up to the first zero byte.
std::string_view PlainText(const core::Buffer& deciphered);

// Blowfish ECB over whole 8-byte blocks with an arbitrary key of 4 to 56
// bytes. `length` must be a multiple of 8; `in` and `out` may be the same.
bool BlowfishEcb(std::string_view key, const unsigned char* in, unsigned char* out,
                 std::size_t length, bool encrypt);

} // namespace book
