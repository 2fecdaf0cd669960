#pragma once

#include "editor/SearchReplace.h"
#include "editor/ui/SearchContext.h"

#include <QWidget>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

class QComboBox;
class QPushButton;

namespace editor {

class SearchResultList;

// The "替换" page of the search window: find every node holding a text, then
// replace it in the selected node or in every node found; each row shows
// what its replacement did. A change is laid out, saved locally and drawn.
class CReplaceDlg final : public QWidget {
    Q_OBJECT
public:
    CReplaceDlg(const SearchContext& context, QWidget* parent = nullptr);

    // Shows the kept results again (the replace command keeps the page's
    // state).
    void Refresh();
    // "查找全部", "替换" and "全部替换".
    void FindAll();
    void ReplaceSelected();
    void ReplaceAll();

    QComboBox* SearchBox() const { return m_find; }
    QComboBox* ReplaceBox() const { return m_replace; }
    QPushButton* FindAllButton() const { return m_findAll; }
    QPushButton* ReplaceButton() const { return m_replaceOne; }
    QPushButton* ReplaceAllButton() const { return m_replaceAll; }
    QPushButton* CloseButton() const { return m_close; }
    SearchResultList* List() const { return m_list; }
    const std::vector<SearchResult>& Results() const { return m_results; }

signals:
    void CloseRequested();

private:
    // The checks before a replacement; the texts in UTF-8 when it may go on.
    bool MayReplace(std::string& find, std::string& replace);
    LockCheck Locks() const;
    // Layout, local save and repaint after a change.
    // False when the author gave the local save up (the book went back).
    bool Commit();
    std::vector<std::string> Statuses() const;
    // Puts the rows' statuses back to `before` (a replacement taken back).
    void Unmark(const std::vector<std::string>& before);
    void OnSearchTyped(const QString& text);
    // The results name items of the book they were found in: once another
    // book is open (or none) they are dropped, never applied to it. True
    // when results remain.
    bool KeepCurrentResults();

    SearchContext m_context;
    std::vector<SearchResult> m_results;
    const book::CBook* m_resultsBook = nullptr;
    std::int64_t m_resultsBookId = -1;
    std::set<std::string> m_findHistory;
    std::set<std::string> m_replaceHistory;
    QComboBox* m_find = nullptr;
    QComboBox* m_replace = nullptr;
    QPushButton* m_findAll = nullptr;
    QPushButton* m_replaceOne = nullptr;
    QPushButton* m_replaceAll = nullptr;
    QPushButton* m_close = nullptr;
    SearchResultList* m_list = nullptr;
};

} // namespace editor
