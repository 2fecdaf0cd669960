#pragma once

#include "protocol/AuthorMessage.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace publishing {

// The "title" and "content" members of a message's content, each only when
// the content is a JSON object and the member is a string.
struct MessageText {
    std::optional<std::string> title;
    std::optional<std::string> content;
};

MessageText ReadMessageText(std::string_view content);

// One row of the message window and the message it opens.
struct MessageRow {
    AuthorMessage message;
    std::string title;
};

// The rows of the message window: the messages newest first (equal send
// times keep their order), without deleted ones and ones without a title.
std::vector<MessageRow> MessageRows(std::vector<AuthorMessage> messages);

// "未读" or "已读".
std::string ReadStateText(const AuthorMessage& message);

// What the text box shows for a clicked message.
std::string MessageBody(const std::string& title, const std::string& content);

} // namespace publishing
