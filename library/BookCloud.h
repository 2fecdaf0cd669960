#pragma once

#include "library/SentBookTexts.h"
#include "protocol/BookInfo.h"
#include "support/core/ServiceResult.h"

#include <cstdint>
#include <mutex>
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

    // Every save of a book goes through here, whichever thread sends it: the
    // text joins the book's line in Sent() before it goes, the save names
    // the version the line is known to be at (the list's when none is
    // known), and a failure leaves the outcome in doubt. One save is sent at
    // a time, so the text sent last is the one the server stores last.
    core::ServiceResult SaveBook(std::int64_t bookId, const std::string& xml, unsigned timeoutMs);
    SentBookTexts& Sent() { return m_sent; }
    const SentBookTexts& Sent() const { return m_sent; }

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

protected:
    // The save request itself: `base` is the version it names (none: the
    // book list's); on success `stored` receives the version the server
    // gave the text.
    virtual core::ServiceResult SendBook(std::int64_t bookId, const std::string& xml,
                                         unsigned timeoutMs, std::optional<std::uint32_t> base,
                                         std::uint32_t& stored) = 0;

private:
    SentBookTexts m_sent;
    std::mutex m_saving;
};

} // namespace library
