/*
 * Applies the chapter-choice rules to a fixed ReviewPosition and the list of changed online nodes,
 * both taken at construction. StatusText, Marked, RowLabel and Next are all derived from these two
 * inputs through OnlineModification. OnlineModification decides whether the submission resends
 * changed published content or submits new chapters. Rows and chapters are 0-based, as in
 * lastPublishedChapter.
 */
#include "publishing/ReviewChoice.h"

#include <algorithm>
#include <utility>

namespace publishing {

ReviewChoice::ReviewChoice(ReviewPosition position, std::vector<ModifiedItem> modified)
    : m_position(position), m_modified(std::move(modified)) {}

std::string ReviewChoice::StatusText(int chapter) const {
    // A published chapter shows as modified when at least one changed node lies in it.
    if (chapter <= m_position.lastPublishedChapter) {
        const bool changed =
            std::any_of(m_modified.begin(), m_modified.end(),
                        [chapter](const ModifiedItem& item) { return item.chapter == chapter; });
        return changed ? "修改线上内容" : "已发布";
    }
    if (m_position.pending && chapter <= m_position.lastSubmittedChapter) {
        return "已提审";
    }
    return "未上线";
}

bool ReviewChoice::OnlineModification(std::optional<int> selected) const {
    if (m_modified.empty()) {
        return false;
    }
    // Example: with chapters 0 to 3 published and changes present, no selection or a selection of
    // 2 gives true, while a selection of 5 gives false.
    if (m_position.lastPublishedChapter > 0) {
        return !selected || *selected <= m_position.lastPublishedChapter;
    }
    return selected.has_value();
}

bool ReviewChoice::Marked(int row, std::optional<int> selected) const {
    // OnlineModification is false whenever the list is empty, so published rows are marked exactly
    // when changes exist.
    const bool resubmit = !m_modified.empty() || OnlineModification(selected);
    if (row <= m_position.lastPublishedChapter) {
        return resubmit;
    }
    // Unpublished rows are marked from the first one up to and including the selected row.
    return selected && row <= *selected;
}

std::string ReviewChoice::RowLabel(int row, std::optional<int> selected) const {
    // Row 0 is labelled "第1章".
    return (Marked(row, selected) ? "√ 第" : "   第") + std::to_string(row + 1) + "章";
}

ReviewChoice::Decision ReviewChoice::Next(std::optional<int> selected) const {
    Decision decision;
    if (!selected) {
        decision.refusal = "请选择要提审的章节！";
        return decision;
    }
    const bool online = OnlineModification(selected);
    // Selecting a published chapter when there are no changes leaves nothing new to submit.
    if (!online && *selected <= m_position.lastPublishedChapter) {
        decision.refusal = "没有要提审的章节！";
        return decision;
    }
    decision.lastChapter = online ? m_position.lastPublishedChapter : *selected;
    // Example: with 4 published, no changes and 7 selected, chapters up to 7 are sent and checking
    // starts at 5. A resubmission sends up to 4 and checks from 0.
    decision.firstChecked =
        online || m_position.lastPublishedChapter < 0 ? 0 : m_position.lastPublishedChapter + 1;
    return decision;
}

int FirstChapterToSubmit(int lastPublishedChapter, bool modifiedEmpty) {
    // This is the same rule as Decision::firstChecked. If nothing is published (-1) or there are
    // changes, the result is 0.
    return lastPublishedChapter >= 0 && modifiedEmpty ? lastPublishedChapter + 1 : 0;
}

} // namespace publishing
