#include "editor/OpenEndIndex.h"

namespace editor {

void OpenEndIndex::Rebuild(const book::CBook& book) {
    using namespace book;
    m_entries.clear();
    const int count = book.GetItemCount();
    // An item's own entry first; then what chapter ends say about the first
    // items of their next chapters, which wins, so the result does not depend
    // on the order of the item list.
    for (int position = 0; position < count; ++position) {
        // Items of the list and their parents belong to the book, so their
        // fields are read directly.
        const BookItem* item = book.GetItemAt(position);
        const BookItem* parent = item->Parent();
        const int parentAction = parent != nullptr ? parent->Action() : -1;
        const bool afterChapterEnd = parentAction == kActionContinue;
        switch (item->Action()) {
        case kActionNone:
            m_entries[item->Index()] = parentAction == kActionSelect ? kBarOption : kBarFull;
            break;
        case kActionNext:
            if (item->Next() == nullptr) {
                m_entries[item->Index()] =
                    afterChapterEnd || parent == nullptr ? kBarFullAfter : parentAction;
            }
            break;
        case kActionSelect:
            if (item->SelectCount() == 0) {
                m_entries[item->Index()] = afterChapterEnd     ? kBarFullAfter
                                           : parent == nullptr ? kBarOption
                                                               : parentAction;
            }
            break;
        case kActionJump:
            if (item->Jump() == nullptr) {
                m_entries[item->Index()] = kBarFullAfter;
            }
            break;
        case kActionContinue:
            if (item->Continue() == nullptr) {
                m_entries[item->Index()] = kBarChapterStart;
            }
            break;
        default:
            break;
        }
    }
    for (int position = 0; position < count; ++position) {
        const BookItem* item = book.GetItemAt(position);
        const BookItem* target = item->Action() == kActionContinue ? item->Continue() : nullptr;
        if (target == nullptr) {
            continue;
        }
        const int action = target->Action();
        if (action == kActionJump && target->Jump() == nullptr) {
            m_entries[target->Index()] = kBarFullAfter;
        } else if ((action == kActionNone || action == kActionNext || action == kActionBranchEnd) &&
                   (action != kActionNext || target->Next() == nullptr)) {
            m_entries[target->Index()] = kBarChapterStart;
        }
    }
}

int OpenEndIndex::KindOf(int index) const {
    const auto it = m_entries.find(index);
    return it == m_entries.end() ? -1 : it->second;
}

} // namespace editor
