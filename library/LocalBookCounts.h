#pragma once

#include "library/CLocalBookStore.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace library {

// What the book list's "我的作品" layout counts for one book.
struct BookCounts {
    int chapters = 0;   // chapter records of the statistics
    int characters = 0; // characters of story text
    int options = 0;    // options of all branches
};

// The counts of the newest local save of a book (pending or confirmed)
// that reads as a book; nothing when the author has no such save on this
// machine. Newest by the stamp in the file name, which the store hands out
// in order, so a clock set back cannot make an older save look newer.
// Reads the store without creating or changing anything.
std::optional<BookCounts> CountNewestLocalSave(const CLocalBookStore& store,
                                               std::string_view account, std::int64_t bookId);

} // namespace library
