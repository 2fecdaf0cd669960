/*
 * Declares the client-to-main-server requests. Each class passes RequestMessage two ids: its own,
 * always even, and the id of the M2C reply that answers it, always the next odd number (0x2110 is
 * answered by 0x2111). Its Fields template gives the wire layout. Every Fields starts with
 * header.Fields(io) and chains the request's own members with &&, in wire order. The first io call
 * that returns false ends the chain and makes Fields return false. Reordering members in a Fields
 * changes the bytes exchanged with the server.
 */
#pragma once

#include "protocol/Message.h"

#include <cstdint>
#include <string>
#include <vector>

// Requests to the main server. Each begins with header H (MainHeader).

class C2M_Req_SetUserProperty final
    : public protocol::RequestMessage<0x2110, 0x2111, C2M_Req_SetUserProperty> {
public:
    // MainHeader precedes the request-specific fields in every class below, so its layout is a
    // prefix of all of them.
    MainHeader header;
    std::string property; // a JSON object with one member

    template <class Io>
    bool Fields(Io& io) {
        // Header, then property; if the header step fails, property is never reached.
        return header.Fields(io) && io.Str(property, 4096);
    }
};

// As in every request here, the second id (0x2139) is the first plus one and matches
// M2C_Resp_GetCryptoKey.
class C2M_Req_GetCryptoKey final
    : public protocol::RequestMessage<0x2138, 0x2139, C2M_Req_GetCryptoKey> {
public:
    MainHeader header;
    std::int64_t cryptoId = 0;

    template <class Io>
    bool Fields(Io& io) {
        return header.Fields(io) && io.I64(cryptoId);
    }
};

class C2M_Req_NewCryptoKey final
    : public protocol::RequestMessage<0x2140, 0x2141, C2M_Req_NewCryptoKey> {
public:
    MainHeader header;

    template <class Io>
    bool Fields(Io& io) {
        // Carries only the header; unlike GetCryptoKey, no key id is sent.
        return header.Fields(io);
    }
};

class C2M_Req_GetBook final : public protocol::RequestMessage<0x2142, 0x2143, C2M_Req_GetBook> {
public:
    MainHeader header;
    std::int64_t bookId = 0;
    // version is a std::int32_t handled by io.I32 here, while RemoveBook and ReviewCommit hold a
    // std::uint32_t handled by io.U32; each member's type and its io call must be changed
    // together.
    std::int32_t version = 0;

    template <class Io>
    bool Fields(Io& io) {
        return header.Fields(io) && io.I64(bookId) && io.I32(version);
    }
};

class C2M_Req_GetCloudConfig final
    : public protocol::RequestMessage<0x2144, 0x2145, C2M_Req_GetCloudConfig> {
public:
    MainHeader header;
    std::int64_t stamp = -1; // of the copy held, -1 when none
    std::string configName;

    template <class Io>
    bool Fields(Io& io) {
        // stamp goes before configName, so the default -1 is what is sent when no copy is held.
        return header.Fields(io) && io.I64(stamp) && io.Str(configName, 64);
    }
};

class C2M_Req_Author_NewBook final
    : public protocol::RequestMessage<0x2200, 0x2201, C2M_Req_Author_NewBook> {
public:
    MainHeader header;
    std::string name;
    std::string cover;
    std::string description;
    std::uint8_t type = 0;
    std::string label;
    std::string style;

    template <class Io>
    bool Fields(Io& io) {
        // The six body fields follow the header in the order the members are declared, with type
        // handled as a single U8 between description and label.
        return header.Fields(io) && io.Str(name, 64) && io.Str(cover, 128) &&
               io.Str(description, 2048) && io.U8(type) && io.Str(label, 64) && io.Str(style, 128);
    }
};

class C2M_Req_Author_RemoveBook final
    : public protocol::RequestMessage<0x2202, 0x2203, C2M_Req_Author_RemoveBook> {
public:
    MainHeader header;
    std::int64_t bookId = 0;
    std::uint32_t version = 0;

    template <class Io>
    bool Fields(Io& io) {
        return header.Fields(io) && io.I64(bookId) && io.U32(version);
    }
};

class C2M_Req_Author_SaveBook final
    : public protocol::RequestMessage<0x2204, 0x2205, C2M_Req_Author_SaveBook> {
public:
    MainHeader header;
    std::int64_t bookId = 0;
    std::int32_t version = 0;
    std::int64_t cryptoId = 0;     // 0 when the content is not enciphered
    std::int8_t encryptPolicy = 0; // 1 enciphered, else 0
    std::uint8_t compressed = 0;   // 1 or 0
    // content is the last field, handled by Bytes; cryptoId, encryptPolicy and compressed describe
    // it and travel before it.
    network::Buffer content;

    template <class Io>
    bool Fields(Io& io) {
        // encryptPolicy goes through the signed I8 and compressed through the unsigned U8,
        // matching their member types.
        return header.Fields(io) && io.I64(bookId) && io.I32(version) && io.I64(cryptoId) &&
               io.I8(encryptPolicy) && io.U8(compressed) && io.Bytes(content);
    }
};

class C2M_Req_Author_GetBook final
    : public protocol::RequestMessage<0x2206, 0x2207, C2M_Req_Author_GetBook> {
public:
    MainHeader header;
    std::int64_t bookId = 0;
    std::int32_t version = 0;

    template <class Io>
    bool Fields(Io& io) {
        return header.Fields(io) && io.I64(bookId) && io.I32(version);
    }
};

