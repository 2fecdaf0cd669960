#pragma once

#include "book/CBook.h"

#include <filesystem>
#include <memory>
#include <string>

namespace book {

// Loads a book from a file that holds either its XML text or a local save
// file (the XML enciphered with the local cipher, as the store writes it).
// Null when the file cannot be read or holds neither; `error` then says why
// in one line that names the file.
std::unique_ptr<CBook> LoadBookFile(const std::filesystem::path& path, std::string& error);

} // namespace book
