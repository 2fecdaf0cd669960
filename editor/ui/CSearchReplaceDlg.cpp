/*
 * Builds the modeless search window holding the three pages, each given the same search context.
 * Any page's close request hides the window without destroying it. ShowFind resets the find page
 * before showing it. ShowReplace only refreshes the replace page, so its results survive between
 * uses.
 */
#include "editor/ui/CSearchReplaceDlg.h"

#include "editor/ui/CReplaceDlg.h"
#include "editor/ui/CSearchDlg.h"
#include "editor/ui/CSetpositionDlg.h"

#include <QComboBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace editor {

CSearchReplaceDlg::CSearchReplaceDlg(const SearchContext& context, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("查找替换"));
    setModal(false);
    m_tabs = new QTabWidget(this);
    m_search = new CSearchDlg(context, m_tabs);
    m_replace = new CReplaceDlg(context, m_tabs);
    m_goTo = new CSetpositionDlg(context, m_tabs);
    m_tabs->addTab(m_search, QStringLiteral("查找"));
    m_tabs->addTab(m_replace, QStringLiteral("替换"));
    m_tabs->addTab(m_goTo, QStringLiteral("查找句子"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(m_tabs);
    connect(m_search, &CSearchDlg::CloseRequested, this, &QWidget::hide);
    connect(m_replace, &CReplaceDlg::CloseRequested, this, &QWidget::hide);
    connect(m_goTo, &CSetpositionDlg::CloseRequested, this, &QWidget::hide);
    resize(560, 420);
    setMinimumSize(560, 420);
}

// The Page values match the order of the addTab calls, so they serve as tab indexes. raise and
// activateWindow bring a window that is already open to the front.
void CSearchReplaceDlg::ShowPage(Page page) {
    m_tabs->setCurrentIndex(page);
    show();
    raise();
    activateWindow();
}

void CSearchReplaceDlg::ShowFind() {
    m_search->Reset();
    ShowPage(FindPage);
    m_search->SearchBox()->setFocus();
}

void CSearchReplaceDlg::ShowReplace() {
    m_replace->Refresh();
    ShowPage(ReplacePage);
    m_replace->SearchBox()->setFocus();
}

} // namespace editor
