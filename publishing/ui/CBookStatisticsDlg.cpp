/*
 * Builds a six-column statistics list and refills it from a BookStatistics computed over the book
 * it is given. Refresh writes a summary row first and, unless the book-list entry has type 0, one
 * row per chapter after it in reverse order. Toggle shows the window centred on its owner or hides
 * it. done and closeEvent turn every way of closing into a hide followed by the Hidden signal, so
 * the window and m_stats stay alive for the next Refresh. RowCount and RowTexts read the list back
 * as text.
 */
#include "publishing/ui/CBookStatisticsDlg.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace publishing {

CBookStatisticsDlg::CBookStatisticsDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("统计信息"));
    setModal(false);
    m_list = new QTreeWidget(this);
    m_list->setColumnCount(6);
    m_list->setHeaderLabels({QStringLiteral("章节"), QStringLiteral("字数"),
                             QStringLiteral("分支数"), QStringLiteral("选项数"),
                             QStringLiteral("结局数"), QStringLiteral("剧情等待")});
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAlternatingRowColors(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Every column in view at once: the counts are read side by side.
    for (int column = 0; column < 6; ++column) {
        m_list->setColumnWidth(column, column == 0 ? 80 : 70);
    }
    // The last column (剧情等待) takes whatever width is left over.
    m_list->header()->setStretchLastSection(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(m_list);
    resize(500, 390);
}

void CBookStatisticsDlg::Refresh(const book::CBook* book,
                                 const std::optional<editor::BookListEntry>& entry) {
    m_list->clear();
    // A null book empties the list but leaves m_stats as it was after the last Compute, so
    // Statistics() still returns the old counts.
    if (book == nullptr) {
        return;
    }
    m_stats.Compute(*book);
    // Type 0 is the one-piece case: its summary row is labelled 整本 and no chapter rows follow. A
    // missing entry is not type 0, so the book is listed by chapter.
    const bool onePiece = entry && entry->type == 0;
    // Characters, branches and options in the summary row are sums over the chapter records, while
    // ends and waits come from Totals(); for example, chapters with 1200 and 800 characters give
    // 2000 in the summary.
    int characters = 0;
    int branches = 0;
    int options = 0;
    for (const ChapterStats& record : m_stats.Chapters()) {
        characters += record.characters;
        branches += record.branches;
        options += record.options;
    }
    const ChapterStats& totals = m_stats.Totals();
    auto addRow = [this](const QString& label, int a, int b, int c, int d, int e) {
        new QTreeWidgetItem(m_list, {label, QString::number(a), QString::number(b),
                                     QString::number(c), QString::number(d), QString::number(e)});
    };
    addRow(onePiece ? QStringLiteral("整本") : QStringLiteral("全部"), characters, branches,
           options, totals.storyLineEnds, totals.storyWaits);
    if (onePiece) {
        return;
    }
    const std::vector<ChapterStats>& chapters = m_stats.Chapters();
    // Iterating in reverse puts the last chapter directly under the summary row.
    for (auto it = chapters.rbegin(); it != chapters.rend(); ++it) {
        addRow(QStringLiteral("第%1章").arg(it->chapter + 1), it->characters, it->branches,
               it->options, it->storyLineEnds, it->storyWaits);
    }
}

// A second call hides the window; a call while it is hidden re-centres it on the owner each time
// before showing it.
void CBookStatisticsDlg::Toggle() {
    if (isVisible()) {
        hide();
        return;
    }
    if (QWidget* owner = parentWidget()) {
        const QPoint centre = owner->mapToGlobal(owner->rect().center());
        move(centre - QPoint(width() / 2, height() / 2));
    }
    show();
    raise();
}

int CBookStatisticsDlg::RowCount() const {
    return m_list->topLevelItemCount();
}

QStringList CBookStatisticsDlg::RowTexts(int row) const {
    // A row index out of range gives an empty list rather than a failure.
    const QTreeWidgetItem* item = m_list->topLevelItem(row);
    QStringList texts;
    if (item != nullptr) {
        for (int column = 0; column < item->columnCount(); ++column) {
            texts << item->text(column);
        }
    }
    return texts;
}

// The result code is ignored: the window is never finished, only hidden.
void CBookStatisticsDlg::done(int) {
    // Enter and Esc only hide the window; it lives as long as the frame.
    hide();
    emit Hidden();
}

void CBookStatisticsDlg::closeEvent(QCloseEvent* event) {
    // Ignoring the event keeps the widget alive; it is hidden instead, as done does for Enter and
    // Esc.
    event->ignore();
    hide();
    emit Hidden();
}

} // namespace publishing
