#pragma once

#include "book/BookItem.h"
#include "book/CBook.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace book {

// Which names an element's attributes have shown so far, one bit each: as
// with a search by name, the first of a repeated name is the one that counts.
class FirstOfEachName {
public:
    // True the first time `bit` is asked for.
    bool operator()(unsigned bit) {
        const bool fresh = (m_seen & bit) == 0;
        m_seen |= bit;
        return fresh;
    }

private:
    unsigned m_seen = 0;
};

// What one "item" element says.
struct ItemRecord {
    int index = 0;
    int chapter = 0;
    int type = 0;
    std::string_view context;
    std::string_view extend;
};

// What one "action" element says. A name the action does not have reads as
// 0, a missing or empty "type" as none.
struct ActionRecord {
    bool hasType = false;
    int type = 0;
    int index = 0;
    int next = 0;
    int jump = 0;
    int continued = 0;
    int selectCount = 0;
    int selects[kMaxSelects] = {};
};

// Makes a book from the elements of its text, in document order, with every
// rule of what a stored book may hold. Both readers of the text feed it, so
// whichever read a text, the book and the refusals are the same.
class BookBuilder {
public:
    // The "book" element.
    BookBuilder(std::int64_t id, std::string_view name, std::string_view author, bool complete,
                int first);

    // The "items" element, before its children.
    void BeginItems(int count, int nextId);
    // False (with the reason) for an index outside [0, currentindex).
    bool AddItem(const ItemRecord& item);
    // After the last item.
    void EndItems();
    // False (with the reason) for an action or option naming no item, or an
    // option that cannot be added. Actions without type, or of a type beyond
    // the known ones, are passed over.
    bool AddAction(const ActionRecord& action);
    // A name for a chapter the items do not reach is passed over.
    void AddChapterName(int index, std::string_view name);
    void SetExtendInfo(std::string_view text);

    const std::string& Reason() const { return m_reason; }

    // Gives `item` the action `action` describes, as AddAction does for a
    // book being built; the item must have no action yet.
    static bool ApplyAction(CBook& book, BookItem* item, const ActionRecord& action,
                            std::string& reason);
    std::unique_ptr<CBook> Take() { return std::move(m_book); }

private:
    bool Fail(std::string reason);

    std::unique_ptr<CBook> m_book;
    int m_nextId = 0;
    int m_chapterCount = 0;
    std::string m_reason;
};

} // namespace book
