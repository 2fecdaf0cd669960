#pragma once

#include "book/CBook.h"

#include <map>

namespace editor {

// Bar kinds of the quick-add bar under an open end.
enum BarKind : int {
    kBarFull = 0, // 0 and 1: "其他", "文字", "分支"
    kBarFullAfter = 1,
    kBarOption = 2,       // an option without followers: "跳转", "文字", "分支"
    kBarChapterStart = 5, // the start of a chapter: only "文字"
};

// The open ends of a book: item index → bar kind, for every item of the item
// list that has nothing after it.
class OpenEndIndex {
public:
    void Clear() { m_entries.clear(); }
    // Rebuilds the index from the book's item list.
    void Rebuild(const book::CBook& book);
    const std::map<int, int>& Entries() const { return m_entries; }
    // The bar kind of an item, or -1 when it is not an open end.
    int KindOf(int index) const;

private:
    std::map<int, int> m_entries;
};

} // namespace editor
