#pragma once

#include "platform/PlatformRecords.h"
#include "platform/PlatformStorage.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Messages from the platform's editors to an author. Content is a JSON object
// with "title" and "content". Authors only ever see and change their own.
class MessageService {
public:
    static constexpr std::uint64_t kMaxBatch = 500;
    // The message record carries its content as a text of at most this many
    // bytes; a longer one could never be delivered.
    static constexpr std::size_t kMaxContentBytes = 0xffff;

    struct ListReply {
        std::uint16_t code = 0;
        std::vector<MessageRecord> messages;
    };

    explicit MessageService(PlatformStorage& storage) : m_storage(storage) {}

    // Stores a message for the account, sent at `sendTime` (seconds since
    // 1970; 0: now); its id, or 0 when it was not stored (no such account, or
    // title and content too long together).
    std::int64_t Send(const std::string& account, const std::string& title,
                      const std::string& content, std::uint32_t kind = 0,
                      std::int64_t sendTime = 0);

    // Messages newer than `sinceId`, oldest first, at most `count` (and at
    // most kMaxBatch).
    ListReply GetSince(const std::string& account, std::uint64_t sinceId, std::uint64_t count);
    // The author's messages, newest kMaxBatch, oldest first.
    ListReply GetAll(const std::string& account);
    std::uint16_t Delete(const std::string& account, std::uint64_t messageId);
    std::uint16_t MarkRead(const std::string& account, std::uint64_t firstId, std::uint64_t lastId);
    // Unread and not deleted, capped to what the reply's u16 can carry.
    std::uint16_t UnreadCount(const std::string& account);

private:
    PlatformStorage& m_storage;
};

} // namespace platform
