/*
 * Holds the counts, the counted book pointer and the formatted save time that the tree view's
 * strip and status box show. Refresh recomputes all three from the engine and the save store, and
 * the accessors only read them.
 */
#include "editor/ui/StatusBox.h"

#include <QDateTime>

namespace editor {

bool StatusBox::Refresh(const EditorEngine& engine, LocalSaveTarget& store) {
    const book::CBook* book = engine.Book();
    // Recorded even when null, so CountedBook tells whether the last Refresh found a book.
    m_countedBook = book;
    m_time.clear();
    if (!book) {
        m_stats = {};
        return false;
    }
    m_stats.Compute(*book);
    // A save the server confirmed takes precedence; the book-list entry's time is used only when
    // there is none.
    std::optional<std::int64_t> when = store.NewestConfirmedSave(engine.Account(), book->GetId());
    if (!when) {
        if (const std::optional<BookListEntry> entry = engine.Entry()) {
            when = entry->modified;
        }
    }
    // A zero or negative time counts as unknown and leaves TimeText empty.
    if (when && *when > 0) {
        m_time =
            QDateTime::fromSecsSinceEpoch(*when).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    return true;
}

QString StatusBox::StatisticsText() const {
    const publishing::ChapterStats& t = m_stats.Totals();
    return QStringLiteral("文字数:%1  分支数:%2  选项数:%3  结局数:%4  剧情等待:%5  ")
        .arg(t.characters)
        .arg(t.branches)
        .arg(t.options)
        .arg(t.storyLineEnds)
        .arg(t.storyWaits);
}

QString StatusBox::StateText(const std::optional<BookListEntry>& entry) {
    const BookListEntry shown = entry.value_or(BookListEntry{});
    return QString::fromStdString(
        BookStateText(shown.reviewState, shown.published, shown.onlineState));
}

} // namespace editor
