#pragma once

#include "book/BookContentCodec.h"
#include "services/ProgramIdentity.h"
#include "services/ServiceState.h"
#include "support/core/ServiceResult.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace services {

class CloudSettings;
class ContentKeys;
class ServerCaller;

// Which record field SetMyBookStyle changes.
enum class StyleKey { Style, Type };

// How the published copy is encoded, as the web server's book detail says.
struct PublishedDetail {
    std::int64_t cryptoId = 0;
    std::uint8_t encryptPolicy = 0;
    std::uint8_t compressed = 0;

    bool operator==(const PublishedDetail&) const = default;
};

// The versions of one save: the one it names as its base (none: the book
// list's), and the one the server gave it.
struct SaveVersion {
    std::optional<std::uint32_t> base;
    std::uint32_t stored = 0;
};

// getbookdetail's answer, read without the transfer (tests and fuzzing use
// it directly): the published content's crypto id, policy and compress flag,
// and its version.
core::ServiceResult ReadBookDetail(std::string_view body, PublishedDetail& detail,
                                   std::int64_t& version);

// The author's books on the main server (list, new, save, fetch, remove,
// review, properties, pen name) and the published copy (its detail from the
// web server).
//
// The operations that take a book id of the author's list fail with
// "书本信息异常，没有这个编号的书" (shown) when the list lacks it. A missing
// main server is shown. Network failures are left to the caller unless said
// otherwise. Results are (success, text) as in AccountRequests.
class BookRequests {
public:
    // Everything given must outlive this object.
    BookRequests(ServerCaller& caller, ServiceState& state, CloudSettings& settings,
                 ContentKeys& keys, const ProgramIdentity& program);

    // Replaces the book list with the server's.
    core::ServiceResult RequestMyBookList();
    // The same, for the review replies' handlers and after a removal: a
    // failure only goes to the debug output.
    void RefreshBookList();
    // Appends the new book's record to the list; `created`, when given,
    // receives the record the server's reply carries.
    core::ServiceResult RequestMyBookNew(std::int32_t type, const std::string& name,
                                         const std::string& cover, const std::string& description,
                                         const std::string& label, const std::string& style,
                                         BookInfo* created = nullptr);
    // Saves the book's XML text, compressed and enciphered as "save_book_cfg"
    // says (fetching a content key first when it asks for encryption). Every
    // request of the save uses `timeoutMs`. A text that is not a book is
    // refused (shown). On success the record holds the new version and the
    // key the content went with. `version`, when given, names the base
    // version to send and receives the stored one.
    core::ServiceResult RequestMyBookSave(std::int64_t bookId, const std::string& bookXml,
                                          unsigned timeoutMs, SaveVersion* version = nullptr);
    // Fetches the author's copy of the book (the record's version) and
    // deciphers and inflates it. A key or content that cannot be undone is
    // shown and fails.
    core::ServiceResult RequestMyBookGet(std::int64_t bookId, std::string& bookXml);
    // The published copy's detail of the web server: its version, and how
    // its content is encoded (for RequestGetBook). Shows nothing.
    core::ServiceResult RequestGetBookDetail(std::int64_t bookId, std::string& version,
                                             PublishedDetail& detail);
    // The published copy, decoded as `detail` says. Shows nothing.
    core::ServiceResult RequestGetBook(std::int64_t bookId, std::int32_t version,
                                       const PublishedDetail& detail, std::string& bookXml);
    // On success the book list is asked for again. A refusal (shown by its
    // handler) fails with an empty text.
    core::ServiceResult RequestMyBookRemove(std::int64_t bookId, std::uint32_t version);
    // The reply's handler asks for the book list again.
    core::ServiceResult RequestMyBookReviewCommit(std::int64_t bookId, std::uint32_t version,
                                                  std::uint32_t lastChapter,
                                                  const std::vector<std::string>& chapterNames);
    core::ServiceResult RequestMyBookReviewRemove(std::int64_t bookId, std::uint32_t reviewValue);

    // Book properties: on success the record's field follows. A missing
    // record fails with "书本信息不存在，不能修改!". These and the pen name show
    // network failures; a refused reply (already shown by its handler) fails
    // with an empty text.
    core::ServiceResult SetMyBookName(std::int64_t bookId, const std::string& value);
    core::ServiceResult SetMyBookCover(std::int64_t bookId, const std::string& value);
    core::ServiceResult SetMyBookDesc(std::int64_t bookId, const std::string& value);
    core::ServiceResult SetMyBookLabel(std::int64_t bookId, const std::string& value);
    // StyleKey::Type: the record's type becomes 0 when the value contains
    // "0", else 1 when it contains "1", else stays.
    core::ServiceResult SetMyBookStyle(std::int64_t bookId, const std::string& value,
                                       StyleKey key = StyleKey::Style);
    core::ServiceResult SetMyBookAuthorPenName(std::int64_t bookId, const std::string& penName);

private:
    // The book's record, or the failure "书本信息异常，没有这个编号的书" (shown).
    std::optional<BookInfo> TakeBook(std::int64_t bookId, core::ServiceResult& failure);
    // The content key of a save: an existing one or a new one. None when the
    // key request failed.
    std::optional<book::BookContentCodec::KeyParts> SaveKey(const BookInfo& record,
                                                            unsigned timeoutMs);
    core::ServiceResult SetBookProperty(std::int64_t bookId, const char* key,
                                        const std::string& value,
                                        const std::function<void(BookInfo&)>& apply);

    ServerCaller& m_caller;
    ServiceState& m_state;
    CloudSettings& m_settings;
    ContentKeys& m_keys;
    const ProgramIdentity& m_program;
};

} // namespace services
