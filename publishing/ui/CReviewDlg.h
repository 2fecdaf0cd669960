#pragma once

#include "publishing/CBookReviewChecker.h"
#include "publishing/ReviewChoice.h"
#include "support/ui/MessageBox.h"

#include <QDialog>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QPushButton;
class QTreeWidget;

namespace publishing {

// The chapter choice of a long book's submission, "章节提审...": one row
// per chapter with its status. While a submission is pending its one button
// withdraws it ("撤销提审"); otherwise the author picks the last chapter to
// submit and "下一步" checks the range, ending with OK when it passes.
class CReviewDlg final : public QDialog {
    Q_OBJECT
public:
    struct Hooks {
        // Where the book stands, from a refreshed book list.
        std::function<ReviewPosition()> position;
        // Withdraws the pending submission (the flow's messages included);
        // true when it was withdrawn.
        std::function<bool()> withdraw;
        // The checker's rows for chapters [first, last].
        std::function<std::vector<ReviewResult>(int first, int last)> check;
        // Shows rows in the result window.
        std::function<void(const std::vector<ReviewResult>&)> showResults;
    };

    CReviewDlg(std::vector<std::string> chapterNames, std::vector<ModifiedItem> modified,
               ui::MessageBox& messages, Hooks hooks, QWidget* parent = nullptr);

    // The last chapter to submit once the dialog ended with OK; -1 before.
    int LastChapter() const { return m_lastChapter; }

    QTreeWidget* List() const { return m_list; }
    QPushButton* NextButton() const { return m_next; }
    // The texts of row `row`, all three columns.
    QStringList RowTexts(int row) const;
    // Selects row `row` (or none) as a click on the list does.
    void ClickRow(std::optional<int> row);

private:
    void Fill();
    void Remark();
    void OnNext();
    std::optional<int> Selected() const;

    std::vector<std::string> m_names;
    std::vector<ModifiedItem> m_modified;
    ui::MessageBox& m_messages;
    Hooks m_hooks;
    ReviewPosition m_position;
    int m_lastChapter = -1;
    QTreeWidget* m_list = nullptr;
    QPushButton* m_next = nullptr;
};

} // namespace publishing
