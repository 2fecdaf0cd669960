#pragma once

#include "editor/ui/SearchContext.h"

#include <QDialog>

class QTabWidget;

namespace editor {

class CReplaceDlg;
class CSearchDlg;
class CSetpositionDlg;

// The search window "查找替换": one modeless window for the frame's whole
// life, with the pages "查找", "替换" and "查找句子". Closing a page hides the
// window and keeps every page's state. It cannot be made smaller than it
// opens.
class CSearchReplaceDlg final : public QDialog {
    Q_OBJECT
public:
    enum Page { FindPage = 0, ReplacePage = 1, GoToPage = 2 };

    CSearchReplaceDlg(const SearchContext& context, QWidget* parent = nullptr);

    // The find command: the "查找" page, emptied, shown.
    void ShowFind();
    // The replace command: the "替换" page as it was left, shown.
    void ShowReplace();

    QTabWidget* Tabs() const { return m_tabs; }
    CSearchDlg* SearchPage() const { return m_search; }
    CReplaceDlg* ReplacePageWidget() const { return m_replace; }
    CSetpositionDlg* GoToPageWidget() const { return m_goTo; }

private:
    void ShowPage(Page page);

    QTabWidget* m_tabs = nullptr;
    CSearchDlg* m_search = nullptr;
    CReplaceDlg* m_replace = nullptr;
    CSetpositionDlg* m_goTo = nullptr;
};

} // namespace editor
