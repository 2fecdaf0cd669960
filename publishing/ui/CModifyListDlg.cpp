/*
 * Lists each item that differs from the online copy, as found by ModifiedContent for
 * lastPublishedChapter. m_changes and the list rows share one order, so a row index picks its
 * change directly. Clicking a row selects it, asks the caller to scroll to that node (when a
 * callback was given) and shows the online and local texts. The two "启用" buttons appear only while
 * a valid row is selected. They pass one of the two texts to UseModifiedText for that item.
 */
#include "publishing/ui/CModifyListDlg.h"

#include "editor/EditorEngine.h"
#include "publishing/ui/DialogText.h"

#include <QButtonGroup>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTreeWidget>

namespace publishing {

CModifyListDlg::CModifyListDlg(editor::EditorEngine& engine, book::CBook* onlineCopy,
                               int lastPublishedChapter, std::function<void(int)> scrollToNode,
                               QWidget* parent)
    : QDialog(parent), m_engine(engine), m_onlineCopy(onlineCopy),
      m_scrollToNode(std::move(scrollToNode)) {
    setWindowTitle(QStringLiteral("修改内容"));
    // The size is fixed because every widget below is placed at an absolute geometry rather than
    // in a layout.
    setFixedSize(Units(0, 0, 375, 318).size());
    QFont font(QStringLiteral("宋体"));
    font.setPointSize(9);
    setFont(font);

    m_list = new QTreeWidget(this);
    m_list->setGeometry(Units(7, 7, 360, 131));
    m_list->setColumnCount(3);
    m_list->setHeaderLabels(
        {QStringLiteral("章节"), QStringLiteral("节点"), QStringLiteral("类型")});
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setMouseTracking(true);
    // The three columns share the list's width (no sideways scrolling).
    const int column = (m_list->width() - 4) / 3;
    for (int i = 0; i < 3; ++i) {
        m_list->setColumnWidth(i, column);
    }

    auto* before = new QLabel(QStringLiteral("修改前（线上内容）"), this);
    before->setGeometry(Units(7, 143, 200, 10));
    m_onlineText = new QPlainTextEdit(this);
    m_onlineText->setGeometry(Units(7, 155, 330, 67));
    m_onlineText->setReadOnly(true);
    m_useOnline = new QRadioButton(QStringLiteral("启用"), this);
    m_useOnline->setGeometry(Units(340, 184, 34, 10));

    auto* after = new QLabel(QStringLiteral("修改后"), this);
    after->setGeometry(Units(7, 230, 200, 10));
    m_localText = new QPlainTextEdit(this);
    m_localText->setGeometry(Units(7, 242, 330, 67));
    m_localText->setReadOnly(true);
    m_useLocal = new QRadioButton(QStringLiteral("启用"), this);
    m_useLocal->setGeometry(Units(340, 272, 34, 10));

    m_group = new QButtonGroup(this);
    m_group->addButton(m_useOnline);
    m_group->addButton(m_useLocal);
    // The two buttons are exclusive within the group, and local is preselected. Both stay hidden
    // until ClickRow shows them for a valid row.
    m_useLocal->setChecked(true);
    m_useOnline->hide();
    m_useLocal->hide();

    connect(m_useOnline, &QRadioButton::clicked, this, [this] { Use(true); });
    connect(m_useLocal, &QRadioButton::clicked, this, [this] { Use(false); });
    connect(m_list, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item, int) { ClickRow(m_list->indexOfTopLevelItem(item)); });

    // Row i is created from m_changes[i], and SelectedRow, ClickRow and Use rely on that match.
    m_changes = ModifiedContent(m_engine.Book(), m_onlineCopy, lastPublishedChapter);
    for (const ModifiedItem& change : m_changes) {
        // Chapter and node are shown one-based. The zero-based change.item is what goes to
        // scrollToNode and UseModifiedText.
        new QTreeWidgetItem(m_list, {QString::number(change.chapter + 1),
                                     QString::number(change.item + 1), QStringLiteral("修改")});
    }
    // Centres the dialog on its parent. With no parent, the window keeps its default position.
    if (parent != nullptr) {
        const QPoint centre = parent->mapToGlobal(parent->rect().center());
        move(centre - QPoint(width() / 2, height() / 2));
    }
}

int CModifyListDlg::SelectedRow() const {
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    // Returns -1 when nothing is selected, which both callers treat as "no change".
    return selected.isEmpty() ? -1 : m_list->indexOfTopLevelItem(selected.front());
}

// A row out of range leaves the current selection alone. The check below then goes by whatever is
// selected: with nothing selected, both texts are cleared and both buttons hidden.
void CModifyListDlg::ClickRow(int row) {
    if (row >= 0 && row < m_list->topLevelItemCount()) {
        m_list->setCurrentItem(m_list->topLevelItem(row));
    }
    const int selected = SelectedRow();
    if (selected < 0 || selected >= static_cast<int>(m_changes.size())) {
        m_onlineText->clear();
        m_localText->clear();
        m_useOnline->hide();
        m_useLocal->hide();
        return;
    }
    m_useOnline->show();
    m_useLocal->show();
    const ModifiedItem& change = m_changes[static_cast<std::size_t>(selected)];
    // The scroll callback is optional, and an empty std::function is skipped.
    if (m_scrollToNode) {
        m_scrollToNode(change.item);
    }
    m_onlineText->setPlainText(QString::fromStdString(change.onlineText));
    m_localText->setPlainText(QString::fromStdString(change.localText));
}

// The online text is applied when online is true; otherwise the local text is applied.
void CModifyListDlg::Use(bool online) {
    const int selected = SelectedRow();
    if (selected < 0 || selected >= static_cast<int>(m_changes.size())) {
        return;
    }
    const ModifiedItem& change = m_changes[static_cast<std::size_t>(selected)];
    UseModifiedText(m_engine, m_onlineCopy, change.item,
                    online ? change.onlineText : change.localText);
    update();
}

} // namespace publishing
