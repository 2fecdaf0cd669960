/*
 * Declares the main-server replies. Replies with the same body share a small class template whose
 * Fields gives the layout; each final class supplies only its id and itself as Self. Every Fields
 * covers what follows the result code. BookInfo, ChapterPrice and AuthorMessage records are
 * handled by their own Fields. BookInfo also takes a BookInfoLayout that selects which of its
 * fields are on the wire.
 */
#pragma once

#include "protocol/AuthorMessage.h"
#include "protocol/BookInfo.h"
#include "protocol/ChapterPrice.h"
#include "protocol/Message.h"

#include <cstdint>
#include <string>
#include <vector>

// Replies of the main server. Each begins with its result code (`code`).

namespace protocol {

// A reply that carries nothing after its code.
template <std::uint16_t Id, typename Self>
class EmptyReply : public ReplyMessage<Id, Self> {
public:
    template <class Io>
    bool Fields(Io& /*io*/) {
        // Returns true without touching io, so a reply built on this template consists of its code
        // alone.
        return true;
    }
};
} // namespace protocol

// Each of these seven passes its own id, which is the id of its request plus one (0x2111 answers
// 0x2110).
class M2C_Resp_SetUserProperty final
    : public protocol::EmptyReply<0x2111, M2C_Resp_SetUserProperty> {};
class M2C_Resp_Author_RemoveBook final
    : public protocol::EmptyReply<0x2203, M2C_Resp_Author_RemoveBook> {};
class M2C_Resp_Author_SetBookProperty final
    : public protocol::EmptyReply<0x2213, M2C_Resp_Author_SetBookProperty> {};
class M2C_Resp_Author_SetChapterPrice final
    : public protocol::EmptyReply<0x2219, M2C_Resp_Author_SetChapterPrice> {};
class M2C_Resp_Author_DeleteAuthorMessages final
    : public protocol::EmptyReply<0x2223, M2C_Resp_Author_DeleteAuthorMessages> {};
class M2C_Resp_Author_ReadAuthorMessages final
    : public protocol::EmptyReply<0x2225, M2C_Resp_Author_ReadAuthorMessages> {};
class M2C_Resp_Author_NewPenName final
    : public protocol::EmptyReply<0x2229, M2C_Resp_Author_NewPenName> {};

namespace protocol {

// The two key replies.
template <std::uint16_t Id, typename Self>
class CryptoKeyReply : public ReplyMessage<Id, Self> {
public:
    std::int64_t cryptoId = 0;
    std::string key;

    template <class Io>
    bool Fields(Io& io) {
        // cryptoId first, then key through Text, which takes no second argument, unlike the Str
        // fields.
        return io.I64(cryptoId) && io.Text(key);
    }
};
} // namespace protocol

// Get and New return the same body; only the id, 0x2139 or 0x2141, differs.
class M2C_Resp_GetCryptoKey final : public protocol::CryptoKeyReply<0x2139, M2C_Resp_GetCryptoKey> {
};
class M2C_Resp_NewCryptoKey final : public protocol::CryptoKeyReply<0x2141, M2C_Resp_NewCryptoKey> {
};

namespace protocol {

// The two book content replies.
template <std::uint16_t Id, typename Self>
class BookContentReply : public ReplyMessage<Id, Self> {
public:
    std::int64_t bookId = 0;
    std::int64_t cryptoId = 0;
    std::uint8_t compressed = 0;
    network::Buffer content;

    template <class Io>
    bool Fields(Io& io) {
        // Same order as the SaveBook request's body minus version and encryptPolicy: bookId,
        // cryptoId, compressed, then content.
        return io.I64(bookId) && io.I64(cryptoId) && io.U8(compressed) && io.Bytes(content);
    }
};
} // namespace protocol

// The reader and author book fetches answer with identical layouts.
class M2C_Resp_GetBook final : public protocol::BookContentReply<0x2143, M2C_Resp_GetBook> {};
class M2C_Resp_Author_GetBook final
    : public protocol::BookContentReply<0x2207, M2C_Resp_Author_GetBook> {};

class M2C_Resp_GetCloudConfig final
    : public protocol::ReplyMessage<0x2145, M2C_Resp_GetCloudConfig> {
public:
    std::int64_t stamp = 0;
    std::string configName;
    std::string content;

    template <class Io>
    bool Fields(Io& io) {
        // configName gets the same Str argument, 64, as in C2M_Req_GetCloudConfig; content goes
        // through LongText.
        return io.I64(stamp) && io.Str(configName, 64) && io.LongText(content);
    }
};

