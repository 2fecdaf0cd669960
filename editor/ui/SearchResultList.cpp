/*
 * Fills a four-column, read-only table with search results and keeps, beside the rows, the index
 * of the result each row shows. Show rebuilds the rows and that index list together, and
 * ItemIndexAt and SelectedRow read it back, so a clicked or selected row leads to its result.
 * ReloadHistory refills a combo box's list from a sorted history without losing the typed text.
 */
#include "editor/ui/SearchResultList.h"

#include <QComboBox>
#include <QHeaderView>

namespace editor {

SearchResultList::SearchResultList(LastColumn last, QWidget* parent)
    : QTableWidget(0, 4, parent), m_last(last) {
    // The fourth header names whichever field Show later copies into the last column; the choice
    // is fixed at construction.
    setHorizontalHeaderLabels(
        {QStringLiteral("章节"), QStringLiteral("索引"), QStringLiteral("类型"),
         last == LastColumn::Content ? QStringLiteral("内容") : QStringLiteral("处理结果")});
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    setWordWrap(false);
    verticalHeader()->setVisible(false);
    verticalHeader()->setDefaultSectionSize(22);
    setColumnWidth(0, 120);
    setColumnWidth(1, 120);
    setColumnWidth(2, 100);
    setColumnWidth(3, 150);
    horizontalHeader()->setStretchLastSection(true);
}

void SearchResultList::Show(const std::vector<SearchResult>& rows) {
    clearContents();
    setRowCount(static_cast<int>(rows.size()));
    // Rebuilt in row order, so position r holds the index of the result shown in table row r.
    m_indexes.clear();
    m_indexes.reserve(rows.size());
    int r = 0;
    for (const SearchResult& row : rows) {
        const std::string& last = m_last == LastColumn::Content ? row.content : row.status;
        // The list shows one line of a text; its breaks become spaces.
        QString lastText = QString::fromStdString(last);
        lastText.replace(QStringLiteral("\r\n"), QStringLiteral(" "))
            .replace(QChar('\n'), QChar(' '));
        setItem(r, 0, new QTableWidgetItem(QString::fromStdString(ChapterCell(row))));
        setItem(r, 1, new QTableWidgetItem(QString::fromStdString(SentenceCell(row))));
        setItem(r, 2, new QTableWidgetItem(QString::fromStdString(KindCell(row))));
        setItem(r, 3, new QTableWidgetItem(lastText));
        m_indexes.push_back(row.index);
        ++r;
    }
    clearSelection();
    // No current cell is left over from the rows just replaced.
    setCurrentCell(-1, -1);
    scrollToTop();
}

int SearchResultList::ItemIndexAt(int row) const {
    // Out-of-range rows, including the -1 that SelectedRow gives, yield -1.
    return row >= 0 && row < static_cast<int>(m_indexes.size()) ? m_indexes[row] : -1;
}

int SearchResultList::SelectedRow() const {
    const QList<QTableWidgetItem*> items = selectedItems();
    // With single, full-row selection, every selected item lies in the one selected row.
    return items.isEmpty() ? -1 : items.front()->row();
}

void ReloadHistory(QComboBox& box, const std::set<std::string>& history) {
    const QString text = box.currentText();
    // Signals are blocked so the clear and refill report no changes to connected slots; the text
    // read before clear is put back afterwards.
    box.blockSignals(true);
    box.clear();
    for (const std::string& entry : history) {
        box.addItem(QString::fromStdString(entry));
    }
    box.setEditText(text);
    box.blockSignals(false);
}

} // namespace editor
