#include "shell/ServiceBookList.h"

#include "services/ServiceState.h"

namespace shell {

std::optional<editor::BookListEntry> ServiceBookList::FindEntry(std::int64_t bookId) const {
    const std::optional<BookInfo> info = m_services.FindBook(bookId);
    if (!info) {
        return std::nullopt;
    }
    editor::BookListEntry entry;
    entry.type = info->type;
    entry.reviewState = info->reviewState;
    entry.lastSubmittedChapter = static_cast<int>(info->lastSubmittedChapter);
    entry.published = info->published;
    entry.lastPublishedChapter = static_cast<int>(info->lastPublishedChapter);
    entry.onlineState = info->onlineState;
    entry.modified = info->updateTime;
    return entry;
}

} // namespace shell
