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

// The "查找" page of the search window: find every node holding a text, keep
// the texts searched (sorted) in the box's list; a click on a result scrolls
// the tree to its node, a double click edits it.
class CSearchDlg final : public QWidget {
    Q_OBJECT
public:
    CSearchDlg(const SearchContext& context, QWidget* parent = nullptr);

    // Empties the result list and the search box (the find command).
    void Reset();
    // "查找全部".
    void FindAll();

    QComboBox* SearchBox() const { return m_box; }
    QPushButton* FindAllButton() const { return m_findAll; }
    QPushButton* CloseButton() const { return m_close; }
    SearchResultList* List() const { return m_list; }
    const std::vector<SearchResult>& Results() const { return m_results; }
    const std::set<std::string>& History() const { return m_history; }

signals:
    void CloseRequested();

private:
    // The result of `row`, or -1 once the results belong to a book no
    // longer open (they are then dropped).
    int CurrentIndexAt(int row);

    SearchContext m_context;
    std::vector<SearchResult> m_results;
    const book::CBook* m_resultsBook = nullptr;
    std::int64_t m_resultsBookId = -1;
    std::set<std::string> m_history;
    QComboBox* m_box = nullptr;
    QPushButton* m_findAll = nullptr;
    QPushButton* m_close = nullptr;
    SearchResultList* m_list = nullptr;
};

} // namespace editor
