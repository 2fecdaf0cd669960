#pragma once

#include <string>
#include <string_view>

namespace core {

// The MD5 digest of the bytes as 32 lowercase hexadecimal characters.
std::string Md5Hex(std::string_view bytes);

} // namespace core
