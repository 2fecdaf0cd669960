/*
 * Builds a modal book list from BookCloud in one of two column layouts. Prepare sets the columns,
 * refreshes the cloud's list and fills the rows; Choose runs the dialog and returns m_chosen. Each
 * row keeps its book id in column 0's UserRole, which SelectedId reads back. m_rows holds the
 * BookInfo entries that the cover display and deletion look up by id. OK, double click and the
 * menu's open command set m_chosen and accept; delete goes through DeleteListedBook and then
 * refills the rows.
 */
#include "library/ui/CBookListDlg.h"

#include "library/BookListRules.h"
#include "publishing/ui/CoverPicture.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace library {

namespace {

// The width in pixels sets the column and is also summed for the dialog width in Prepare.
struct Column {
    const char* title;
    int width;
};

// Layout 0 has 7 columns and layout 1 has 8; Fill must append its cells in exactly this order and
// number.
const std::vector<Column> kOpenColumns = {{"编号", 80},     {"名称", 220}, {"类型", 120},
                                          {"样式", 160},    {"题材", 90},  {"状态", 160},
                                          {"修改时间", 220}};
const std::vector<Column> kWorksColumns = {{"编号", 80},  {"作品名称", 220}, {"章节数", 120},
                                           {"题材", 90},  {"文字数", 120},   {"选项数", 120},
                                           {"状态", 200}, {"修改日期", 260}};

// An em dash for an unknown count, distinct from the "-" that layout 1 shows for chapters of a
// book whose type is not 1.
const QString kUnknownCount = QStringLiteral("—");

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

// openBookId and counts may be empty callables; the cover stays hidden until SetCoverSource gets a
// non-null source.
CBookListDlg::CBookListDlg(BookCloud& cloud, ui::MessageBox& messages,
                           std::function<std::int64_t()> openBookId, CountsOf counts,
                           QWidget* parent)
    : QDialog(parent), m_cloud(cloud), m_messages(messages), m_openBookId(std::move(openBookId)),
      m_counts(std::move(counts)) {
    setWindowTitle(QStringLiteral("书籍列表"));
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("list1016"));
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setAllColumnsShowFocus(true);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_ok = new QPushButton(QStringLiteral("确定"), this);
    m_cancel = new QPushButton(QStringLiteral("取消"), this);
    m_ok->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    m_cover = new publishing::CoverPicture(this);
    m_cover->setObjectName(QStringLiteral("bookCover"));
    m_cover->setFixedSize(150, 200);
    m_cover->setVisible(false);
    auto* rows = new QHBoxLayout;
    rows->addWidget(m_list, 1);
    rows->addWidget(m_cover, 0, Qt::AlignTop);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(rows);
    layout->addLayout(buttons);

    // OK accepts even with nothing selected, so Choose can return -1 rather than nothing.
    connect(m_ok, &QPushButton::clicked, this, [this] {
        m_chosen = SelectedId();
        accept();
    });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // A double click accepts only while a row is selected.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] {
        const std::int64_t id = SelectedId();
        if (!m_list->selectedItems().isEmpty()) {
            m_chosen = id;
            accept();
        }
    });
    connect(m_list, &QWidget::customContextMenuRequested, this, &CBookListDlg::ShowMenu);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &CBookListDlg::ShowSelectedCover);
}

// Shows the cover for the current selection at once, rather than waiting for the next selection
// change.
void CBookListDlg::SetCoverSource(web::CloudFileManager* files) {
    m_cover->SetSource(files);
    m_cover->setVisible(files != nullptr);
    ShowSelectedCover();
}

// With no selection the id is -1; when no row matches, ShowCover gets an empty string.
void CBookListDlg::ShowSelectedCover() {
    const std::int64_t id = SelectedId();
    std::string cover;
    for (const BookInfo& row : m_rows) {
        if (row.bookId == id) {
            cover = row.cover;
            break;
        }
    }
    m_cover->ShowCover(cover);
}

