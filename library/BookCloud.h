#pragma once

#include "protocol/BookInfo.h"
#include "support/core/ServiceResult.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace library {

// How often the background threads work and how many confirmed saves a book
// keeps (the cloud setting "savebook_interval").
struct SyncIntervals {
    int saveSeconds = 1;
    int deleteSeconds = 1;
    int keptCount = 300;
};

// The author's books on the server as the sync, open and create procedures
// use them: the logged-in account, the book list, and the book requests of
// the main server. The program's implementation forwards to the services
// object; every member may be called from any thread.
class BookCloud {
public:
    virtual ~BookCloud() = default;

    // The logged-in account (empty when nobody is logged in).
    virtual std::string Account() const = 0;
    virtual SyncIntervals Intervals() const = 0;
    // Fetches the intervals from the server's configuration (the defaults
    // stay when it has none).
    virtual void LoadIntervals() = 0;

    virtual core::ServiceResult RefreshBookList() = 0;
    virtual std::vector<BookInfo> BookList() const = 0;
    virtual std::optional<BookInfo> FindBook(std::int64_t bookId) const = 0;

    virtual core::ServiceResult SaveBook(std::int64_t bookId, const std::string& xml,
                                         unsigned timeoutMs) = 0;
    virtual core::ServiceResult GetBook(std::int64_t bookId, std::string& xml) = 0;
    // The published copy readers see: its version from the web server, then
    // its text from the main server. Shows nothing.
    virtual core::ServiceResult GetPublishedBook(std::int64_t bookId, std::string& xml) = 0;
    // On success `created` (when given) receives the new book's entry as the
    // server's reply carries it; the entry is also added to BookList().
    virtual core::ServiceResult NewBook(std::int32_t type, const std::string& name,
                                        const std::string& cover, const std::string& description,
                                        const std::string& label, const std::string& style,
                                        BookInfo* created = nullptr) = 0;
    virtual core::ServiceResult RemoveBook(std::int64_t bookId, std::uint32_t version) = 0;
};

} // namespace library
