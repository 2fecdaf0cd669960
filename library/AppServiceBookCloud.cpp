/*
 * Adapts the application's service object to the library's book-cloud calls. Each method forwards
 * to one service request or accessor and converts between their types. Account stays empty until a
 * session is logged in. GetPublishedBook takes two requests: it asks for the book's detail, reads
 * the version from the answer's text, then fetches the book at that version.
 */
#include "library/AppServiceBookCloud.h"

#include <charconv>
#include <cstdint>

namespace library {

std::string AppServiceBookCloud::Account() const {
    // The session's account names the local store's folders, as it does for
    // the editor's saves.
    if (!m_services.IsLoggedIn()) {
        // With no session there is no account, so callers get an empty string rather than a stale
        // name.
        return {};
    }
    return m_services.Session().account;
}

SyncIntervals AppServiceBookCloud::Intervals() const {
    // Only reads what the service holds; LoadIntervals is the call that asks the service for them.
    const services::SaveBookIntervals held = m_services.SaveIntervals();
    return SyncIntervals{held.saveInterval, held.deleteInterval, held.keptCount};
}

void AppServiceBookCloud::LoadIntervals() {
    m_services.GetSaveBookInterval();
}

core::ServiceResult AppServiceBookCloud::RefreshBookList() {
    return m_services.RequestMyBookList();
}

std::vector<BookInfo> AppServiceBookCloud::BookList() const {
    return m_services.BookList();
}

std::optional<BookInfo> AppServiceBookCloud::FindBook(std::int64_t bookId) const {
    return m_services.FindBookInfo(bookId);
}

core::ServiceResult AppServiceBookCloud::SendBook(std::int64_t bookId, const std::string& xml,
                                                  unsigned timeoutMs,
                                                  std::optional<std::uint32_t> base,
                                                  std::uint32_t& stored) {
    // The base is passed through as given, and an empty optional sends no base version. stored is
    // written only when the save succeeds, so a failed save leaves the caller's value untouched.
    services::SaveVersion version;
    version.base = base;
    const core::ServiceResult saved =
        m_services.RequestMyBookSave(bookId, xml, timeoutMs, &version);
    if (saved) {
        stored = version.stored;
    }
    return saved;
}

core::ServiceResult AppServiceBookCloud::GetBook(std::int64_t bookId, std::string& xml) {
    return m_services.RequestMyBookGet(bookId, xml);
}

core::ServiceResult AppServiceBookCloud::GetPublishedBook(std::int64_t bookId, std::string& xml) {
    std::string versionText;
    services::PublishedDetail detail;
    core::ServiceResult detailed = m_services.RequestGetBookDetail(bookId, versionText, detail);
    if (!detailed) {
        return detailed;
    }
    // The version must be the whole text as a decimal int32. "12" gives 12, while "12a", an empty
    // text or a number beyond int32 all fail with an empty failure before the book itself is
    // requested.
    std::int32_t version = 0;
    const char* const end = versionText.data() + versionText.size();
    const auto [stop, error] = std::from_chars(versionText.data(), end, version);
    if (error != std::errc{} || stop != end) {
        return core::ServiceResult::Failure({});
    }
    return m_services.RequestGetBook(bookId, version, detail, xml);
}

core::ServiceResult AppServiceBookCloud::NewBook(std::int32_t type, const std::string& name,
                                                 const std::string& cover,
                                                 const std::string& description,
                                                 const std::string& label, const std::string& style,
                                                 BookInfo* created) {
    return m_services.RequestMyBookNew(type, name, cover, description, label, style, created);
}

core::ServiceResult AppServiceBookCloud::RemoveBook(std::int64_t bookId, std::uint32_t version) {
    return m_services.RequestMyBookRemove(bookId, version);
}

} // namespace library
