#pragma once

#include <cstddef>
#include <deque>
#include <string>

namespace editor {

// The undo history of the open book: whole-book snapshots (BookToXml texts).
// The last snapshot is the book as of its last successful save (or as
// loaded); the stack holds the earlier ones, oldest first, at most 100.
class UndoHistory {
public:
    static constexpr std::size_t kLimit = 100;

    // Empties the stack; `lastSnapshot` is the text the book was loaded from
    // (empty for a book created since the program started).
    void Reset(std::string lastSnapshot = {});
    // After a successful save: the last snapshot goes onto the stack and
    // `current` becomes the last snapshot; the oldest entries beyond the limit
    // are dropped.
    void Push(std::string current);
    // The newest stack entry; the stack must not be empty.
    const std::string& Newest() const { return m_stack.back(); }
    // After the newest entry was restored: it becomes the last snapshot.
    void PopNewest();

    bool Empty() const { return m_stack.empty(); }
    std::size_t Size() const { return m_stack.size(); }
    const std::string& LastSnapshot() const { return m_last; }

private:
    std::string m_last;
    std::deque<std::string> m_stack;
};

} // namespace editor
