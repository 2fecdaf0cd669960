/*
 * Exercises the helpers behind the message window. MessageRows drops deleted messages and those
 * without a usable title, then sorts the rest newest first. ReadMessageText pulls the title and
 * content out of a message's JSON, but only when each is a string. MessageBody and ReadStateText
 * build the text shown in the box and the status word.
 */
#include "publishing/MessageRows.h"

#include <gtest/gtest.h>

using publishing::MessageRows;
using publishing::ReadMessageText;

namespace {

// Builds a held message with raw content, so cases can pass broken or non-object JSON. readFlag
// keeps its default.
AuthorMessage Message(std::int64_t id, std::int64_t sendTime, const std::string& content,
                      std::uint32_t deleted = 0) {
    AuthorMessage message;
    message.id = id;
    message.sendTime = sendTime;
    message.content = content;
    message.deletedFlag = deleted;
    return message;
}

// JSON content with the given title and the fixed body "text".
std::string Titled(const std::string& title) {
    return R"({"title":")" + title + R"(","content":"text"})";
}

} // namespace

TEST(MessageRows, NewestFirstWithoutDeletedOrUntitledMessages) {
    const std::vector<AuthorMessage> held = {
        Message(1, 100, Titled("a")),
        Message(2, 300, Titled("b")),
        Message(3, 200, Titled("c")),
        Message(4, 400, Titled("deleted"), 1),
        Message(5, 250, R"({"content":"no title"})"),
        Message(6, 260, R"({"title":"","content":"empty title"})"),
        Message(7, 270, R"({"title":7,"content":"a number is no title"})"),
        Message(8, 280, "not json"),
        // Same send time: the held order stays.
        Message(10, 200, Titled("d")),
    };
    // Messages 4 to 8 are dropped: 4 is deleted, 5 has no title, 6 an empty one, 7 a numeric one,
    // and 8 is not JSON. The rest sort by send time descending. Messages 3 and 10 share time 200
    // and keep their held order, 3 before 10.
    const auto rows = MessageRows(held);
    std::vector<std::pair<std::int64_t, std::string>> shown;
    for (const auto& row : rows) {
        shown.emplace_back(row.message.id, row.title);
    }
    const std::vector<std::pair<std::int64_t, std::string>> expected = {
        {2, "b"}, {3, "c"}, {10, "d"}, {1, "a"}};
    EXPECT_EQ(shown, expected);
}

TEST(MessageRows, OnlyStringMembersAreRead) {
    const struct {
        const char* content;
        const char* title; // nullptr: none
        const char* text;
    } cases[] = {
        {R"({"title":"t","content":"c"})", "t", "c"},
        {R"({"title":"t","content":5})", "t", nullptr},
        {R"({"title":null,"content":"c"})", nullptr, "c"},
        {R"(["title","content"])", nullptr, nullptr},
        {R"("title")", nullptr, nullptr},
        {"", nullptr, nullptr},
        {R"({"title":"t","content":"c")", nullptr, nullptr},
    };
    // A member of the wrong type or a null member yields no value. An array, a bare string, empty
    // input or an object missing its closing brace yields neither title nor content.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        const auto read = ReadMessageText(c.content);
        EXPECT_EQ(read.title.has_value(), c.title != nullptr);
        EXPECT_EQ(read.content.has_value(), c.text != nullptr);
        if (c.title != nullptr && read.title) {
            EXPECT_EQ(*read.title, c.title);
        }
        if (c.text != nullptr && read.content) {
            EXPECT_EQ(*read.content, c.text);
        }
    }
}

TEST(MessageRows, BodyAndReadState) {
    // The body puts each part under its heading with CRLF line breaks and a four-space indent.
    EXPECT_EQ(publishing::MessageBody("标题一", "正文"),
              "标题：\r\n    标题一\r\n\r\n内容：\r\n    正文");
    AuthorMessage message;
    // A default-constructed message reads as unread, and readFlag 2 reads as read.
    EXPECT_EQ(publishing::ReadStateText(message), "未读");
    message.readFlag = 2;
    EXPECT_EQ(publishing::ReadStateText(message), "已读");
}
