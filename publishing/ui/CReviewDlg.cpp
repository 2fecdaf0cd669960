/*
 * Shows one row per chapter and drives a submission from the chosen row. Fill reads where the book
 * stands through the position hook and writes every row's label, name and status from a
 * ReviewChoice built on that position and the modified items. Clicks relabel the first column
 * through Remark. "下一步" either withdraws a pending submission and refills the list, or asks
 * ReviewChoice for a decision, runs the check hook on the range and ends the dialog. m_position is
 * the shared state: Fill sets it, and Remark and OnNext read it.
 */
#include "publishing/ui/CReviewDlg.h"

#include "editor/EditorEnvironment.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace publishing {

CReviewDlg::CReviewDlg(std::vector<std::string> chapterNames, std::vector<ModifiedItem> modified,
                       ui::MessageBox& messages, Hooks hooks, QWidget* parent)
    : QDialog(parent), m_names(std::move(chapterNames)), m_modified(std::move(modified)),
      m_messages(messages), m_hooks(std::move(hooks)) {
    setWindowTitle(QStringLiteral("章节提审..."));
    m_list = new QTreeWidget(this);
    m_list->setColumnCount(3);
    m_list->setHeaderLabels(
        {QStringLiteral("章节"), QStringLiteral("名称"), QStringLiteral("状态")});
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    for (int column = 0; column < 3; ++column) {
        m_list->setColumnWidth(column, 220);
    }
    // A click only relabels the first column; the selection itself is read again whenever it is
    // needed.
    connect(m_list, &QTreeWidget::itemClicked, this, [this] { Remark(); });
    m_next = new QPushButton(QStringLiteral("下一步"), this);
    m_next->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    connect(m_next, &QPushButton::clicked, this, [this] { OnNext(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_next);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    resize(700, 400);
    // Called once here so the position, rows, button text and title are in place before the dialog
    // is shown.
    Fill();
}

void CReviewDlg::Fill() {
    // The hook is asked again on every fill, so after a withdrawal the rows show the refreshed
    // state; without a hook a default ReviewPosition is used.
    m_position = m_hooks.position ? m_hooks.position() : ReviewPosition{};
    const ReviewChoice choice(m_position, m_modified);
    // Clearing first keeps a refill after a withdrawal from adding a second set of rows.
    m_list->clear();
    for (int e = 0; e < static_cast<int>(m_names.size()); ++e) {
        const std::string& name = m_names[static_cast<std::size_t>(e)];
        // Row e is labelled from e + 1, so row 0 reads "第1章"; an empty name shows "未命名".
        new QTreeWidgetItem(m_list,
                            {QStringLiteral("   第%1章").arg(e + 1),
                             name.empty() ? QStringLiteral("未命名") : QString::fromStdString(name),
                             QString::fromStdString(choice.StatusText(e))});
    }
    // The one button and the title follow the pending flag, so the same button either withdraws or
    // moves to the check.
    m_next->setText(m_position.pending ? QStringLiteral("撤销提审") : QStringLiteral("下一步"));
    setWindowTitle(m_position.pending ? QStringLiteral("章节提审...")
                                      : QStringLiteral("请选择章节..."));
}

std::optional<int> CReviewDlg::Selected() const {
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    if (selected.isEmpty()) {
        return std::nullopt;
    }
    // The list allows a single selection, so the first selected item is the only one; its
    // top-level index is the chapter row.
    return m_list->indexOfTopLevelItem(selected.front());
}

void CReviewDlg::Remark() {
    // While a submission is pending, the labels stay as Fill wrote them.
    if (m_position.pending) {
        return;
    }
    const ReviewChoice choice(m_position, m_modified);
    const std::optional<int> selected = Selected();
    // Every row's first column is rewritten, so a label from an earlier selection never lingers.
    for (int row = 0; row < m_list->topLevelItemCount(); ++row) {
        m_list->topLevelItem(row)->setText(0,
                                           QString::fromStdString(choice.RowLabel(row, selected)));
    }
}

void CReviewDlg::ClickRow(std::optional<int> row) {
    // Clearing first means a null or out-of-range row leaves nothing selected, and Remark still
    // relabels the rows for that empty selection.
    m_list->clearSelection();
    if (row && *row >= 0 && *row < m_list->topLevelItemCount()) {
        m_list->setCurrentItem(m_list->topLevelItem(*row));
        m_list->topLevelItem(*row)->setSelected(true);
    }
    Remark();
}

QStringList CReviewDlg::RowTexts(int row) const {
    const QTreeWidgetItem* item = m_list->topLevelItem(row);
    if (item == nullptr) {
        // A row outside the list gives an empty list rather than a null item.
        return {};
    }
    return {item->text(0), item->text(1), item->text(2)};
}

void CReviewDlg::OnNext() {
    if (m_position.pending) {
        // The withdrawal runs only on Yes and when a hook is set; its result is ignored and Fill
        // re-reads the position. The dialog stays open either way.
        if (m_messages.Show("此操作将取消之前的提审操作，是否要执行撤销操作？",
                            editor::kEditorCaption, ui::Icon::Question,
                            ui::Buttons::YesNo) == ui::Answer::Yes &&
            m_hooks.withdraw) {
            (void)m_hooks.withdraw();
            Fill();
        }
        return;
    }
    const ReviewChoice choice(m_position, m_modified);
    const ReviewChoice::Decision decision = choice.Next(Selected());
    // A refusal is shown and the dialog stays open for another choice.
    if (!decision.refusal.empty()) {
        m_messages.Show(decision.refusal, editor::kEditorCaption, ui::Icon::None, ui::Buttons::Ok);
        return;
    }
    // Without a check hook there are no rows, which counts as passing.
    const std::vector<ReviewResult> rows =
        m_hooks.check ? m_hooks.check(decision.firstChecked, decision.lastChapter)
                      : std::vector<ReviewResult>{};
    // Any row from the checker ends the dialog as rejected after the rows are shown, so
    // LastChapter stays -1.
    if (!rows.empty()) {
        if (m_hooks.showResults) {
            m_hooks.showResults(rows);
        }
        reject();
        return;
    }
    // Stored before accept so a caller reads it once exec returns.
    m_lastChapter = decision.lastChapter;
    accept();
}

} // namespace publishing