class M2C_Resp_Author_NewBook final
    : public protocol::ReplyMessage<0x2201, M2C_Resp_Author_NewBook> {
public:
    BookInfo book; // fields 1 to 25 and 27

    template <class Io>
    bool Fields(Io& io) {
        // kNewBook tells BookInfo::Fields which fields to handle; changing the layout here changes
        // this reply's wire format.
        return book.Fields(io, BookInfoLayout::kNewBook);
    }
};

class M2C_Resp_Author_SaveBook final
    : public protocol::ReplyMessage<0x2205, M2C_Resp_Author_SaveBook> {
public:
    std::int64_t bookId = 0;
    std::int32_t newVersion = 0;

    template <class Io>
    bool Fields(Io& io) {
        // newVersion is I32, the same type as the version sent in the SaveBook request.
        return io.I64(bookId) && io.I32(newVersion);
    }
};

namespace protocol {

// The two review replies.
template <std::uint16_t Id, typename Self>
class ReviewReply : public ReplyMessage<Id, Self> {
public:
    std::int64_t bookId = 0;

    template <class Io>
    bool Fields(Io& io) {
        // Both review replies return only the book id after the code.
        return io.I64(bookId);
    }
};
} // namespace protocol

class M2C_Resp_Author_ReviewCommit final
    : public protocol::ReviewReply<0x2209, M2C_Resp_Author_ReviewCommit> {};
class M2C_Resp_Author_ReviewRemove final
    : public protocol::ReviewReply<0x2211, M2C_Resp_Author_ReviewRemove> {};

namespace protocol {

// The two book list replies.
template <std::uint16_t Id, typename Self, BookInfoLayout Layout>
class BookListReply : public ReplyMessage<Id, Self> {
public:
    std::vector<BookInfo> books;

    template <class Io>
    bool Fields(Io& io) {
        // Layout is a template parameter, so each list reply fixes one BookInfoLayout at compile
        // time and handles every record in its list with it.
        return io.List(books, [](auto& each, BookInfo& book) { return book.Fields(each, Layout); });
    }
};
} // namespace protocol

// Fields 1 to 27 of each record. No request of this program asks for it; it
// is registered so that such a reply is still understood.
class M2C_Resp_Author_GetBookList final
    : public protocol::BookListReply<0x2215, M2C_Resp_Author_GetBookList,
                                     BookInfoLayout::kOldList> {};
// The v2 reply uses kList; the older reply above uses kOldList.
class M2C_Resp_Author_GetBookList_v2 final
    : public protocol::BookListReply<0x2239, M2C_Resp_Author_GetBookList_v2,
                                     BookInfoLayout::kList> {};

class M2C_Resp_Author_GetChapterPriceList final
    : public protocol::ReplyMessage<0x2217, M2C_Resp_Author_GetChapterPriceList> {
public:
    std::int64_t bookId = 0;
    std::vector<ChapterPrice> prices;

    template <class Io>
    bool Fields(Io& io) {
        // bookId comes before the list; each element goes through ChapterPrice::Fields, chapter
        // then price.
        return io.I64(bookId) &&
               io.List(prices, [](auto& each, ChapterPrice& price) { return price.Fields(each); });
    }
};

namespace protocol {

// The two message list replies.
template <std::uint16_t Id, typename Self>
class MessageListReply : public ReplyMessage<Id, Self> {
public:
    std::vector<AuthorMessage> messages;

    template <class Io>
    bool Fields(Io& io) {
        // Each element goes through AuthorMessage::Fields.
        return io.List(messages,
                       [](auto& each, AuthorMessage& message) { return message.Fields(each); });
    }
};
} // namespace protocol

class M2C_Resp_Author_GetAuthorMessages final
    : public protocol::MessageListReply<0x2221, M2C_Resp_Author_GetAuthorMessages> {};
class M2C_Resp_Author_GetMessages final
    : public protocol::MessageListReply<0x2235, M2C_Resp_Author_GetMessages> {};

class M2C_Resp_Author_ReadAuthorMessagesCount final
    : public protocol::ReplyMessage<0x2227, M2C_Resp_Author_ReadAuthorMessagesCount> {
public:
    // count is a U16, so the largest count it can carry is 65535.
    std::uint16_t count = 0;

    template <class Io>
    bool Fields(Io& io) {
        return io.U16(count);
    }
};
