/*
 * Lays out and interprets the chapter list. It has one row per chapter, with statistics rows
 * inserted under the selected chapter, so row numbers and chapter numbers differ below it. The
 * book-list entry decides whether a chapter may be named and how the chapter check box and add
 * button show. Chapter names are checked against a length limit.
 */
#include "editor/ChapterRows.h"

#include "editor/TextRules.h"

namespace editor {

int ChapterOfRow(int row, int selected) {
    if (row < 0) {
        return -1;
    }
    // With chapter 2 selected, rows 3 up to 2+kStatisticsRows are statistics rows (-1), and the
    // rows after them map back by subtracting kStatisticsRows.
    if (selected >= 0 && row > selected && row <= selected + kStatisticsRows) {
        return -1;
    }
    if (selected >= 0 && row > selected + kStatisticsRows) {
        return row - kStatisticsRows;
    }
    return row;
}

bool ChapterEditable(int row, int selected, bool hasBook,
                     const std::optional<BookListEntry>& entry) {
    const int chapter = ChapterOfRow(row, selected);
    if (chapter < 0 || !hasBook || !entry || entry->type == 0) {
        return false;
    }
    // Once the book is published, chapters up to the last published one are locked: with
    // lastPublishedChapter 3, chapters 0 to 3 cannot be named.
    if (entry->published == 1 && entry->lastPublishedChapter >= 0 &&
        chapter <= entry->lastPublishedChapter) {
        return false;
    }
    // While the book is under review, only chapters after the last submitted one stay editable; a
    // last submitted chapter below 1 leaves every chapter editable.
    return entry->reviewState != 1 || entry->lastSubmittedChapter < 1 ||
           entry->lastSubmittedChapter < chapter;
}

std::vector<ChapterRow> BuildChapterRows(const book::CBook& book,
                                         const std::optional<BookListEntry>& entry, int selected,
                                         const std::optional<ChapterRowCounts>& counts) {
    const bool chapterMode = entry && entry->type == 1;
    std::vector<ChapterRow> rows;
    for (int chapter = 0; chapter < book.GetChapterCount(); ++chapter) {
        ChapterRow row;
        row.chapter = chapter;
        if (chapterMode) {
            row.chapterText = "第" + std::to_string(chapter + 1) + "章";
            row.nameText = book.GetChapterName(chapter);
            if (row.nameText.empty()) {
                row.nameText = "未命名(双击修改)";
            }
        } else {
            row.chapterText = "整篇";
            // In single-piece mode the row shows the entry's name, and an empty one without an
            // entry.
            row.nameText = entry ? entry->name : std::string();
        }
        rows.push_back(std::move(row));
        // The statistics rows follow the selected chapter only when counts are given; their
        // chapter of -1 marks them as not being chapters.
        if (chapter == selected && counts) {
            const std::pair<const char*, int> shown[] = {
                {"    文字", counts->characters},     {"    分支", counts->branches},
                {"    选项", counts->options},        {"    结局", counts->storyLineEnds},
                {"    剧情等待", counts->storyWaits},
            };
            for (const auto& [label, value] : shown) {
                rows.push_back({label, std::to_string(value), -1});
            }
        }
    }
    return rows;
}

ChapterControls ChapterControlsFor(const std::optional<BookListEntry>& entry) {
    ChapterControls controls;
    if (!entry) {
        return controls;
    }
    controls.checked = entry->type == 1;
    // The check box is locked once the book is published or while it is under review; the add
    // button also needs chapter mode.
    controls.enabled = entry->published != 1 && entry->reviewState != 1;
    controls.addVisible = controls.enabled && entry->type != 0;
    return controls;
}

std::optional<std::string> ChapterNameTooLong(std::string_view name) {
    // Length is counted in UTF-16 units, and the warning gives how many units the name has over
    // the limit.
    const int units = static_cast<int>(Utf16Length(name));
    if (units <= kChapterNameLimit) {
        return std::nullopt;
    }
    return "章节标题超长\r\n超长" + std::to_string(units - kChapterNameLimit) + "个字符";
}

} // namespace editor
