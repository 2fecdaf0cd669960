#pragma once

#include <array>
#include <cstdint>
#include <string>

// Which fields of a book record a reply carries.
enum class BookInfoLayout {
    kList,    // fields 1 to 30 (M2C_Resp_Author_GetBookList_v2)
    kOldList, // fields 1 to 27 (M2C_Resp_Author_GetBookList)
    kNewBook, // fields 1 to 25, then 27 (M2C_Resp_Author_NewBook)
};

// The server's record of one of the author's books, fields in list order.
// Fields described as "kept" carry the server's meaning, which the program
// only stores.
struct BookInfo {
    std::string authorAccount;               // 1: the owner's account; part of the book key text
    std::string authorName;                  // 2: kept
    std::string authorText;                  // 3: kept
    std::int64_t bookId = 0;                 // 4
    std::string name;                        // 5: title
    std::uint8_t type = 0;                   // 6: 1 divided into chapters, 0 without chapters
    std::uint8_t extraFlag = 0;              // 7: kept
    std::string cover;                       // 8: cover address
    std::string description;                 // 9
    std::string label;                       // 10: genre label
    std::string style;                       // 11: background style
    std::uint32_t extraNumber = 0;           // 12: kept
    std::uint32_t version = 0;               // 13: version of the cloud copy
    std::uint8_t published = 0;              // 14: 1 when chapters are online
    std::array<std::uint32_t, 4> counters{}; // 15-18: kept
    std::uint32_t lastPublishedChapter = 0;  // 19
    std::uint8_t reviewState = 0; // 20: 0 none, 1 waiting, 2 passed, 3 not passed, 4 withdrawn
    std::uint32_t lastSubmittedChapter = 0; // 21
    std::uint32_t reviewValue = 0;          // 22: sent when a submission is withdrawn
    std::int64_t updateTime = 0;            // 23
    std::int64_t cryptoId = 0;              // 24: id of the content key, 0 when none
    std::uint8_t encryptPolicy = 0;         // 25: 1 content enciphered with the book key
    std::uint8_t extraFlag2 = 0;            // 26: kept
    std::string music;                      // 27: background music
    std::uint16_t signState = 0;            // 28: contract state
    std::string extraText;                  // 29: kept
    std::uint8_t onlineState = 0;           // 30: 0 not yet, 1 online, 2 taken offline

    bool operator==(const BookInfo&) const = default;

    template <class Io>
    bool Fields(Io& io, BookInfoLayout layout) {
        const bool first25 =
            io.Str(authorAccount, 48) && io.Str(authorName, 64) && io.Str(authorText, 128) &&
            io.I64(bookId) && io.Str(name, 64) && io.U8(type) && io.U8(extraFlag) &&
            io.Str(cover, 128) && io.Str(description, 2048) && io.Str(label, 64) &&
            io.Str(style, 128) && io.U32(extraNumber) && io.U32(version) && io.U8(published) &&
            io.U32(counters[0]) && io.U32(counters[1]) && io.U32(counters[2]) &&
            io.U32(counters[3]) && io.U32(lastPublishedChapter) && io.U8(reviewState) &&
            io.U32(lastSubmittedChapter) && io.U32(reviewValue) && io.I64(updateTime) &&
            io.I64(cryptoId) && io.U8(encryptPolicy);
        if (!first25) {
            return false;
        }
        if (layout != BookInfoLayout::kNewBook && !io.U8(extraFlag2)) {
            return false;
        }
        if (!io.Str(music, 64)) {
            return false;
        }
        if (layout != BookInfoLayout::kList) {
            return true;
        }
        return io.U16(signState) && io.Str(extraText, 64) && io.U8(onlineState);
    }
};

namespace protocol {
// The record under the protocol's namespace, as the book service's callers
// spell it.
using BookInfo = ::BookInfo;
} // namespace protocol
