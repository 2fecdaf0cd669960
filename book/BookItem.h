#pragma once

#include <array>
#include <string>

namespace book {

// Item kinds (BookItem::Type).
enum ItemType : int {
    kItemText = 0,   // story passage, start node, branch end node, story wait
    kItemOption = 1, // label of one branch option, or a chapter end node
};

// What follows an item (BookItem::ActionType).
enum ActionType : int {
    kActionNone = 0,      // an open end
    kActionNext = 1,      // one following item
    kActionSelect = 2,    // a branch with one to four options
    kActionBranchEnd = 3, // end of a story line
    kActionJump = 4,      // continues at another existing item
    kActionContinue = 5,  // chapter end: continues into the next chapter
};

constexpr int kMaxSelects = 4;

class CBook;

// One node of a book. Created and changed only through CBook, which owns it;
// the accessors here read the raw fields without the membership check that
// CBook's queries make.
class BookItem {
public:
    BookItem(const BookItem&) = delete;
    BookItem& operator=(const BookItem&) = delete;

    int Index() const { return m_index; }
    int Chapter() const { return m_chapter; }
    int Type() const { return m_type; }
    const std::string& Context() const { return m_context; }
    const std::string& Extend() const { return m_extend; }
    BookItem* Parent() const { return m_parent; }
    int Action() const { return m_actionType; }
    BookItem* Next() const { return m_next; }
    int SelectCount() const { return m_selectCount; }
    BookItem* Select(int position) const { return m_selects[static_cast<std::size_t>(position)]; }
    BookItem* Jump() const { return m_jump; }
    BookItem* Continue() const { return m_continue; }

private:
    friend class CBook;
    BookItem() = default;

    void ClearActionFields() {
        m_next = nullptr;
        m_selectCount = 0;
        m_selects.fill(nullptr);
        m_jump = nullptr;
        m_continue = nullptr;
    }

    std::size_t m_slot = 0; // position in the book's item list
    int m_index = 0;
    int m_chapter = 0;
    int m_type = kItemText;
    std::string m_context;
    std::string m_extend;
    BookItem* m_parent = nullptr;
    int m_actionType = kActionNone;
    BookItem* m_next = nullptr;
    int m_selectCount = 0;
    std::array<BookItem*, kMaxSelects> m_selects{};
    BookItem* m_jump = nullptr;
    BookItem* m_continue = nullptr;
};

} // namespace book
