#include "book/ItemIndex.h"

#include <algorithm>
#include <utility>

namespace book {

bool ItemIndex::Insert(int index, BookItem* item, std::size_t itemCount) {
    // The table may reach a few times the number of items (indexes of
    // removed items leave gaps), plus room for a small book to grow into.
    const std::size_t limit = 4 * itemCount + 4096;
    if (index >= 0 && static_cast<std::size_t>(index) < limit) {
        const auto slot = static_cast<std::size_t>(index);
        if (slot >= m_table.size()) {
            m_table.resize(std::max(slot + 1, std::min(limit, m_table.size() * 2)), nullptr);
        }
        // The index may have gone to the hash map while the table was small.
        const bool wasOther = !m_others.empty() && m_others.erase(index) > 0;
        BookItem* const previous = std::exchange(m_table[slot], item);
        return previous == nullptr && !wasOther;
    }
    auto [it, inserted] = m_others.try_emplace(index, item);
    if (!inserted) {
        it->second = item;
    }
    return inserted;
}

BookItem* ItemIndex::Erase(int index) {
    if (index >= 0 && static_cast<std::size_t>(index) < m_table.size()) {
        if (BookItem* item = std::exchange(m_table[static_cast<std::size_t>(index)], nullptr)) {
            return item;
        }
    }
    const auto it = m_others.find(index);
    if (it == m_others.end()) {
        return nullptr;
    }
    BookItem* item = it->second;
    m_others.erase(it);
    return item;
}

} // namespace book
