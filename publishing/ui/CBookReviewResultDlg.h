#pragma once

#include "publishing/CBookReviewChecker.h"

#include <QDialog>
#include <functional>
#include <optional>
#include <vector>

class QTreeWidget;
class QPushButton;

namespace publishing {

// The result window "自动检查结果": a modeless window over the main frame,
// created hidden with it, listing the self-review checker's rows (chapter,
// reason). A click on a row asks the editor to show its node, or its chapter
// for a chapter row; OK and Esc hide the window.
class CBookReviewResultDlg final : public QDialog {
    Q_OBJECT
public:
    struct Jumps {
        std::function<void(int item)> toNode;       // scroll to the node and mark it
        std::function<void(int chapter)> toChapter; // scroll to the chapter's start
    };

    explicit CBookReviewResultDlg(Jumps jumps, QWidget* parent = nullptr);

    // Replaces the rows (none: an empty list).
    void SetResults(const std::optional<std::vector<ReviewResult>>& rows);
    // Shows the window centred on its parent when it is hidden.
    void ShowResults();

    const std::vector<ReviewResult>& Rows() const { return m_rows; }
    QTreeWidget* List() const { return m_list; }
    QPushButton* OkButton() const { return m_ok; }

private:
    void OnClicked();

    Jumps m_jumps;
    std::vector<ReviewResult> m_rows;
    QTreeWidget* m_list = nullptr;
    QPushButton* m_ok = nullptr;
};

} // namespace publishing
