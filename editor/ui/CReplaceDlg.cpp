/*
 * Runs the replace page. FindAll fills m_results from the open book and records that book's
 * pointer and id. Before any row click or replacement, KeepCurrentResults drops the rows if
 * another book (or none) is open, so item indexes from one book never reach another. A replacement
 * passes MayReplace, takes a snapshot of the row statuses, applies ReplaceRow or ReplaceRows with
 * the engine's lock check, and then calls Commit. If the author gave the save up, Unmark restores
 * the statuses and the replacement counts as failed. Refresh redraws the kept rows and restores
 * the selection and button states.
 */
#include "editor/ui/CReplaceDlg.h"

#include "editor/EditorEnvironment.h"
#include "editor/NodeKey.h"
#include "editor/ui/CTaleloomView.h"
#include "editor/ui/SearchResultList.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace editor {

namespace {

// The box is editable, but typed text is not added to its item list on Enter. Its entries come
// only from the history sets reloaded after a search or a replacement.
QComboBox* HistoryBox(QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    return box;
}

} // namespace

CReplaceDlg::CReplaceDlg(const SearchContext& context, QWidget* parent)
    : QWidget(parent), m_context(context) {
    m_find = HistoryBox(this);
    m_replace = HistoryBox(this);
    m_findAll = new QPushButton(QStringLiteral("查找全部"), this);
    m_replaceOne = new QPushButton(QStringLiteral("替换"), this);
    m_replaceAll = new QPushButton(QStringLiteral("全部替换"), this);
    m_close = new QPushButton(QStringLiteral("关闭"), this);
    // All three actions start disabled. Find waits for typed text, replace for a selected row, and
    // replace-all for results.
    m_findAll->setEnabled(false);
    m_replaceOne->setEnabled(false);
    m_replaceAll->setEnabled(false);
    m_list = new SearchResultList(SearchResultList::LastColumn::Status, this);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("查找内容："), this), 0, 0);
    grid->addWidget(m_find, 0, 1);
    grid->addWidget(m_findAll, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("替换为："), this), 1, 0);
    grid->addWidget(m_replace, 1, 1);
    grid->addWidget(m_replaceOne, 1, 2);
    grid->addWidget(m_replaceAll, 2, 2);
    grid->addWidget(m_close, 3, 2);
    grid->addWidget(m_list, 4, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(4, 1);

    // textEdited fires only on typing, not when a history entry is picked or the text is set from
    // code. Choosing a past term therefore leaves the results and buttons as they were.
    connect(m_find->lineEdit(), &QLineEdit::textEdited, this, &CReplaceDlg::OnSearchTyped);
    connect(m_findAll, &QPushButton::clicked, this, [this] { FindAll(); });
    connect(m_replaceOne, &QPushButton::clicked, this, [this] { ReplaceSelected(); });
    connect(m_replaceAll, &QPushButton::clicked, this, [this] { ReplaceAll(); });
    connect(m_close, &QPushButton::clicked, this, [this] {
        emit CloseRequested();
        m_context.clicks.RecordClick("btn_reply_cancel", SearchBookId(m_context));
    });
    connect(m_list, &QTableWidget::itemSelectionChanged, this,
            [this] { m_replaceOne->setEnabled(m_list->SelectedRow() >= 0); });
    // The tree scrolls to the row's node only while the results still belong to the open book. If
    // KeepCurrentResults clears the list first, the replace button ends up disabled.
    connect(m_list, &QTableWidget::cellClicked, this, [this](int row, int) {
        const int index = KeepCurrentResults() ? m_list->ItemIndexAt(row) : -1;
        if (index >= 0) {
            m_context.view.ScrollToNodeAnimated(index);
        }
        m_replaceOne->setEnabled(m_list->SelectedRow() >= 0);
    });
    // A double click opens the node's text editor, under the same book check as a single click.
    connect(m_list, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        const int index = KeepCurrentResults() ? m_list->ItemIndexAt(row) : -1;
        if (index >= 0) {
            m_context.view.Engine().EditNode(index);
        }
    });
}

