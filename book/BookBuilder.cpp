/*
 * Turns a stored book's elements into a CBook, one record at a time, and remembers the first
 * failure's reason for Reason(). The constructor sets the book's own fields with a chapter count
 * of 0. BeginItems fixes the index bound that AddItem checks, and EndItems turns the highest
 * chapter seen into the count. The order of calls matters: actions look up items, so they must
 * come after the items, and chapter names are checked against the count that only EndItems sets.
 */
#include "book/BookBuilder.h"

#include <algorithm>

namespace book {

BookBuilder::BookBuilder(std::int64_t id, std::string_view name, std::string_view author,
                         bool complete, int first)
    : m_book(std::make_unique<CBook>(id, name, author)) {
    m_book->SetComplete(complete);
    // No check of the first index is made here; it is stored as given.
    m_book->SetFirstIndexUnchecked(first);
    m_book->SetChapterCount(0);
}

bool BookBuilder::Fail(std::string reason) {
    m_reason = std::move(reason);
    return false;
}

void BookBuilder::BeginItems(int count, int nextId) {
    m_nextId = nextId;
    m_book->SetNextId(nextId);
    m_book->ReserveItems(count);
}

bool BookBuilder::AddItem(const ItemRecord& read) {
    // With currentindex 10, indices 0 to 9 are accepted, and -1 or 10 fail.
    if (read.index < 0 || read.index >= m_nextId) {
        return Fail("item index " + std::to_string(read.index) + " outside [0, currentindex " +
                    std::to_string(m_nextId) + ")");
    }
    BookItem* item = m_book->CreateItem(read.context, read.type, read.index, read.chapter);
    m_book->SetExtend(item, read.extend);
    // Only the highest chapter number is kept; EndItems turns it into a count.
    m_chapterCount = std::max(m_chapterCount, read.chapter);
    return true;
}

void BookBuilder::EndItems() {
    // Every chapter has an item, so a number beyond the items is damage; it
    // must not overflow, nor make everything that walks the chapters walk
    // billions of them before the next layout numbers them afresh.
    const int chapterCount = std::min(m_chapterCount, m_book->GetItemCount());
    m_book->SetChapterCount(chapterCount + 1);
}

bool BookBuilder::AddAction(const ActionRecord& read) {
    // A missing type or an unknown one returns true, so the build goes on.
    if (!read.hasType || read.type < kActionNext || read.type > kActionContinue) {
        return true;
    }
    BookItem* item = m_book->FindItem(read.index);
    if (item == nullptr) {
        return Fail("action for missing item " + std::to_string(read.index));
    }
    return ApplyAction(*m_book, item, read, m_reason);
}

bool BookBuilder::ApplyAction(CBook& book, BookItem* item, const ActionRecord& read,
                              std::string& reason) {
    const int index = read.index;
    switch (read.type) {
    case kActionNext:
        // The found item, or null when none has that index, goes to SetNext unchecked, unlike
        // options.
        book.SetNext(item, book.FindItem(read.next));
        break;
    case kActionSelect: {
        const int count = read.selectCount;
        for (int s = 0; s < count; ++s) {
            // The bound is tested inside the loop, so a count above kMaxSelects fails only after
            // the first kMaxSelects options are added, and selects is never read past its end.
            if (s >= kMaxSelects) {
                reason = "item " + std::to_string(index) + " has more than " +
                         std::to_string(kMaxSelects) + " options";
                return false;
            }
            const int optionIndex = read.selects[s];
            BookItem* option = book.FindItem(optionIndex);
            if (option == nullptr) {
                reason = "option " + std::to_string(optionIndex) + " of item " +
                         std::to_string(index) + " is missing";
                return false;
            }
            if (!book.AddSelect(item, option)) {
                reason = "option " + std::to_string(optionIndex) + " cannot be added to item " +
                         std::to_string(index);
                return false;
            }
            // "button_<i>" attributes of older writers carry nothing we use.
        }
        break;
    }
    case kActionBranchEnd:
        book.SetActionType(item, kActionBranchEnd);
        break;
    case kActionJump:
        book.SetJump(item, book.FindItem(read.jump));
        break;
    case kActionContinue: {
        BookItem* target = book.FindItem(read.continued);
        book.SetActionType(item, kActionContinue);
        book.SetContinue(item, target);
        break;
    }
    default:
        break;
    }
    return true;
}

void BookBuilder::AddChapterName(int index, std::string_view name) {
    // Before EndItems the count is 0, so every name would be passed over.
    if (index >= 0 && index < m_book->GetChapterCount()) {
        m_book->SetChapterName(index, name);
    }
}

void BookBuilder::SetExtendInfo(std::string_view text) {
    m_book->SetExtendInfo(text);
}

} // namespace book
