#pragma once

#include "platform/BookService.h"
#include "platform/PlatformStorage.h"

#include <string>

namespace platform {

// The demo account's published long book "雨夜来客": three chapters, the
// first two published (the readers' copy), and an author's copy saved after
// publication that rewords a node of chapter 2, rewords one of chapter 3
// and adds a node there. So the editor shows a published book with locked
// chapters and a change against its online copy. Added once per data folder.
class DemoBook {
public:
    static constexpr const char* kName = "雨夜来客";

    static bool EnsureSeeded(PlatformStorage& storage, BookService& books, std::string& error);

    // The two texts of the book: as published, and as the author has it now.
    static std::string PublishedXml(std::int64_t bookId);
    static std::string CurrentXml(std::int64_t bookId);
};

} // namespace platform
