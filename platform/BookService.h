#pragma once

#include "platform/PlatformRecords.h"
#include "platform/PlatformStorage.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Books of the main server: the author's list, contents with versions, review
// submissions, the published copy, properties, pen names and chapter prices,
// and the editors' side of review and publishing. Every author operation
// takes the account of an already checked session and refuses books of other
// authors with the operation's failure code.
class BookService {
public:
    static constexpr std::size_t kMaxContentBytes = 64u * 1024 * 1024;
    static constexpr int kMaxBooksPerAccount = 1000;

    struct NewBookRequest {
        std::string name;
        std::string cover;
        std::string description;
        std::uint8_t type = 0;
        std::string label;
        std::string style;
    };
    struct NewBookReply {
        std::uint16_t code = 0;
        BookRecord record;
    };
    struct SaveRequest {
        std::int64_t bookId = 0;
        std::int32_t version = 0;
        std::int64_t cryptoId = 0;
        std::int8_t encryptPolicy = 0;
        std::uint8_t compressed = 0;
        // The bytes as the editor sent them; viewed, not owned (a save of
        // several MB arrives in a frame already).
        std::string_view content;
    };
    struct SaveReply {
        std::uint16_t code = 0;
        std::int64_t bookId = 0;
        std::int32_t newVersion = 0;
    };
    struct ContentReply {
        std::uint16_t code = 0;
        BookContent content;
    };
    struct PriceListReply {
        std::uint16_t code = 0;
        std::int64_t bookId = 0;
        std::vector<ChapterPrice> prices;
    };
    // What the reader-side detail page tells of a published copy.
    struct PublishedDetail {
        BookRecord record;
        std::uint32_t version = 0;
        std::int64_t cryptoId = 0;
        std::uint8_t encryptPolicy = 0;
        std::uint8_t compressed = 0;
        std::uint32_t lastChapter = 0;
    };

    explicit BookService(PlatformStorage& storage) : m_storage(storage) {}

    std::vector<BookRecord> ListBooks(const std::string& account);
    NewBookReply NewBook(const std::string& account, const NewBookRequest& request);
    // `token` identifies the session, so that saves whose replies were lost
    // (or that arrived late) can be repeated from the version the editor
    // still holds, over that session's own later versions only.
    SaveReply Save(const std::string& account, const std::string& token,
                   const SaveRequest& request);
    ContentReply GetAuthorBook(const std::string& account, std::int64_t bookId,
                               std::int32_t version);
    std::uint16_t Remove(const std::string& account, std::int64_t bookId, std::uint32_t version);
    std::uint16_t ReviewCommit(const std::string& account, std::int64_t bookId,
                               std::uint32_t version, std::uint32_t lastChapter,
                               const std::vector<std::string>& chapterNames);
    std::uint16_t ReviewRemove(const std::string& account, std::int64_t bookId,
                               std::uint32_t reviewValue);
    std::uint16_t SetProperty(const std::string& account, const std::string& property);
    std::uint16_t NewPenName(const std::string& account, std::int64_t bookId,
                             const std::string& penName);
    PriceListReply GetPriceList(const std::string& account, std::int64_t bookId);
    std::uint16_t SetPrice(const std::string& account, std::int64_t bookId, std::uint32_t chapter,
                           std::uint32_t price);

    // The published copy (readers' copy), for any signed-in user.
    ContentReply GetPublished(std::int64_t bookId, std::int32_t version);
    std::optional<PublishedDetail> GetPublishedDetail(std::int64_t bookId);

    // One submission waiting for the editors.
    struct PendingReview {
        std::int64_t reviewId = 0;
        std::int64_t bookId = 0;
        std::string owner;
        std::string name;
        std::uint32_t lastChapter = 0;
        std::string chapterNames; // a JSON array of the submitted chapters' names
        std::int64_t created = 0; // seconds since 1970
    };
    // The submissions waiting for review, oldest first.
    std::vector<PendingReview> PendingReviews();

    // The editors' side. Each returns false with `error` set when the book is
    // unknown or not in a state that allows the step.
    bool PassReview(std::int64_t bookId, std::string& error);
    bool RejectReview(std::int64_t bookId, const std::string& reason, std::string& error);
    // Puts the passed chapters online (the newest passed submission becomes
    // the published copy); `lastChapter` below the submission's narrows it.
    bool Publish(std::int64_t bookId, std::optional<std::uint32_t> lastChapter, std::string& error);
    bool TakeOffline(std::int64_t bookId, std::string& error);
    // Publishes the author's current copy up to `lastChapter` without a
    // review: it becomes the published copy that readers (and the editor's
    // list of changes) get, and the record is published and online with
    // that last published chapter. Refused for a book without content or
    // while a submission waits for review.
    bool PublishChapters(std::int64_t bookId, std::uint32_t lastChapter, std::string& error);
    bool SetSignState(std::int64_t bookId, std::uint16_t state, std::string& error);
    // 0 not yet online, 1 online, 2 taken offline.
    bool SetOnlineState(std::int64_t bookId, std::uint8_t state, std::string& error);
    std::optional<BookRecord> GetRecord(std::int64_t bookId);
    // The author's copy as stored (any owner), for the editors' side.
    std::optional<BookContent> GetStoredContent(std::int64_t bookId);
    // Replaces the author's copy with content the editors' side made (a
    // damaged or policy-0 copy for a test); the version stays.
    bool SetStoredContent(const BookContent& content, std::string& error);

private:
    std::optional<BookRecord> OwnedRecord(const std::string& account, std::int64_t bookId);

    PlatformStorage& m_storage;
};

} // namespace platform
