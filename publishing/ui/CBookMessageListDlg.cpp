/*
 * Runs the author's message list dialog. The constructor turns the given messages into held rows,
 * fills a three-column tree from them and places a read-only text box below. A click on a row, and
 * a mouse release below the last row caught by the viewport event filter, both go through
 * ClickRow. ClickRow syncs the selection, shows the selected message's body and, for an unread
 * message whose read notice succeeds, sets its held read flag and refreshes its state cell. Tree
 * items are added in m_rows order, so a tree index is used directly as a row index.
 */
#include "publishing/ui/CBookMessageListDlg.h"

#include "library/BookListRules.h"
#include "publishing/ui/DialogText.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTreeWidget>

namespace publishing {

namespace {

// Fixed width of the state column; the title and time columns share whatever width is left.
constexpr int kStateWidth = 40;

} // namespace

CBookMessageListDlg::CBookMessageListDlg(std::vector<AuthorMessage> messages,
                                         std::function<bool(std::int64_t id)> markRead,
                                         QWidget* parent)
    : QDialog(parent), m_markRead(std::move(markRead)), m_rows(MessageRows(std::move(messages))) {
    setWindowTitle(QStringLiteral("我的消息"));
    setFixedSize(Units(0, 0, 319, 256).size());
    QFont font(QStringLiteral("宋体"));
    font.setPointSize(9);
    setFont(font);

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("messages"));
    m_list->setGeometry(Units(7, 7, 305, 132));
    m_list->setColumnCount(3);
    m_list->setHeaderLabels(
        {QStringLiteral("状态"), QStringLiteral("消息标题"), QStringLiteral("时间")});
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Grid lines between the cells. Styling the items takes their selection
    // colours away from the palette, so those are given too.
    m_list->setStyleSheet(QStringLiteral(
        "QTreeView::item { border-right: 1px solid #d8d8d8; border-bottom: 1px solid #d8d8d8; }"
        "QTreeView::item:selected { background: #cfe0f5; color: black; }"));
    // Stretching the last section is turned off so that the computed widths below hold as set.
    m_list->header()->setStretchLastSection(false);
    // Width left for title and time: the list's width minus both frame edges and the state column.
    // Title gets 6/10 and time 4/10; with rest 500 they get 300 and 200, and integer division can
    // leave a pixel unused.
    const int rest = m_list->width() - 2 * m_list->frameWidth() - kStateWidth;
    m_list->setColumnWidth(0, kStateWidth);
    m_list->setColumnWidth(1, rest * 6 / 10);
    m_list->setColumnWidth(2, rest * 4 / 10);

    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("message"));
    m_text->setGeometry(Units(7, 142, 306, 107));
    m_text->setReadOnly(true);
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    // One top-level item per held row, in m_rows order, so item i always shows m_rows[i].
    for (const MessageRow& row : m_rows) {
        new QTreeWidgetItem(m_list,
                            {QString::fromStdString(ReadStateText(row.message)),
                             QString::fromStdString(row.title),
                             QString::fromStdString(library::LocalTimeText(row.message.sendTime))});
    }
    // itemClicked hands over an item, which is turned back into its top-level index for ClickRow.
    connect(m_list, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item, int) { ClickRow(m_list->indexOfTopLevelItem(item)); });
    // A click below the last row selects nothing: the text box empties.
    m_list->viewport()->installEventFilter(this);

    // Centres the dialog on the parent's centre in global coordinates; without a parent the window
    // system's placement stands.
    if (parent != nullptr) {
        const QPoint centre = parent->mapToGlobal(parent->rect().center());
        move(centre - QPoint(width() / 2, height() / 2));
    }
}

// Return and Enter end the dialog with Accepted here; every other key, Esc among them, gets
// QDialog's own handling.
void CBookMessageListDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Only releases on the list's viewport are looked at; when no item lies under the pointer,
// ClickRow(-1) clears the selection and the text. The event is always passed on, so the tree's own
// handling still runs.
bool CBookMessageListDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (m_list->itemAt(mouse->position().toPoint()) == nullptr) {
            ClickRow(-1);
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Index of the selected top-level item, or -1 when nothing is selected; single selection means at
// most one item.
int CBookMessageListDlg::SelectedRow() const {
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    return selected.isEmpty() ? -1 : m_list->indexOfTopLevelItem(selected.front());
}

// A valid index becomes the current item and any other index clears the selection; the selection
// is then read back rather than trusting the argument.
void CBookMessageListDlg::ClickRow(int row) {
    if (row >= 0 && row < m_list->topLevelItemCount()) {
        m_list->setCurrentItem(m_list->topLevelItem(row));
    } else {
        m_list->clearSelection();
    }
    const int selected = SelectedRow();
    // No selection, or one outside the held rows, empties the text box.
    if (selected < 0 || selected >= static_cast<int>(m_rows.size())) {
        m_text->clear();
        return;
    }
    MessageRow& shown = m_rows[static_cast<std::size_t>(selected)];
    const MessageText text = ReadMessageText(shown.message.content);
    // When the parsed content is missing or empty the method returns before showing or marking
    // anything, so the box keeps what it showed before.
    if (!text.content || text.content->empty()) {
        return;
    }
    QString body = QString::fromStdString(MessageBody(text.title.value_or(""), *text.content));
    // Windows line ends become single newlines for the plain text box.
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_text->setPlainText(body);
    // The held flag is set to 1 and the state cell redrawn only when markRead exists and returns
    // true; a failed notice leaves the row unread, so a later click tries again.
    if (shown.message.readFlag == 0 && m_markRead && m_markRead(shown.message.id)) {
        shown.message.readFlag = 1;
        m_list->topLevelItem(selected)->setText(
            0, QString::fromStdString(ReadStateText(shown.message)));
    }
}

} // namespace publishing
