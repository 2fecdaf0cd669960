#pragma once

#include "book/CBook.h"
#include "editor/BookListEntry.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace editor {

// The rows of the chapter list pane: one row per chapter, ascending, and
// under the selected chapter's row five statistics rows. So a chapter's row
// number is its chapter number up to and including the selected chapter, and
// its chapter number + 5 after it.
inline constexpr int kStatisticsRows = 5;

// The chapter a row stands for, with `selected` the selected chapter (-1:
// none); -1 for a statistics row (or a negative row).
int ChapterOfRow(int row, int selected);

// Whether the chapter of `row` may be named from the pane: a book with a
// long-form entry, the chapter not published, and not part of a pending
// submission. Never for a statistics row.
bool ChapterEditable(int row, int selected, bool hasBook,
                     const std::optional<BookListEntry>& entry);

// The counts a chapter's statistics rows show.
struct ChapterRowCounts {
    int characters = 0;
    int branches = 0;
    int options = 0;
    int storyLineEnds = 0;
    int storyWaits = 0;
};

struct ChapterRow {
    std::string chapterText; // column "章节"
    std::string nameText;    // column "名称"
    int chapter = -1;        // -1 for a statistics row
};

// The pane's rows for `book`: "第k章" and the chapter's name ("未命名(双击修改)"
// while empty) in chapter mode, else "整篇" and the entry's book name; the
// five statistics rows follow the selected chapter's row when `counts`
// holds its record.
std::vector<ChapterRow> BuildChapterRows(const book::CBook& book,
                                         const std::optional<BookListEntry>& entry, int selected,
                                         const std::optional<ChapterRowCounts>& counts);

// The states of the pane's check box "分章节" and button "+添加章节".
struct ChapterControls {
    bool checked = false; // chapter mode: the entry's type is 1
    bool enabled = false; // the entry exists, is neither published nor under review
    bool addVisible = false;
};
ChapterControls ChapterControlsFor(const std::optional<BookListEntry>& entry);

// Chapter names are at most this many UTF-16 code units long.
inline constexpr int kChapterNameLimit = 15;
// The message for a name over the limit, or nothing when it fits.
std::optional<std::string> ChapterNameTooLong(std::string_view name);

} // namespace editor
