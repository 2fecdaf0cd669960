#pragma once

#include "publishing/ModifiedContent.h"

#include <optional>
#include <string>
#include <vector>

namespace publishing {

// Where a book stands for the chapter choice of a long book's submission.
struct ReviewPosition {
    int lastPublishedChapter = -1; // -1 while nothing is published
    bool pending = false;          // a submission waits for review
    int lastSubmittedChapter = -1; // its last chapter
};

// The rules of the chapter choice "章节提审...": each chapter's status, the
// rows marked "√", and what "下一步" decides for a selected row.
class ReviewChoice {
public:
    ReviewChoice(ReviewPosition position, std::vector<ModifiedItem> modified);

    // "修改线上内容", "已发布", "已提审" or "未上线".
    std::string StatusText(int chapter) const;
    // The first column of a row: "√ 第N章" when marked, else "   第N章".
    std::string RowLabel(int row, std::optional<int> selected) const;
    bool Marked(int row, std::optional<int> selected) const;

    // Whether the submission is of changed online content: changes exist
    // and the selection (if any) stays within the published chapters; for a
    // book published up to chapter 0 or not at all, a row must be selected.
    bool OnlineModification(std::optional<int> selected) const;

    // What "下一步" leads to: a refusal text, or the chapters to submit and
    // the first chapter to check.
    struct Decision {
        std::string refusal; // empty when the submission goes on
        int lastChapter = -1;
        int firstChecked = 0;
    };
    Decision Next(std::optional<int> selected) const;

    const std::vector<ModifiedItem>& Modified() const { return m_modified; }

private:
    ReviewPosition m_position;
    std::vector<ModifiedItem> m_modified;
};

// The first chapter the submission dialog lists: 0, unless the book is
// published and has no changed online content, then the chapter after the
// last published one.
int FirstChapterToSubmit(int lastPublishedChapter, bool modifiedEmpty);

} // namespace publishing
