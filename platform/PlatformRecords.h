#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The server's record of one book, field for field as the book list carries
// it (see the message catalogue in docs/PROTOCOL.md).
struct BookRecord {
    std::string authorAccount;
    std::string authorName;
    std::string authorText;
    std::int64_t bookId = 0;
    std::string name;
    std::uint8_t type = 0;
    std::uint8_t extraFlag = 0;
    std::string cover;
    std::string description;
    std::string label;
    std::string style;
    std::uint32_t extraNumber = 0;
    std::uint32_t version = 0;
    std::uint8_t published = 0;
    std::uint32_t counters[4] = {0, 0, 0, 0};
    std::uint32_t lastPublishedChapter = 0;
    std::uint8_t reviewState = 0;
    std::uint32_t lastSubmittedChapter = 0;
    std::uint32_t reviewValue = 0;
    std::int64_t updateTime = 0;
    std::int64_t cryptoId = 0;
    std::uint8_t encryptPolicy = 0;
    std::uint8_t extraFlag2 = 0;
    std::string music;
    std::uint16_t signState = 0;
    std::string extraText;
    std::uint8_t onlineState = 0;
};

// Review states of a book.
enum ReviewState : std::uint8_t {
    kNotSubmitted = 0,
    kPendingReview = 1,
    kReviewPassed = 2,
    kReviewRejected = 3,
    kReviewWithdrawn = 4,
};

// Online states of a book.
enum OnlineState : std::uint8_t { kNotOnline = 0, kOnline = 1, kTakenOffline = 2 };

// Book content as the editor sent it: compressed and enciphered as it chose,
// stored and returned byte for byte.
struct BookContent {
    std::int64_t bookId = 0;
    std::int64_t cryptoId = 0;
    std::uint8_t encryptPolicy = 0;
    std::uint8_t compressed = 0;
    std::uint32_t version = 0;
    std::string bytes;
};

struct MessageRecord {
    std::int64_t id = 0;
    std::string content;
    std::uint32_t read = 0;
    std::uint32_t kind = 0;
    std::int64_t sendTime = 0;
    std::uint32_t deleted = 0;
};

struct ChapterPrice {
    std::uint32_t chapter = 0;
    std::uint32_t price = 0;
};

// The three fields that open every main-server request.
struct RequestHeader {
    std::string account;
    std::string signature;
    std::string token;
};

} // namespace platform
