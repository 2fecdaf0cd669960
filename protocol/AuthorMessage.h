#pragma once

#include <cstdint>
#include <string>

// One editor message to the author.
struct AuthorMessage {
    std::int64_t id = 0;           // increasing
    std::string content;           // a JSON object with "title" and "content"
    std::uint32_t readFlag = 0;    // 0 unread
    std::uint32_t kind = 0;        // kept
    std::int64_t sendTime = 0;     // shown in the message list
    std::uint32_t deletedFlag = 0; // non-zero: neither shown nor counted

    bool operator==(const AuthorMessage&) const = default;

    template <class Io>
    bool Fields(Io& io) {
        return io.I64(id) && io.Text(content) && io.U32(readFlag) && io.U32(kind) &&
               io.I64(sendTime) && io.U32(deletedFlag);
    }
};