// Typing voids the current results, since they were found for another term. Both replace buttons
// are disabled, and find is enabled only for non-empty text.
void CReplaceDlg::OnSearchTyped(const QString& text) {
    m_findAll->setEnabled(!text.isEmpty());
    m_results.clear();
    m_list->Show(m_results);
    m_replaceOne->setEnabled(false);
    m_replaceAll->setEnabled(false);
}

// The pointer and the id must both match. A book freed and another made at the same address would
// pass the pointer test alone. Results that are already empty are left alone.
bool CReplaceDlg::KeepCurrentResults() {
    const book::CBook* book = m_context.view.Engine().Book();
    if (!m_results.empty() &&
        (book == nullptr || book != m_resultsBook || book->GetId() != m_resultsBookId)) {
        m_results.clear();
        m_list->Show(m_results);
        m_replaceOne->setEnabled(false);
        m_replaceAll->setEnabled(false);
    }
    return !m_results.empty();
}

// Show rebuilds the rows and loses the selection, so the selected row is read first and reselected
// if it still exists. If KeepCurrentResults has just cleared the results, rowCount is 0 and a
// selection of row 2 is not restored.
void CReplaceDlg::Refresh() {
    KeepCurrentResults();
    const int selected = m_list->SelectedRow();
    m_list->Show(m_results);
    if (selected >= 0 && selected < m_list->rowCount()) {
        m_list->selectRow(selected);
    }
    m_replaceOne->setEnabled(m_list->SelectedRow() >= 0);
    m_replaceAll->setEnabled(!m_results.empty());
}

// Searches only with a non-empty term and an open book, but the click is recorded either way. The
// term joins a sorted set, so repeating a term adds no duplicate. Replace stays disabled until a
// row is picked.
void CReplaceDlg::FindAll() {
    const QString text = m_find->currentText();
    const book::CBook* book = m_context.view.Engine().Book();
    if (!text.isEmpty() && book != nullptr) {
        const std::string term = text.toStdString();
        m_results = editor::FindAll(*book, term);
        m_resultsBook = book;
        m_resultsBookId = book->GetId();
        m_list->Show(m_results);
        m_findHistory.insert(term);
        ReloadHistory(*m_find, m_findHistory);
        m_replaceOne->setEnabled(false);
        m_replaceAll->setEnabled(!m_results.empty());
    }
    m_context.clicks.RecordClick("btn_reply_search_all", SearchBookId(m_context));
}

// Both boxes are read into UTF-8 strings even when it refuses. It refuses silently for empty find
// text or no book, with an error when find equals replace, and for an empty replacement unless the
// author answers Yes. Only an accepted replacement joins the history, and the box lists it after
// the next Commit.
bool CReplaceDlg::MayReplace(std::string& find, std::string& replace) {
    find = m_find->currentText().toStdString();
    replace = m_replace->currentText().toStdString();
    if (find.empty() || m_context.view.Engine().Book() == nullptr) {
        return false;
    }
    if (find == replace) {
        m_context.messages.Show("替换时查找内容不得与替换内容相同！", kEditorCaption,
                                ui::Icon::Error, ui::Buttons::Ok);
        return false;
    }
    if (replace.empty() &&
        m_context.messages.Show("要替换的内容为空，如果确认替换，请按“是”继续！", kEditorCaption,
                                ui::Icon::Error, ui::Buttons::YesNo) != ui::Answer::Yes) {
        return false;
    }
    m_replaceHistory.insert(replace);
    return true;
}

// The check captures the engine by reference, so it is only valid while the view's engine lives.
// It is passed straight into ReplaceRow or ReplaceRows and is not stored.
LockCheck CReplaceDlg::Locks() const {
    const EditorEngine& engine = m_context.view.Engine();
    return [&engine](int index) { return engine.IsNodeLocked(index); };
}

