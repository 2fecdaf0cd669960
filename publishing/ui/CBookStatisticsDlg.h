#pragma once

#include "book/CBook.h"
#include "editor/BookListEntry.h"
#include "publishing/BookStatistics.h"

#include <QDialog>
#include <optional>

class QTreeWidget;

namespace publishing {

// The statistics window "统计信息": a modeless window over the main frame,
// created hidden with it. Its list shows the whole book's counts ("整本" for a
// one-piece book, "全部" otherwise) and, for a book divided into chapters,
// one row per chapter, the last chapter first. Refreshed with the status
// texts whether or not it is shown; Enter, Esc and the close box hide it.
class CBookStatisticsDlg final : public QDialog {
    Q_OBJECT
public:
    explicit CBookStatisticsDlg(QWidget* parent = nullptr);

    // Counts `book` again and fills the list; without a book the list is
    // emptied. `entry` is the book's book-list entry (a book without one is
    // shown as divided into chapters, as the editor treats it).
    void Refresh(const book::CBook* book, const std::optional<editor::BookListEntry>& entry);
    // Shows the window centred on its parent, or hides it.
    void Toggle();

    const BookStatistics& Statistics() const { return m_stats; }
    QTreeWidget* List() const { return m_list; }
    // The texts of row `row`, all six columns.
    QStringList RowTexts(int row) const;
    int RowCount() const;

signals:
    // The window was hidden by Enter, Esc or its close box.
    void Hidden();

protected:
    void done(int result) override;
    void closeEvent(QCloseEvent* event) override;

private:
    BookStatistics m_stats;
    QTreeWidget* m_list = nullptr;
};

} // namespace publishing
