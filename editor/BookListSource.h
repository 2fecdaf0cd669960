#pragma once

#include "editor/BookListEntry.h"

#include <cstdint>
#include <optional>

namespace editor {

// Where the editor looks up the open book's book-list entry (the services
// object in the program, a fixed entry in headless hosts).
class BookListSource {
public:
    virtual ~BookListSource() = default;
    virtual std::optional<BookListEntry> FindEntry(std::int64_t bookId) const = 0;
};

} // namespace editor