bool CReplaceDlg::Commit() {
    // The editor's commit: layout, local save, and the current node shown
    // again, so the preview and the counts read the new texts. A local save
    // the author gave up has taken the book back to its last saved text.
    const bool saved = m_context.view.Engine().CommitTreeChange(kNoNode, 0, kNoNode);
    m_context.view.viewport()->update();
    // The replace box's list is reloaded only here, so an accepted replacement text appears there
    // only after a commit.
    ReloadHistory(*m_replace, m_replaceHistory);
    return saved;
}

// Compares position by position over the shorter of the two lists. Rows whose statuses are
// unchanged are not written.
void CReplaceDlg::Unmark(const std::vector<std::string>& before) {
    // The rows this replacement marked are as they were again.
    for (std::size_t i = 0; i < m_results.size() && i < before.size(); ++i) {
        if (m_results[i].status != before[i]) {
            m_results[i].status = before[i];
        }
    }
}

// The order of checks matters. The book check comes first, so a stale selection is never used. The
// row is range-checked before MayReplace can show a dialog. The statuses are saved before
// ReplaceRow marks the row.
void CReplaceDlg::ReplaceSelected() {
    if (!KeepCurrentResults()) {
        return;
    }
    const int selected = m_list->SelectedRow();
    std::string find;
    std::string replace;
    if (selected < 0 || selected >= static_cast<int>(m_results.size()) ||
        !MayReplace(find, replace)) {
        return;
    }
    // Not null here, because MayReplace returned false when no book was open.
    book::CBook& book = *m_context.view.Engine().Book();
    const std::vector<std::string> before = Statuses();
    bool ok = ReplaceRow(book, m_results[selected], find, replace, Locks());
    // Commit is reached only after a successful ReplaceRow. A save the author gave up turns the
    // success into a failure and restores the row's status.
    if (ok && !Commit()) {
        Unmark(before);
        ok = false;
    }
    // Refresh redraws the statuses either way; the error message follows only a failure.
    Refresh();
    if (ok) {
        m_context.clicks.RecordClick("btn_reply_done", SearchBookId(m_context));
    } else {
        m_context.messages.Show("替换失败，请查看失败原因，再重新操作！", kEditorCaption,
                                ui::Icon::Error, ui::Buttons::Ok);
    }
}

// ReplaceRows works on every result row at once and reports how many rows succeeded and how many
// failed.
void CReplaceDlg::ReplaceAll() {
    std::string find;
    std::string replace;
    if (!KeepCurrentResults() || !MayReplace(find, replace)) {
        return;
    }
    book::CBook& book = *m_context.view.Engine().Book();
    const std::vector<std::string> before = Statuses();
    ReplaceSummary summary = ReplaceRows(book, m_results, find, replace, Locks());
    // When nothing succeeded, nothing changed and nothing is committed. If the commit is given up,
    // every success counts as failed. For example, 5 succeeded and 2 failed become 0 and 7, and
    // the message then reports 7.
    const bool givenUp = summary.succeeded > 0 && !Commit();
    if (givenUp) {
        Unmark(before);
        summary.failed += summary.succeeded;
        summary.succeeded = 0;
    }
    Refresh();
    if (summary.failed > 0) {
        m_context.messages.Show("有" + std::to_string(summary.failed) +
                                    "个替换操作失败，请查看失败原因，再重新操作！",
                                kEditorCaption, ui::Icon::Error, ui::Buttons::Ok);
    }
    // The completion click is recorded whenever the save stood, even if some rows failed.
    if (!givenUp) {
        m_context.clicks.RecordClick("btn_reply_done_all", SearchBookId(m_context));
    }
}

// The statuses in row order; this is the snapshot that Unmark restores.
std::vector<std::string> CReplaceDlg::Statuses() const {
    std::vector<std::string> statuses;
    statuses.reserve(m_results.size());
    for (const SearchResult& row : m_results) {
        statuses.push_back(row.status);
    }
    return statuses;
}

} // namespace editor
