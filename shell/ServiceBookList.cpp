#include "shell/ServiceBookList.h"

#include "library/CloudBookListSource.h"
#include "services/ServiceState.h"

namespace shell {

std::optional<editor::BookListEntry> ServiceBookList::FindEntry(std::int64_t bookId) const {
    const std::optional<BookInfo> info = m_services.FindBook(bookId);
    if (!info) {
        return std::nullopt;
    }
    // One reading of the server's record for the whole program: its chapter
    // fields say 0 for "none", which the lock rules must not take for the
    // first chapter.
    return library::CloudBookListSource::ToEntry(*info);
}

} // namespace shell
