#include "library/CloudBookListSource.h"

namespace library {

editor::BookListEntry CloudBookListSource::ToEntry(const BookInfo& info) {
    editor::BookListEntry entry;
    entry.type = info.type;
    entry.reviewState = info.reviewState;
    // The server sends 0 for "none" in both chapter fields; the editor's
    // lock rules read -1 as none, or a fresh book's first chapter would count
    // as published.
    entry.lastSubmittedChapter =
        info.reviewState == 1 ? static_cast<int>(info.lastSubmittedChapter) : -1;
    entry.published = info.published;
    entry.lastPublishedChapter =
        info.published == 1 ? static_cast<int>(info.lastPublishedChapter) : -1;
    entry.onlineState = info.onlineState;
    entry.modified = info.updateTime;
    entry.name = info.name;
    return entry;
}

std::optional<editor::BookListEntry> CloudBookListSource::FindEntry(std::int64_t bookId) const {
    const std::optional<BookInfo> info = m_cloud.FindBook(bookId);
    if (!info) {
        return std::nullopt;
    }
    return ToEntry(*info);
}

} // namespace library
