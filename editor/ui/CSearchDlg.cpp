/*
 * Runs the find page and provides SearchBookId, the open book's id as text or "-1" without a book,
 * which every page sends with its click records. FindAll stores the results together with the
 * book's pointer and id. CurrentIndexAt checks both before a row click scrolls or edits, and
 * clears the list when another book is open. Typing enables the find button, and Enter presses it
 * only while it is enabled.
 */
#include "editor/ui/CSearchDlg.h"

#include "editor/ui/CTaleloomView.h"
#include "editor/ui/SearchResultList.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace editor {

std::string SearchBookId(const SearchContext& context) {
    const book::CBook* book = context.view.Engine().Book();
    return book ? std::to_string(book->GetId()) : std::string("-1");
}

CSearchDlg::CSearchDlg(const SearchContext& context, QWidget* parent)
    : QWidget(parent), m_context(context) {
    m_box = new QComboBox(this);
    m_box->setEditable(true);
    m_box->setInsertPolicy(QComboBox::NoInsert);
    m_box->setObjectName(QStringLiteral("search1103"));
    m_findAll = new QPushButton(QStringLiteral("查找全部"), this);
    m_findAll->setEnabled(false);
    m_findAll->setDefault(true);
    m_close = new QPushButton(QStringLiteral("关闭"), this);
    m_list = new SearchResultList(SearchResultList::LastColumn::Content, this);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("查找内容："), this), 0, 0);
    grid->addWidget(m_box, 0, 1);
    grid->addWidget(m_findAll, 0, 2);
    grid->addWidget(m_close, 1, 2);
    grid->addWidget(m_list, 2, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(2, 1);

    // Typing decides the button; choosing from the list leaves it as it is.
    connect(m_box->lineEdit(), &QLineEdit::textEdited, this,
            [this](const QString& text) { m_findAll->setEnabled(!text.isEmpty()); });
    // Enter goes through the button, so an empty term never searches and the search is recorded
    // like a button press.
    connect(m_box->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        if (m_findAll->isEnabled()) {
            m_findAll->click();
        }
    });
    connect(m_findAll, &QPushButton::clicked, this, [this] { FindAll(); });
    connect(m_close, &QPushButton::clicked, this, [this] {
        emit CloseRequested();
        m_context.clicks.RecordClick("btn_search_cancel", SearchBookId(m_context));
    });
    connect(m_list, &QTableWidget::cellClicked, this, [this](int row, int) {
        const int index = CurrentIndexAt(row);
        if (index >= 0) {
            m_context.view.ScrollToNodeAnimated(index);
        }
    });
    connect(m_list, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        const int index = CurrentIndexAt(row);
        if (index >= 0) {
            m_context.view.Engine().EditNode(index);
        }
    });
}

// Returns -1 and empties the list when no book is open or the open book is not the one searched.
// Otherwise the list maps the row to a node index.
int CSearchDlg::CurrentIndexAt(int row) {
    const book::CBook* book = m_context.view.Engine().Book();
    if (book == nullptr || book != m_resultsBook || book->GetId() != m_resultsBookId) {
        m_results.clear();
        m_list->Show(m_results);
        return -1;
    }
    return m_list->ItemIndexAt(row);
}

// The button is disabled here as well, because setEditText does not fire textEdited.
void CSearchDlg::Reset() {
    m_results.clear();
    m_list->Show(m_results);
    m_box->setEditText(QString());
    m_findAll->setEnabled(false);
}

// Only a non-empty term with an open book replaces the results. After the box's list is reloaded
// from the history, the searched term is written back into the edit field.
void CSearchDlg::FindAll() {
    const QString text = m_box->currentText();
    const book::CBook* book = m_context.view.Engine().Book();
    if (!text.isEmpty() && book != nullptr) {
        const std::string term = text.toStdString();
        m_results = editor::FindAll(*book, term);
        m_resultsBook = book;
        m_resultsBookId = book->GetId();
        m_list->Show(m_results);
        m_history.insert(term);
        ReloadHistory(*m_box, m_history);
        m_box->setEditText(text);
    }
    // Recorded even when nothing was searched.
    m_context.clicks.RecordClick("btn_search_done", SearchBookId(m_context));
}

} // namespace editor
