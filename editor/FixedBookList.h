#pragma once

#include "editor/BookListSource.h"

namespace editor {

// A book list that gives every book the same entry, or none.
class FixedBookList final : public BookListSource {
public:
    FixedBookList() = default;
    explicit FixedBookList(std::optional<BookListEntry> entry) : m_entry(entry) {}

    void SetEntry(std::optional<BookListEntry> entry) { m_entry = entry; }
    std::optional<BookListEntry> FindEntry(std::int64_t) const override { return m_entry; }

private:
    std::optional<BookListEntry> m_entry;
};

} // namespace editor
