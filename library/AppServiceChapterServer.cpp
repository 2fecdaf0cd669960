/*
 * Forwards the chapter switch's book-type changes to the services object, both in the cached list
 * entry and on the server.
 */
#include "library/AppServiceChapterServer.h"

namespace library {

void AppServiceChapterServer::SetEntryType(std::int64_t bookId, int type) {
    // Only the cached entry changes; the cast keeps the low byte, so a type above 255 wraps.
    m_services.State().UpdateBook(
        bookId, [type](BookInfo& record) { record.type = static_cast<std::uint8_t>(type); });
}

core::ServiceResult AppServiceChapterServer::SetBookType(std::int64_t bookId,
                                                         const std::string& value) {
    return m_services.SetMyBookStyle(bookId, value, services::StyleKey::Type);
}

void AppServiceChapterServer::RefreshBookList() {
    (void)m_services.RequestMyBookList();
}

} // namespace library
