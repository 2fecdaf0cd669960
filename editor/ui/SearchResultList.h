#pragma once

#include "editor/SearchReplace.h"

#include <QTableWidget>
#include <set>
#include <string>
#include <vector>

class QComboBox;

namespace editor {

// The result list of the search window's pages: one row per result with the
// chapter, the sentence, the type and a last column (the content on the find
// page, the replacement's status on the replace page); full-row selection,
// grid lines, nothing editable.
class SearchResultList final : public QTableWidget {
    Q_OBJECT
public:
    enum class LastColumn { Content, Status };

    SearchResultList(LastColumn last, QWidget* parent = nullptr);

    // Shows `rows` (kept by the caller) from the top, nothing selected.
    void Show(const std::vector<SearchResult>& rows);
    // The index of the result in a row, or -1.
    int ItemIndexAt(int row) const;
    // The selected row, or -1.
    int SelectedRow() const;

private:
    LastColumn m_last;
    std::vector<int> m_indexes;
};

// A combo box's drop-down list made again from a history (sorted), keeping
// the text in its edit box.
void ReloadHistory(QComboBox& box, const std::set<std::string>& history);

} // namespace editor
