/*
 * Searches a book's items for a term and builds one SearchResult row per hit. Wait items are
 * matched on their waiting and finish texts first; any other item is matched on its shown text.
 * Replacing then works through the rows one at a time. Each change is checked for a missing item,
 * a lock, an empty result and a length limit before the book is touched. The result is written
 * into the row's status. The cell functions format those rows, and SentenceIndex reads a sentence
 * box back into a zero-based index.
 */
#include "editor/SearchReplace.h"

#include "editor/TextRules.h"
#include "editor/WaitSettings.h"

#include <cstddef>

namespace editor {

namespace {

// Limits on the number of non-blank characters a replacement may leave: wait texts, option items,
// and other items.
constexpr std::size_t kWaitTextLimit = 13;
constexpr std::size_t kOptionLimit = 27;
constexpr std::size_t kTextLimit = 300;

bool Contains(std::string_view text, std::string_view term) {
    return text.find(term) != std::string_view::npos;
}

// A cheap test before the JSON is read: every wait's extend names its type.
bool MayBeWait(std::string_view extend) {
    return !extend.empty() && Contains(extend, "wait");
}

// Records the status and returns false, so a caller can return Fail(...) in a single step.
bool Fail(SearchResult& row, std::string_view status) {
    row.status = std::string(status);
    return false;
}

} // namespace

std::vector<SearchResult> FindAll(const book::CBook& book, std::string_view term) {
    std::vector<SearchResult> results;
    // An empty term is rejected outright; otherwise every text would contain it.
    if (term.empty()) {
        return results;
    }
    const int count = book.GetItemCount();
    for (int position = 0; position < count; ++position) {
        const book::BookItem* item = book.GetItemAt(position);
        if (item == nullptr) {
            continue;
        }
        SearchResult row;
        if (MayBeWait(item->Extend())) {
            const WaitSettings wait = ParseWaitSettings(item->Extend());
            // Only what the author wrote: the member names of the stored
            // JSON are not the story. A wait whose waiting and finish texts
            // miss the term is still found by its shown text below, as any
            // other item ("分钟" in "30分钟过后...").
            if (wait.kind == 1 && (Contains(wait.text, term) || Contains(wait.finishText, term))) {
                row.content = "【" + wait.text + "】 【" + wait.finishText + "】";
                row.label = std::string(kWaitLabel);
            }
        }
        // An empty label means the item has no wait match. This covers non-wait items and waits
        // whose two texts miss the term.
        if (row.label.empty()) {
            if (!Contains(item->Context(), term)) {
                continue;
            }
            row.content = item->Context();
        }
        row.chapter = item->Chapter();
        row.index = item->Index();
        row.kind = item->Type();
        row.action = item->Action();
        results.push_back(std::move(row));
    }
    return results;
}

std::string ReplaceAllIn(std::string_view text, std::string_view find, std::string_view replace) {
    // An empty find leaves the text unchanged. Otherwise find would match at `from` forever.
    if (find.empty()) {
        return std::string(text);
    }
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    // Matches are taken left to right without overlap, and inserted text is never searched again.
    // For example, "aaa" with "aa" replaced by "b" gives "ba".
    for (std::size_t at = text.find(find); at != std::string_view::npos;
         at = text.find(find, from)) {
        out.append(text.substr(from, at - from));
        out.append(replace);
        from = at + find.size();
    }
    out.append(text.substr(from));
    return out;
}

bool ReplaceRow(book::CBook& book, SearchResult& row, std::string_view find,
                std::string_view replace, const LockCheck& locked) {
    book::BookItem* item = book.FindItem(row.index);
    if (item == nullptr) {
        return Fail(row, kMissingStatus);
    }
    // The lock check is optional: an empty LockCheck is skipped.
    if (locked && locked(row.index)) {
        return Fail(row, kLockedStatus);
    }
    // Parsed unconditionally here, not through MayBeWait. Both wait texts are replaced together,
    // and every check runs before the book is changed, so a refused row leaves the item untouched.
    if (const WaitSettings wait = ParseWaitSettings(item->Extend()); wait.kind == 1) {
        WaitSettings changed = wait;
        changed.text = ReplaceAllIn(wait.text, find, replace);
        changed.finishText = ReplaceAllIn(wait.finishText, find, replace);
        if (changed.text.empty()) {
            return Fail(row, kEmptyWaitTextStatus);
        }
        if (changed.finishText.empty()) {
            return Fail(row, kEmptyFinishTextStatus);
        }
        if (CountNonBlank(changed.text) > kWaitTextLimit ||
            CountNonBlank(changed.finishText) > kWaitTextLimit) {
            return Fail(row, kTooLongStatus);
        }
        // The stored settings and the shown text are both rewritten, so the node display follows
        // the new wait texts.
        book.SetExtend(item, BuildWaitSettings(changed.hour, changed.minute, changed.second,
                                               changed.text, changed.finishText));
        book.SetText(item, WaitDisplayText(changed));
        row.status = std::string(kReplacedStatus);
        return true;
    }
    std::string text = ReplaceAllIn(item->Context(), find, replace);
    if (text.empty()) {
        return Fail(row, kEmptyNodeStatus);
    }
    const std::size_t limit = item->Type() == book::kItemOption ? kOptionLimit : kTextLimit;
    if (CountNonBlank(text) > limit) {
        return Fail(row, kTooLongStatus);
    }
    book.SetText(item, text);
    row.status = std::string(kReplacedStatus);
    return true;
}

ReplaceSummary ReplaceRows(book::CBook& book, std::vector<SearchResult>& rows,
                           std::string_view find, std::string_view replace,
                           const LockCheck& locked) {
    ReplaceSummary summary;
    // Every row is attempted; one failure does not stop the rest.
    for (SearchResult& row : rows) {
        if (ReplaceRow(book, row, find, replace, locked)) {
            ++summary.succeeded;
        } else {
            ++summary.failed;
        }
    }
    return summary;
}

std::string ChapterCell(const SearchResult& row) {
    // Chapter and index are zero-based and shown from one. For example, index 0 gives "第1句".
    return "第" + std::to_string(row.chapter + 1) + "章";
}

std::string SentenceCell(const SearchResult& row) {
    return "第" + std::to_string(row.index + 1) + "句";
}

std::string KindCell(const SearchResult& row) {
    if (!row.label.empty()) {
        return row.label;
    }
    return row.kind == book::kItemOption ? "选项" : "文本";
}

int SentenceIndex(std::string_view boxText) {
    // Only leading digits count: a sign or anything else ends the number.
    long long number = 0;
    for (char c : boxText) {
        if (c < '0' || c > '9') {
            break;
        }
        number = number * 10 + (c - '0');
        // Clamped so a long digit run cannot overflow the int.
        if (number > 2147483647LL) {
            number = 2147483647LL;
        }
    }
    // Converts back to zero-based. "12" gives 11, while "", "abc" and "0" all give -1.
    return static_cast<int>(number) - 1;
}

} // namespace editor