// m_chosen is reset so an earlier run's pick does not carry over. The columns are set before Fill,
// which reads columnCount for the last column's alignment. RefreshBookList runs before Fill so
// that Fill reads the refreshed list.
void CBookListDlg::Prepare(int layout) {
    m_layout = layout;
    m_chosen = -1;
    const std::vector<Column>& columns = layout == 1 ? kWorksColumns : kOpenColumns;
    m_list->clear();
    m_list->setColumnCount(static_cast<int>(columns.size()));
    QStringList titles;
    for (const Column& column : columns) {
        titles << QString::fromUtf8(column.title);
    }
    m_list->setHeaderLabels(titles);
    for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
        m_list->setColumnWidth(i, columns[static_cast<std::size_t>(i)].width);
    }
    // The list always serves a choice in this program.
    m_ok->setText(QStringLiteral("选择"));
    setWindowTitle(QStringLiteral("请选择..."));
    m_cloud.RefreshBookList();
    Fill();
    int width = 0;
    for (const Column& column : columns) {
        width += column.width;
    }
    // Every column in view, and the cover beside them when it is shown.
    const int coverWidth = m_cover->isVisibleTo(this) ? m_cover->width() + 10 : 0;
    // For example, layout 1 sums to 1210, so the dialog is 1250 by 420, or 1410 with the 150-wide
    // cover shown; layout 0 sums to 1050, giving 1090.
    resize(width + 40 + coverWidth, 420);
}

// Replaces m_rows and every row together, so the ids shown and the entries looked up stay in step.
void CBookListDlg::Fill() {
    m_rows = m_cloud.BookList();
    m_list->clear();
    const int last = m_list->columnCount() - 1;
    for (const BookInfo& entry : m_rows) {
        QStringList cells;
        cells << QString::number(entry.bookId) << Text(entry.name);
        if (m_layout == 1) {
            // Each row its own book's counts; a count not known here is a
            // dash, never a 0 the book does not have.
            const std::optional<BookCounts> counts =
                m_counts ? m_counts(entry.bookId) : std::nullopt;
            // A pointer to member picks the field, so the counts are fetched once per row and
            // shared by the three count columns.
            const auto count = [&](int BookCounts::*field) {
                return counts ? QString::number((*counts).*field) : kUnknownCount;
            };
            cells << (entry.type == 1 ? count(&BookCounts::chapters) : QStringLiteral("-"))
                  << Text(entry.label) << count(&BookCounts::characters)
                  << count(&BookCounts::options);
        } else {
            cells << (entry.type == 1 ? QStringLiteral("分章节") : QStringLiteral("不分章节"))
                  << Text(entry.style) << Text(entry.label);
        }
        cells << Text(BookStateText(entry)) << Text(LocalTimeText(entry.updateTime));
        auto* item = new QTreeWidgetItem(m_list, cells);
        // SelectedId reads the id from here rather than parsing the displayed text.
        item->setData(0, Qt::UserRole, QVariant::fromValue<qlonglong>(entry.bookId));
        item->setTextAlignment(0, Qt::AlignCenter);
        item->setTextAlignment(last, Qt::AlignCenter);
    }
}

// Returns -1 when nothing is selected; single selection makes front the only item.
std::int64_t CBookListDlg::SelectedId() const {
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    if (selected.isEmpty()) {
        return -1;
    }
    return selected.front()->data(0, Qt::UserRole).toLongLong();
}

void CBookListDlg::OpenSelected() {
    m_chosen = SelectedId();
    accept();
}

// Does nothing when no row has the selected id. The open book is -1 when no callback was given,
// and the list is refilled only when the deletion reports success.
void CBookListDlg::DeleteSelected() {
    const std::int64_t id = SelectedId();
    for (const BookInfo& entry : m_rows) {
        if (entry.bookId != id) {
            continue;
        }
        const std::int64_t open = m_openBookId ? m_openBookId() : -1;
        if (DeleteListedBook(entry, open, m_cloud, m_messages)) {
            Fill();
        }
        return;
    }
}

// With no selection the menu is not shown. exec blocks and returns null when the menu is
// dismissed, which matches neither action.
void CBookListDlg::ShowMenu(const QPoint& at) {
    if (m_list->selectedItems().isEmpty()) {
        return;
    }
    QMenu menu(this);
    QAction* open = menu.addAction(QStringLiteral("打开(&O)"));
    QAction* remove = menu.addAction(QStringLiteral("删除(&D)"));
    QAction* picked = menu.exec(m_list->viewport()->mapToGlobal(at));
    if (picked == open) {
        OpenSelected();
    } else if (picked == remove) {
        DeleteSelected();
    }
}

// Centres on the parent, if any; closing or cancelling gives nothing.
std::optional<std::int64_t> CBookListDlg::Choose(int layout) {
    Prepare(layout);
    if (QWidget* owner = parentWidget()) {
        move(owner->geometry().center() - rect().center());
    }
    if (exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return m_chosen;
}

} // namespace library
