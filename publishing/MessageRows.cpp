/*
 * Turns a batch of author messages into the rows of the message window. The messages are ordered
 * newest first, deleted ones are dropped, and each remaining message's JSON content is parsed for
 * a title; messages without a title are dropped too. ReadMessageText is also usable on its own to
 * get the content for the text box, which MessageBody lays out with "\r\n" breaks and a four-space
 * indent.
 */
#include "publishing/MessageRows.h"

#include <algorithm>
#include <rapidjson/document.h>

namespace publishing {

MessageText ReadMessageText(std::string_view content) {
    MessageText text;
    rapidjson::Document document;
    // The explicit length means the view need not end in a NUL byte.
    document.Parse(content.data(), content.size());
    // Unparsable content, or JSON that is not an object, leaves both title and content empty
    // (nullopt).
    if (document.HasParseError() || !document.IsObject()) {
        return text;
    }
    auto member = [&document](const char* name) -> std::optional<std::string> {
        const auto it = document.FindMember(name);
        if (it == document.MemberEnd() || !it->value.IsString()) {
            return std::nullopt;
        }
        // Copying with the stored length keeps any NUL bytes inside the string.
        return std::string(it->value.GetString(), it->value.GetStringLength());
    };
    text.title = member("title");
    text.content = member("content");
    return text;
}

std::vector<MessageRow> MessageRows(std::vector<AuthorMessage> messages) {
    // With ">" as the order, the newest come first, and stable_sort keeps messages with equal send
    // times in their input order.
    std::stable_sort(
        messages.begin(), messages.end(),
        [](const AuthorMessage& a, const AuthorMessage& b) { return a.sendTime > b.sendTime; });
    std::vector<MessageRow> rows;
    for (AuthorMessage& message : messages) {
        if (message.deletedFlag != 0) {
            continue;
        }
        std::optional<std::string> title = ReadMessageText(message.content).title;
        // A title that is present but empty counts the same as a missing one.
        if (!title || title->empty()) {
            continue;
        }
        // Moving is fine because `messages` is this function's own copy.
        rows.push_back({std::move(message), std::move(*title)});
    }
    return rows;
}

std::string ReadStateText(const AuthorMessage& message) {
    return message.readFlag == 0 ? "未读" : "已读";
}

std::string MessageBody(const std::string& title, const std::string& content) {
    return "标题：\r\n    " + title + "\r\n\r\n内容：\r\n    " + content;
}

} // namespace publishing
