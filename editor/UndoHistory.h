#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace editor {

// The undo history of the open book: whole-book snapshots (BookToXml texts).
// The last snapshot is the book as of its last successful save (or as
// loaded); the stack holds the earlier ones, oldest first, at most 100.
//
// One edit changes a few lines of a text of megabytes, so the snapshots are
// kept as lists of shared pieces: a text is cut into pieces of a few
// kilobytes at line ends that the lines themselves choose (an edit moves
// only the cuts next to it), and every piece equal to one of the previous
// snapshot's is shared with it instead of copied. A hundred snapshots of a
// book then take little more than one text plus the pieces the edits
// changed.
class UndoHistory {
public:
    static constexpr std::size_t kLimit = 100;

    UndoHistory();
    ~UndoHistory();
    UndoHistory(const UndoHistory&) = delete;
    UndoHistory& operator=(const UndoHistory&) = delete;

    // Empties the stack; `lastSnapshot` is the text the book was loaded from
    // (empty for a book created since the program started).
    void Reset(std::string_view lastSnapshot = {});
    // After a successful save: the last snapshot goes onto the stack and
    // `current` becomes the last snapshot; the oldest entries beyond the limit
    // are dropped.
    void Push(std::string_view current);
    // The text of the newest stack entry; the stack must not be empty.
    std::string Newest() const;
    // The lines of the newest entry and of the last snapshot that may differ:
    // every line of the pieces the one does not share with the other, without
    // line ends. The views stay valid until the history changes. False when
    // the stack is empty or such a piece starts or ends inside a line (a
    // line longer than a piece).
    bool NewestDifference(std::vector<std::string_view>& newestLines,
                          std::vector<std::string_view>& lastLines) const;
    // After the newest entry was restored: it becomes the last snapshot.
    void PopNewest();

    bool Empty() const { return m_stack.empty(); }
    std::size_t Size() const { return m_stack.size(); }
    std::string LastSnapshot() const;
    bool LastSnapshotEmpty() const { return m_last.size == 0; }

    // The bytes the history holds: every distinct piece once, and the lists
    // that name them.
    std::size_t StoredBytes() const;

private:
    using Piece = std::shared_ptr<const std::string>;
    struct Snapshot {
        std::vector<Piece> pieces;
        std::size_t size = 0;
    };

    // Cuts `text` into pieces, sharing those equal to pieces of `previous`.
    static Snapshot Share(std::string_view text, const Snapshot& previous);
    static std::string Join(const Snapshot& snapshot);

    Snapshot m_last;
    std::deque<Snapshot> m_stack;
};

} // namespace editor
