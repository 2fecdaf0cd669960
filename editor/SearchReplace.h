#pragma once

#include "book/CBook.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace editor {

// The label a story wait's result carries.
inline constexpr std::string_view kWaitLabel = "剧情等待";

// One item that holds the searched text, as the search window lists it.
struct SearchResult {
    int chapter = 0;
    int index = 0;
    int kind = 0;        // item kind: 0 text, 1 option
    int action = 0;      // item action type
    std::string content; // what the list shows (UTF-8)
    std::string label;   // kWaitLabel for a story wait, else empty
    std::string status;  // the last replacement's outcome (replace page only)
};

// Every item whose text holds `term` (an exact, case-sensitive substring of
// the UTF-8 bytes), in item-list order. A story wait is matched on the two
// texts the author wrote for it, its waiting text and its finish text, and
// listed as "【wait】 【finish】" with kWaitLabel; the rest of its display
// text (the time) and the JSON it is stored in are never matched. An empty
// term finds nothing.
std::vector<SearchResult> FindAll(const book::CBook& book, std::string_view term);

// `text` with every occurrence of `find` replaced by `replace`, left to
// right, without overlaps. An empty `find` changes nothing.
std::string ReplaceAllIn(std::string_view text, std::string_view find, std::string_view replace);

// Whether the item of an index may not be changed (published or under
// review).
using LockCheck = std::function<bool(int index)>;

// The statuses ReplaceRow leaves in a row.
inline constexpr std::string_view kReplacedStatus = "已替换";
inline constexpr std::string_view kMissingStatus = "替换失败，节点不存在";
inline constexpr std::string_view kLockedStatus = "替换失败，节点已发布或处于提审锁定状态";
inline constexpr std::string_view kEmptyWaitTextStatus = "替换失败，等待中显示文字不能为空";
inline constexpr std::string_view kEmptyFinishTextStatus = "替换失败，等待结束推送文字不能为空";
inline constexpr std::string_view kTooLongStatus = "替换失败，替换后超长";
inline constexpr std::string_view kEmptyNodeStatus = "替换失败，节点为空";

// Replaces `find` by `replace` in the item of `row` and records the outcome
// in row.status: the item must still exist and not be locked; a story wait
// gets the replacement in its waiting and finish texts (neither may become
// empty or longer than 13 non-blank characters; its times stay and its
// display text is made again), any other item in its text (which may not
// become empty or longer than 27 non-blank characters for an option, 300
// otherwise). Texts are stored as they come out, without indent or
// trimming. True when the item was changed (or found unchanged and valid).
bool ReplaceRow(book::CBook& book, SearchResult& row, std::string_view find,
                std::string_view replace, const LockCheck& locked);

// ReplaceRow over every row in order.
struct ReplaceSummary {
    int succeeded = 0;
    int failed = 0;
};
ReplaceSummary ReplaceRows(book::CBook& book, std::vector<SearchResult>& rows,
                           std::string_view find, std::string_view replace,
                           const LockCheck& locked);

// The list cells of a result: "第N章" (chapter + 1), "第N句" (index + 1), and
// the type: the label, else "选项" for an option and "文本" otherwise.
std::string ChapterCell(const SearchResult& row);
std::string SentenceCell(const SearchResult& row);
std::string KindCell(const SearchResult& row);

// The go-to page reads its box as a sentence number (its leading digits; none
// read as 0) and goes to the item of that number minus one.
int SentenceIndex(std::string_view boxText);

} // namespace editor
