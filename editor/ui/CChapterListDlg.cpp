/*
 * A Qt pane that shows the open book's chapters and passes the author's clicks to
 * ChapterOperations. The constructor builds the child widgets and wires the list's click,
 * double-click and context-menu signals, the check box and the add button to handlers that pass a
 * row index or action to the operations. After any operation that may change something,
 * RefreshChapterList rebuilds every row. It uses the engine's book and entry, BuildChapterRows and
 * the view's statistics for the selected chapter, then restores the selection and lays the widgets
 * out again. The child widgets belong to the pane through Qt's parent ownership.
 */
#include "editor/ui/CChapterListDlg.h"

#include "editor/Command.h"
#include "editor/ui/CTaleloomView.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>

namespace editor {

CChapterListDlg::CChapterListDlg(CTaleloomView& view, ChapterOperations& operations,
                                 QWidget* parent)
    : QWidget(parent), m_view(view), m_operations(operations) {
    m_frame = new QGroupBox(this);
    m_chapterBox = new QCheckBox(QStringLiteral("分章节"), this);
    m_addButton = new QPushButton(QStringLiteral("+添加章节"), this);
    m_list = new QTreeWidget(this);
    // The tree is used as a flat two-column table with single-row selection. The custom
    // context-menu policy is what makes customContextMenuRequested fire.
    m_list->setColumnCount(2);
    m_list->setHeaderLabels({QStringLiteral("章节"), QStringLiteral("名称")});
    m_list->setColumnWidth(0, 80);
    m_list->setColumnWidth(1, 115);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->header()->setStretchLastSection(true);

    connect(m_list, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item, int) { ClickRow(RowOf(item)); });
    connect(m_list, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item, int) { DoubleClickRow(RowOf(item)); });
    // itemAt gives null below the last row; RowOf turns that into -1, which ContextMenuRow
    // refuses.
    connect(m_list, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        ContextMenuRow(RowOf(m_list->itemAt(pos)), m_list->viewport()->mapToGlobal(pos));
    });
    connect(m_chapterBox, &QCheckBox::clicked, this, [this] { OnSwitch(); });
    // Refreshes after adding so that the new chapter's row appears.
    connect(m_addButton, &QPushButton::clicked, this, [this] {
        m_operations.AddChapter();
        RefreshChapterList();
    });
    RefreshChapterList();
}

// Every item is top-level, so this index matches the row order BuildChapterRows produced.
int CChapterListDlg::RowOf(QTreeWidgetItem* item) const {
    return item == nullptr ? -1 : m_list->indexOfTopLevelItem(item);
}

int CChapterListDlg::RowCount() const {
    return m_list->topLevelItemCount();
}

QStringList CChapterListDlg::RowTexts(int row) const {
    const QTreeWidgetItem* item = m_list->topLevelItem(row);
    if (item == nullptr) {
        return {};
    }
    return {item->text(0), item->text(1)};
}

void CChapterListDlg::RefreshChapterList() {
    m_list->clear();
    const EditorEngine& engine = m_view.Engine();
    const book::CBook* book = engine.Book();
    // With no book open, the list stays empty, the operations are told the book closed, and the
    // check box and button keep their previous state.
    if (book == nullptr) {
        m_operations.BookClosed();
        return;
    }
    const std::optional<BookListEntry> entry = engine.Entry();
    const ChapterControls controls = ChapterControlsFor(entry);
    // The check state is set only when there is a book-list entry, while enabled and visible
    // always follow `controls`.
    if (entry) {
        m_chapterBox->setChecked(controls.checked);
    }
    m_chapterBox->setEnabled(controls.enabled);
    m_addButton->setVisible(controls.addVisible);

    const int selected = m_operations.Selected();
    std::optional<ChapterRowCounts> counts;
    // Counts exist only when a chapter is selected and the statistics hold a record for it;
    // otherwise BuildChapterRows receives none.
    if (selected >= 0) {
        if (const auto record = m_view.Statistics().FindChapter(selected)) {
            counts = ChapterRowCounts{record->characters, record->branches, record->options,
                                      record->storyLineEnds, record->storyWaits};
        }
    }
    QTreeWidgetItem* selectedItem = nullptr;
    for (const ChapterRow& row : BuildChapterRows(*book, entry, selected, counts)) {
        auto* item = new QTreeWidgetItem(m_list, {QString::fromStdString(row.chapterText),
                                                  QString::fromStdString(row.nameText)});
        // Rows with a negative chapter are drawn grey, and the next check keeps them from becoming
        // the current item.
        if (row.chapter < 0) {
            item->setForeground(0, QColor(0x60, 0x60, 0x60));
            item->setForeground(1, QColor(0x60, 0x60, 0x60));
        }
        if (row.chapter >= 0 && row.chapter == selected) {
            selectedItem = item;
        }
    }
    // After the rebuild, the selected row is made current and scrolled into view, or the selection
    // is cleared.
    if (selectedItem != nullptr) {
        m_list->setCurrentItem(selectedItem);
        m_list->scrollToItem(selectedItem);
    } else {
        m_list->clearSelection();
    }
    LayOut();
}

void CChapterListDlg::SelectChapter(int chapter) {
    // Rows are rebuilt only when the operations report that the selection changed.
    if (m_operations.SelectChapter(chapter)) {
        RefreshChapterList();
    }
}

void CChapterListDlg::ClickRow(int row) {
    if (row < 0) {
        return;
    }
    // A negative result means the row has no chapter to scroll to, and nothing is redrawn.
    const int chapter = m_operations.ClickRow(row);
    if (chapter < 0) {
        return;
    }
    m_view.ScrollToChapter(chapter);
    RefreshChapterList();
}

void CChapterListDlg::DoubleClickRow(int row) {
    if (row < 0 || !m_operations.Editable(row)) {
        return;
    }
    m_operations.RenameFromRow(row);
    RefreshChapterList();
}

bool CChapterListDlg::ContextMenuRow(int row, const QPoint& at) {
    if (row < 0 || !m_operations.Editable(row)) {
        return false;
    }
    QMenu menu(this);
    QAction* rename = menu.addAction(QStringLiteral("设置名称"));
    rename->setData(ToInt(Command::RenameChapter));
    // exec blocks until the menu closes and returns null when it is dismissed, so only choosing
    // "设置名称" renames. The function returns true either way, since a menu did open.
    if (menu.exec(at) == rename) {
        m_operations.RenameFromRow(row);
        RefreshChapterList();
    }
    return true;
}

void CChapterListDlg::OnSwitch() {
    m_operations.SwitchChapterMode();
    // Whatever happened, the box shows the book's mode again.
    RefreshChapterList();
}

void CChapterListDlg::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayOut();
}

void CChapterListDlg::LayOut() {
    const QRect c = rect();
    // For a pane 200 wide at x 0, middle is 98: the check box gets x 2 and width 96, and the
    // button x 98 and width 97. The frame wraps that top strip, and the list fills everything
    // below y 25.
    const int middle = c.left() + c.width() / 2 - 2;
    m_chapterBox->setGeometry(c.left() + 2, c.top() + 5, middle - (c.left() + 2), 20);
    m_addButton->setGeometry(middle, c.top() + 5, middle - (c.left() + 2) + 1, 20);
    m_frame->setGeometry(c.left(), c.top() - 2, c.width(), 29);
    m_list->setGeometry(c.left(), c.top() + 25, c.width(), c.height() - 25);
}

} // namespace editor
