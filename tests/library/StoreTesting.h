#pragma once

#include "book/BookXml.h"
#include "book/FileAccess.h"
#include "book/LocalCipher.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace storetest {

// The XML text inside a save file, or nothing when it cannot be read or
// deciphered.
inline std::optional<std::string> SavedText(const std::filesystem::path& path) {
    core::Buffer bytes;
    if (!book::ReadWholeFile(path, bytes) || !book::DecryptLocalData(bytes)) {
        return std::nullopt;
    }
    return std::string(book::PlainText(bytes));
}

// Every entry of a folder tree whose name ends in `suffix`, as paths.
inline std::vector<std::filesystem::path> FindAll(const std::filesystem::path& root,
                                                  const std::string& suffix) {
    std::vector<std::filesystem::path> found;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.size() >= suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            found.push_back(it->path());
        }
    }
    return found;
}

} // namespace storetest