class C2M_Req_Author_ReviewCommit final
    : public protocol::RequestMessage<0x2208, 0x2209, C2M_Req_Author_ReviewCommit> {
public:
    MainHeader header;
    std::int64_t bookId = 0;
    std::uint32_t version = 0;
    std::uint32_t lastChapter = 0;
    std::vector<std::string> chapterNames;

    template <class Io>
    bool Fields(Io& io) {
        // lastChapter precedes the names list. List is given the vector and a per-element lambda,
        // which handles each name with each.Text; unlike io.Str, Text takes no second argument.
        return header.Fields(io) && io.I64(bookId) && io.U32(version) && io.U32(lastChapter) &&
               io.List(chapterNames, [](auto& each, std::string& name) { return each.Text(name); });
    }
};

class C2M_Req_Author_ReviewRemove final
    : public protocol::RequestMessage<0x2210, 0x2211, C2M_Req_Author_ReviewRemove> {
public:
    MainHeader header;
    std::int64_t bookId = 0;
    std::uint32_t reviewValue = 0;

    template <class Io>
    bool Fields(Io& io) {
        return header.Fields(io) && io.I64(bookId) && io.U32(reviewValue);
    }
};

class C2M_Req_Author_SetBookProperty final
    : public protocol::RequestMessage<0x2212, 0x2213, C2M_Req_Author_SetBookProperty> {
public:
    MainHeader header;
    std::string property; // a JSON object: the book id and one property

    template <class Io>
    bool Fields(Io& io) {
        // Same shape as SetUserProperty: header, then one JSON string.
        return header.Fields(io) && io.Str(property, 4096);
    }
};

class C2M_Req_Author_GetChapterPriceList final
    : public protocol::RequestMessage<0x2216, 0x2217, C2M_Req_Author_GetChapterPriceList> {
public:
    MainHeader header;
    std::int64_t bookId = 0;
    std::int32_t version = 0;

    template <class Io>
    bool Fields(Io& io) {
        return header.Fields(io) && io.I64(bookId) && io.I32(version);
    }
};

class C2M_Req_Author_SetChapterPrice final
    : public protocol::RequestMessage<0x2218, 0x2219, C2M_Req_Author_SetChapterPrice> {
public:
    MainHeader header;
    std::int64_t bookId = 0;
    std::int32_t version = 0;
    // chapter and price form the same pair as ChapterPrice, but here they are written inline after
    // bookId and version rather than through ChapterPrice::Fields.
    std::uint32_t chapter = 0;
    std::uint32_t price = 0;

    template <class Io>
    bool Fields(Io& io) {
        return header.Fields(io) && io.I64(bookId) && io.I32(version) && io.U32(chapter) &&
               io.U32(price);
    }
};

class C2M_Req_Author_GetAuthorMessages final
    : public protocol::RequestMessage<0x2220, 0x2221, C2M_Req_Author_GetAuthorMessages> {
public:
    MainHeader header;
    std::uint64_t firstValue = 0;  // the message count seen at the previous call
    std::uint64_t secondValue = 0; // the current message count

    template <class Io>
    bool Fields(Io& io) {
        return header.Fields(io) && io.U64(firstValue) && io.U64(secondValue);
    }
};

class C2M_Req_Author_DeleteAuthorMessages final
    : public protocol::RequestMessage<0x2222, 0x2223, C2M_Req_Author_DeleteAuthorMessages> {
public:
    MainHeader header;
    std::uint64_t messageId = 0;

    template <class Io>
    bool Fields(Io& io) {
        return header.Fields(io) && io.U64(messageId);
    }
};

class C2M_Req_Author_ReadAuthorMessages final
    : public protocol::RequestMessage<0x2224, 0x2225, C2M_Req_Author_ReadAuthorMessages> {
public:
    MainHeader header;
    std::uint64_t firstMessageId = 0;
    std::uint64_t lastMessageId = 0;

    template <class Io>
    bool Fields(Io& io) {
        return header.Fields(io) && io.U64(firstMessageId) && io.U64(lastMessageId);
    }
};

class C2M_Req_Author_ReadAuthorMessagesCount final
    : public protocol::RequestMessage<0x2226, 0x2227, C2M_Req_Author_ReadAuthorMessagesCount> {
public:
    MainHeader header;

    template <class Io>
    bool Fields(Io& io) {
        // Only the header is sent; the count comes back in
        // M2C_Resp_Author_ReadAuthorMessagesCount.
        return header.Fields(io);
    }
};

class C2M_Req_Author_NewPenName final
    : public protocol::RequestMessage<0x2228, 0x2229, C2M_Req_Author_NewPenName> {
public:
    MainHeader header;
    std::int64_t bookId = 0;
    std::string penName;

    template <class Io>
    bool Fields(Io& io) {
        // penName follows the bookId it applies to.
        return header.Fields(io) && io.I64(bookId) && io.Str(penName, 64);
    }
};

class C2M_Req_Author_GetMessages final
    : public protocol::RequestMessage<0x2234, 0x2235, C2M_Req_Author_GetMessages> {
public:
    MainHeader header;
    std::uint64_t newestId = 0; // the newest message id held, 0 when none
    std::uint64_t count = 0;

    template <class Io>
    bool Fields(Io& io) {
        return header.Fields(io) && io.U64(newestId) && io.U64(count);
    }
};

class C2M_Req_Author_GetBookList_v2 final
    : public protocol::RequestMessage<0x2238, 0x2239, C2M_Req_Author_GetBookList_v2> {
public:
    MainHeader header;
    std::uint16_t listKind = 0; // always 0

    template <class Io>
    bool Fields(Io& io) {
        // listKind takes two bytes on the wire through U16.
        return header.Fields(io) && io.U16(listKind);
    }
};
