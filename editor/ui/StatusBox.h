#pragma once

#include "editor/EditorEngine.h"
#include "editor/LocalSaveTarget.h"
#include "publishing/BookStatistics.h"

#include <QString>

namespace editor {

// What the statistics strip and the status box over the tree show: the open
// book's counts, its state in the book list and when it was last saved.
class StatusBox {
public:
    // Counts the engine's book again and re-reads the time of its newest
    // save the server confirmed (else its book-list entry's modification
    // time). False when no book is open: everything is cleared.
    bool Refresh(const EditorEngine& engine, LocalSaveTarget& store);

    // The book counted last (null when none).
    const book::CBook* CountedBook() const { return m_countedBook; }
    const publishing::BookStatistics& Statistics() const { return m_stats; }
    QString StatisticsText() const;
    // "待审核", ... "创作中", from the book-list entry (none: "创作中").
    static QString StateText(const std::optional<BookListEntry>& entry);
    // "yyyy-MM-dd HH:mm:ss" in local time, or empty when unknown.
    QString TimeText() const { return m_time; }

private:
    publishing::BookStatistics m_stats;
    const book::CBook* m_countedBook = nullptr;
    QString m_time;
};

} // namespace editor
