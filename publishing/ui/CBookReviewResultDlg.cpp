/*
 * Builds and drives a modeless window that lists review results in two columns (chapter, reason)
 * and lets a click jump to what a result points at. SetResults rebuilds the list and keeps its own
 * copy of the rows in m_rows, in the same order as the list's top-level items, so a list row index
 * is also an index into m_rows. ShowResults places and shows the window only when it is hidden.
 * OnClicked maps the clicked row back to its result and calls one of the two jump callbacks; OK
 * accepts the dialog, which hides it rather than destroying it.
 */
#include "publishing/ui/CBookReviewResultDlg.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace publishing {

// Either jump callback may be empty; OnClicked checks each one before calling it.
CBookReviewResultDlg::CBookReviewResultDlg(Jumps jumps, QWidget* parent)
    : QDialog(parent), m_jumps(std::move(jumps)) {
    setWindowTitle(QStringLiteral("自动检查结果"));
    setModal(false);
    m_list = new QTreeWidget(this);
    m_list->setColumnCount(2);
    m_list->setHeaderLabels({QStringLiteral("章节"), QStringLiteral("原因")});
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAlternatingRowColors(true);
    // Single selection of whole rows, so currentItem names the row that was just clicked.
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setColumnWidth(0, 80);
    m_list->setColumnWidth(1, 350);
    m_list->header()->setStretchLastSection(true);
    // Each click of a double click moves the view as well.
    connect(m_list, &QTreeWidget::itemClicked, this, [this] { OnClicked(); });

    auto* hint = new QLabel(QStringLiteral("双击对应条目，可直接跳转到对应位置！"), this);
    m_ok = new QPushButton(QStringLiteral("确定"), this);
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(hint, 1);
    bottom->addWidget(m_ok);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(m_list, 1);
    layout->addLayout(bottom);
    resize(480, 360);
}

void CBookReviewResultDlg::SetResults(const std::optional<std::vector<ReviewResult>>& rows) {
    m_list->clear();
    // A missing result set and an empty one both leave m_rows empty; the rows are copied in, so
    // later clicks do not depend on the caller's vector.
    m_rows = rows ? *rows : std::vector<ReviewResult>{};
    for (const ReviewResult& row : m_rows) {
        // Chapter -1 marks a result about the whole book; other chapters are zero-based and shown
        // one-based, so chapter 2 becomes 第3章.
        const QString chapter = row.chapter == -1 ? QStringLiteral("整篇")
                                                  : QStringLiteral("第%1章").arg(row.chapter + 1);
        new QTreeWidgetItem(m_list, {chapter, QString::fromStdString(row.reason)});
    }
}

void CBookReviewResultDlg::ShowResults() {
    // A window already on screen keeps its position and is neither moved nor raised again.
    if (isVisible()) {
        return;
    }
    if (QWidget* owner = parentWidget()) {
        // Centred on the owner in global coordinates: for an owner centred at (800,500) and a
        // 480x360 window, the top-left corner goes to (560,320).
        const QPoint centre = owner->mapToGlobal(owner->rect().center());
        move(centre - QPoint(width() / 2, height() / 2));
    }
    show();
    raise();
}

void CBookReviewResultDlg::OnClicked() {
    const QTreeWidgetItem* current = m_list->currentItem();
    if (current == nullptr) {
        return;
    }
    // The list is flat, so the top-level index is the position in m_rows; the bounds check returns
    // quietly if the two ever differ in size.
    const int row = m_list->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(current));
    if (row < 0 || row >= static_cast<int>(m_rows.size())) {
        return;
    }
    const ReviewResult& result = m_rows[static_cast<std::size_t>(row)];
    // A result with a node index (item 0 or above) jumps to that node; only without one does a
    // chapter row jump to its chapter, and a whole-book row (chapter -1) jumps nowhere.
    if (result.item >= 0) {
        if (m_jumps.toNode) {
            m_jumps.toNode(result.item);
        }
    } else if (result.chapter >= 0 && m_jumps.toChapter) {
        m_jumps.toChapter(result.chapter);
    }
}

} // namespace publishing
