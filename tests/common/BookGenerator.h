#pragma once

#include "book/CBook.h"

#include <cstdint>
#include <memory>

namespace testkit {

// Builds a book shaped like a real one: runs of CJK text passages, branches
// of one to four options, jumps back into the story, story waits, branch ends
// and chapter ends, with about `itemCount` items. The same seed gives the
// same book.
std::unique_ptr<book::CBook> GenerateBook(int itemCount, std::uint32_t seed = 1);

} // namespace testkit
