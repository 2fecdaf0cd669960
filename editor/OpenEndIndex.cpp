#include "editor/OpenEndIndex.h"

namespace editor {

void OpenEndIndex::Rebuild(const book::CBook& book) {
    using namespace book;
    m_entries.clear();
    const int count = book.GetItemCount();
    // One pass in list order: each item writes the entry its row gives (a
    // chapter end writes its continue target's), and a later write replaces
    // an earlier one, so a chapter's first node listed after its chapter end
    // keeps the bar of its own row.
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
        case kActionContinue: {
            const BookItem* target = item->Continue();
            if (target == nullptr) {
                m_entries[item->Index()] = kBarChapterStart;
                break;
            }
            const int action = target->Action();
            if (action == kActionJump && target->Jump() == nullptr) {
                m_entries[target->Index()] = kBarFullAfter;
            } else if ((action == kActionNone || action == kActionNext ||
                        action == kActionBranchEnd) &&
                       (action != kActionNext || target->Next() == nullptr)) {
                m_entries[target->Index()] = kBarChapterStart;
            }
            break;
        }
        default:
            break;
        }
    }
}

int OpenEndIndex::KindOf(int index) const {
    const auto it = m_entries.find(index);
    return it == m_entries.end() ? -1 : it->second;
}

} // namespace editor
