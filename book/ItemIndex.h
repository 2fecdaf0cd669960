#pragma once

#include <cstddef>
#include <unordered_map>
#include <vector>

namespace book {

class BookItem;

// The book's map from item index to item. Indexes are handed out densely
// from 0, so most live in a table addressed by the index itself (a lookup is
// one load; every setter checks membership through it). An index far beyond
// the items there are (a damaged or planted file may name any number) goes to
// a hash map instead, so no file can make the table large. An index lives in
// one of the two at a time.
class ItemIndex {
public:
    BookItem* Find(int index) const {
        if (index >= 0 && static_cast<std::size_t>(index) < m_table.size()) {
            if (BookItem* item = m_table[static_cast<std::size_t>(index)]) {
                return item;
            }
        }
        if (m_others.empty()) {
            return nullptr;
        }
        const auto it = m_others.find(index);
        return it == m_others.end() ? nullptr : it->second;
    }
    // Maps `index` to `item`; false when the index was mapped already (the
    // new item then replaces the old one).
    bool Insert(int index, BookItem* item, std::size_t itemCount);
    // Takes the index out; the item it mapped to, or null.
    BookItem* Erase(int index);

private:
    std::vector<BookItem*> m_table;
    std::unordered_map<int, BookItem*> m_others;
};

} // namespace book
