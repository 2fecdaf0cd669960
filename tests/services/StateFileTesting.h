#pragma once

#include "book/FileAccess.h"
#include "book/LocalCipher.h"

#include <filesystem>
#include <optional>
#include <string>

namespace statetest {

// The XML text inside an enciphered state file, or nothing.
inline std::optional<std::string> DecipheredText(const std::filesystem::path& path) {
    core::Buffer bytes;
    if (!book::ReadWholeFile(path, bytes) || !book::DecryptLocalData(bytes)) {
        return std::nullopt;
    }
    return std::string(book::PlainText(bytes));
}

// Writes `text` enciphered with the local cipher, as the program does.
inline bool WriteEnciphered(const std::filesystem::path& path, const std::string& text) {
    core::Buffer bytes(text.data(), text.size());
    return book::EncryptLocalData(bytes) &&
           book::WriteWholeFile(path, bytes.Data(), bytes.Length());
}

} // namespace statetest
