#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// UTF-8 rules shared by the editor and yarnly-local, so that a bounded text
// is cut the same way on both ends of the wire.
namespace core {

// True when `text` is well-formed UTF-8: no stray continuation bytes, no
// truncated sequence, no overlong form, no surrogate, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view text);

// The length of the longest prefix of `text` of at most `maxBytes` bytes that
// does not end inside a character. A text that fits is kept whole; bytes
// that are not UTF-8 count one by one, so binary fields are cut as before
// except that a cut never splits a well-formed character.
std::size_t Utf8PrefixLength(std::string_view text, std::size_t maxBytes);

// The characters of `text` as a form field counts them: every byte that does
// not continue a UTF-8 sequence.
std::size_t Utf8CharacterCount(std::string_view text);

// `text` cut to at most `maxBytes` bytes at a character boundary.
std::string CutUtf8(std::string_view text, std::size_t maxBytes);

} // namespace core
