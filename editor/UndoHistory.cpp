#include "editor/UndoHistory.h"

namespace editor {

void UndoHistory::Reset(std::string lastSnapshot) {
    m_last = std::move(lastSnapshot);
    m_stack.clear();
}

void UndoHistory::Push(std::string current) {
    m_stack.push_back(std::move(m_last));
    m_last = std::move(current);
    while (m_stack.size() > kLimit) {
        m_stack.pop_front();
    }
}

void UndoHistory::PopNewest() {
    m_last = std::move(m_stack.back());
    m_stack.pop_back();
}

} // namespace editor
