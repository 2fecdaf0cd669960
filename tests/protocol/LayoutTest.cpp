// Exact wire bytes of selected messages, written out by hand, and the
// signature texts that go with them.

#include "protocol/C2L_Req.h"
#include "protocol/C2M_Req.h"
#include "protocol/Catalogue.h"
#include "protocol/L2C_Resp.h"
#include "protocol/M2C_Resp.h"
#include "protocol/Signature.h"
#include "support/core/Md5.h"
#include "support/network/ErrorCodes.h"
#include "support/network/Frame.h"
#include "tests/protocol/WireBytes.h"

#include <gtest/gtest.h>

using testkit::WireBytes;

namespace {

// LoginSignature joins these two texts around the signature text with '-', the first before and
// the second after, as the Md5Hex check in the first test shows.
const protocol::SignatureSettings kSettings{"AbCdEf", "wxyz"};
const std::string kDevice = "0123456789abcdef0123456789abcdef";
// The length constructor keeps the embedded zero byte, where a C-string constructor would stop.
const std::string kCipher = std::string("\x01\x00\xfe-", 4); // stands in for RSA output

std::vector<std::uint8_t> Encode(network::Packet& packet) {
    std::vector<std::uint8_t> frame;
    // A function that returns a value cannot use ASSERT_, so a failed encode is only recorded and
    // the frame is returned anyway.
    EXPECT_EQ(network::EncodeFrame(packet, frame), network::kOk);
    return frame;
}

template <typename T>
std::unique_ptr<T> Decode(const std::vector<std::uint8_t>& frame, int expected = network::kOk) {
    std::unique_ptr<network::Packet> packet;
    EXPECT_EQ(network::DecodeFrame(frame.data(), frame.size(), packet), expected);
    // typed and packet briefly own the same object. Releasing packet only on success leaves one
    // owner, and on a failed cast packet deletes the object.
    std::unique_ptr<T> typed(dynamic_cast<T*>(packet.get()));
    if (typed) {
        static_cast<void>(packet.release());
    }
    return typed;
}

C2L_Req_LoginPC PasswordLogin() {
    C2L_Req_LoginPC login;
    // 100118 does not fit in 16 bits; the mask keeps 100118 - 65536 = 34582, the value the tests
    // expect.
    login.versionNumber = static_cast<std::uint16_t>(100118 & 0xffff);
    login.osType = 3;
    login.deviceCode = kDevice;
    login.imei = "imei-7";
    login.accountType = 0;
    login.account = "author@example.com";
    login.tokenLogin = 0;
    login.password = kCipher;
    login.token = "";
    return login;
}

} // namespace

class WireLayout : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(protocol::CatalogueRegistered()); }
};

TEST_F(WireLayout, PasswordLoginGoldenBytes) {
    C2L_Req_LoginPC login = PasswordLogin();
    ASSERT_EQ(login.versionNumber, 34582);
    // The signature text holds the account type as one raw zero byte.
    const std::string text = "34582-3-" + kDevice + "-imei-7-" + std::string(1, '\0') +
                             "-author@example.com-0-" + kCipher + "-";
    // Fields are joined by '-' in wire order. accountType enters as a raw byte while tokenLogin
    // enters as the digit 0, and the empty token leaves a trailing '-'.
    EXPECT_EQ(protocol::LoginSignatureText(login), text);
    login.signature = protocol::LoginSignature(login, kSettings);
    // The signature is the MD5 hex of the two settings texts placed around the signature text.
    EXPECT_EQ(login.signature, core::Md5Hex("AbCdEf-" + text + "-wxyz"));

    const std::vector<std::uint8_t> frame = Encode(login);
    // The expected bytes follow wire order, with the signature as the last field after the token.
    const std::vector<std::uint8_t> expected = WireBytes()
                                                   .U16(34582)
                                                   .U16(3)
                                                   .Str(kDevice)
                                                   .Str("imei-7")
                                                   .U8(0)
                                                   .Str("author@example.com")
                                                   .U8(0)
                                                   .Str(kCipher)
                                                   .Str("")
                                                   .Str(login.signature)
                                                   .Frame(0x1015);
    EXPECT_EQ(frame, expected);
    // The header by hand: 4 + 34 + 8 + 1 + 20 + 1 + 6 + 2 + 34 = 110 field bytes, and the id.
    const std::vector<std::uint8_t> header = {0, 0, 0, 112, 0x10, 0x15};
    // Only the first 6 bytes of the frame are compared with the hand-written header.
    EXPECT_TRUE(std::equal(header.begin(), header.end(), frame.begin()));
}

TEST_F(WireLayout, TokenLoginSignsWithFlagOneAndNoPassword) {
    C2L_Req_LoginPC login = PasswordLogin();
    login.tokenLogin = 1;
    login.password.clear();
    login.token = "saved-token";
    // With a token login the flag reads 1, the cleared password leaves two '-' in a row, and the
    // token ends the text with no trailing '-'.
    EXPECT_EQ(protocol::LoginSignatureText(login), "34582-3-" + kDevice + "-imei-7-" +
                                                       std::string(1, '\0') +
                                                       "-author@example.com-1--saved-token");
    // Different fixed texts give a different signature: both ends must agree.
    EXPECT_NE(protocol::LoginSignature(login, kSettings),
              protocol::LoginSignature(login, {"Other1", "abcd"}));
}

TEST_F(WireLayout, RegistrationCutsTheNicknameAndSignsWhatIsSent) {
    C2L_Req_RegisterPC reg;
    reg.versionNumber = 34582;
    reg.deviceCode = kDevice;
    reg.imei = "i";
    reg.accountType = 2;
    reg.account = "+8613800000000";
    reg.password = kCipher;
    // The 70 bytes exceed the bound of 64, and the expected text and bytes both carry 64, so the
    // cut happens before signing.
    reg.nickname = std::string(70, 'n');
    reg.cover = "c";
    reg.gender = 1;
    reg.state = "s";
    reg.birthYear = 1980;
    reg.birthMonth = 1;
    reg.birthDay = 1;
    reg.verifyCode = 123456;
    const std::string nick64(64, 'n');
    // osType is never set here, yet both the text and the bytes carry 3, so that value comes from
    // the message itself. accountType, gender, birthMonth and birthDay enter as raw bytes;
    // birthYear and verifyCode enter as decimal digits.
    EXPECT_EQ(protocol::RegisterSignatureText(reg), "34582-3-" + kDevice +
                                                        "-i-\x02-+8613800000000-" + kCipher + "-" +
                                                        nick64 + "-c-\x01-s-1980-\x01-\x01-123456");
    reg.signature = protocol::RegisterSignature(reg, kSettings);

    const std::vector<std::uint8_t> expected = WireBytes()
                                                   .U16(34582)
                                                   .U16(3)
                                                   .Str(kDevice)
                                                   .Str("i")
                                                   .U8(2)
                                                   .Str("+8613800000000")
                                                   .Str(kCipher)
                                                   .Str(nick64)
                                                   .Str("c")
                                                   .U8(1)
                                                   .Str("s")
                                                   .U16(1980)
                                                   .U8(1)
                                                   .U8(1)
                                                   .U32(123456)
                                                   .Str(reg.signature)
                                                   .Frame(0x1017);
    EXPECT_EQ(Encode(reg), expected);
}

TEST_F(WireLayout, MainHeaderAndSaveBook) {
    C2M_Req_Author_SaveBook save;
    // The main header is account, signature and token. Its signature is the MD5 hex of account,
    // token, device and IMEI joined by '-', with no fixed texts around it.
    save.header = {"acc", protocol::MainRequestSignature("acc", "tok", kDevice, "imei"), "tok"};
    EXPECT_EQ(save.header.signature, core::Md5Hex("acc-tok-" + kDevice + "-imei"));
    save.bookId = -2;
    save.version = 7;
    save.cryptoId = 0x0102030405060708;
    save.encryptPolicy = 1;
    save.compressed = 1;
    // Set with an explicit length keeps the content's leading zero byte.
    save.content.Set("\x00\x01\x02", 3);
    // The content is written with Long, the wider length form, after the header and the five plain
    // fields.
    const std::vector<std::uint8_t> expected = WireBytes()
                                                   .Str("acc")
                                                   .Str(save.header.signature)
                                                   .Str("tok")
                                                   .I64(-2)
                                                   .I32(7)
                                                   .I64(0x0102030405060708)
                                                   .U8(1)
                                                   .U8(1)
                                                   .Long(std::string("\x00\x01\x02", 3))
                                                   .Frame(0x2204);
    EXPECT_EQ(Encode(save), expected);
}

TEST_F(WireLayout, ReviewCommitListsChapterNamesAsTexts) {
    C2M_Req_Author_ReviewCommit commit;
    commit.bookId = 9;
    commit.version = 3;
    commit.lastChapter = 2;
    // An empty name still counts as a list item: the count is 2 and the second text is empty.
    commit.chapterNames = {"第一章", ""};
    // A default header writes three empty texts; version and lastChapter go as U32 and the name
    // count as U16.
    const std::vector<std::uint8_t> expected =
        WireBytes().Str("").Str("").Str("").I64(9).U32(3).U32(2).U16(2).Str("第一章").Str("").Frame(
            0x2208);
    EXPECT_EQ(Encode(commit), expected);
}

namespace {

// Fields 1 to 25 of a book record, as the server writes them.
WireBytes& First25(WireBytes& w) {
    // Each integer position holds a distinct value, so ExpectFirst25 can catch a swapped or
    // skipped field. Callers write the reply code, and any list count, before these fields and
    // field 26 onward after them.
    return w.Str("owner")
        .Str("作者")
        .Str("text")
        .I64(42)
        .Str("书名")
        .U8(1)
        .U8(7)
        .Str("cover")
        .Str("desc")
        .Str("label")
        .Str("style")
        .U32(11)
        .U32(13)
        .U8(1)
        .U32(15)
        .U32(16)
        .U32(17)
        .U32(18)
        .U32(19)
        .U8(2)
        .U32(21)
        .U32(22)
        .I64(1700000000)
        .I64(24)
        .U8(1);
}

// Checks a subset of the 25 fields against the values First25 writes.
void ExpectFirst25(const BookInfo& book) {
    EXPECT_EQ(book.authorAccount, "owner");
    EXPECT_EQ(book.authorName, "作者");
    EXPECT_EQ(book.bookId, 42);
    EXPECT_EQ(book.name, "书名");
    EXPECT_EQ(book.type, 1);
    EXPECT_EQ(book.extraFlag, 7);
    EXPECT_EQ(book.description, "desc");
    EXPECT_EQ(book.style, "style");
    EXPECT_EQ(book.version, 13u);
    EXPECT_EQ(book.counters[3], 18u);
    EXPECT_EQ(book.lastPublishedChapter, 19u);
    EXPECT_EQ(book.reviewState, 2);
    EXPECT_EQ(book.reviewValue, 22u);
    EXPECT_EQ(book.updateTime, 1700000000);
    EXPECT_EQ(book.cryptoId, 24);
    EXPECT_EQ(book.encryptPolicy, 1);
}

} // namespace

TEST_F(WireLayout, BookRecordsOfTheThreeReplies) {
    {
        WireBytes w;
        // The NewBook record has no field 26 and ends after field 27, so extraFlag2 keeps its
        // default of 0.
        First25(w.U16(20003)).Str("music"); // no field 26, nothing after 27
        const auto reply = Decode<M2C_Resp_Author_NewBook>(w.Frame(0x2201));
        ASSERT_NE(reply, nullptr);
        ExpectFirst25(reply->book);
        EXPECT_EQ(reply->book.extraFlag2, 0);
        EXPECT_EQ(reply->book.music, "music");
    }
    {
        WireBytes w;
        // The code is followed by a list count of 2, and each record here carries field 26 and the
        // music text.
        w.U16(20146).U16(2);
        for (int i = 0; i < 2; ++i) {
            First25(w).U8(26).Str("music");
        }
        const auto reply = Decode<M2C_Resp_Author_GetBookList>(w.Frame(0x2215));
        ASSERT_NE(reply, nullptr);
        ASSERT_EQ(reply->books.size(), 2u);
        // Checking the second record shows that the first was read exactly to its end.
        ExpectFirst25(reply->books[1]);
        EXPECT_EQ(reply->books[1].extraFlag2, 26);
        EXPECT_EQ(reply->books[1].music, "music");
    }
    {
        WireBytes w;
        // The v2 record adds three fields after music: a U16 read into signState, a text read into
        // extraText and a U8 read into onlineState.
        First25(w.U16(20146).U16(1)).U8(26).Str("music").U16(28).Str("extra").U8(2);
        const auto reply = Decode<M2C_Resp_Author_GetBookList_v2>(w.Frame(0x2239));
        ASSERT_NE(reply, nullptr);
        ASSERT_EQ(reply->books.size(), 1u);
        ExpectFirst25(reply->books[0]);
        EXPECT_EQ(reply->books[0].signState, 28);
        EXPECT_EQ(reply->books[0].extraText, "extra");
        EXPECT_EQ(reply->books[0].onlineState, 2);
    }
}

TEST_F(WireLayout, MessagesPricesConfigAndKeys) {
    {
        WireBytes w;
        // The code, a count of 1, then one message's six fields in order; the JSON travels as an
        // ordinary text.
        w.U16(20141)
            .U16(1)
            .I64(5)
            .Str(R"({"title":"t","content":"c"})")
            .U32(0)
            .U32(3)
            .I64(99)
            .U32(1);
        const auto reply = Decode<M2C_Resp_Author_GetMessages>(w.Frame(0x2235));
        ASSERT_NE(reply, nullptr);
        ASSERT_EQ(reply->messages.size(), 1u);
        // AuthorMessage is compared as a whole with ==.
        EXPECT_EQ(reply->messages[0],
                  (AuthorMessage{5, R"({"title":"t","content":"c"})", 0, 3, 99, 1}));
    }
    {
        WireBytes w;
        // The code, bookId 8, a count of 2, then two pairs of U32.
        w.U16(20021).I64(8).U16(2).U32(1).U32(0).U32(2).U32(5);
        const auto reply = Decode<M2C_Resp_Author_GetChapterPriceList>(w.Frame(0x2217));
        ASSERT_NE(reply, nullptr);
        EXPECT_EQ(reply->bookId, 8);
        EXPECT_EQ(reply->prices, (std::vector<ChapterPrice>{{1, 0}, {2, 5}}));
    }
    {
        WireBytes w;
        // The config content is written with Long, unlike the name text before it.
        w.U16(20060).I64(-1).Str("save_book_cfg").Long(R"({"compress":true})");
        const auto reply = Decode<M2C_Resp_GetCloudConfig>(w.Frame(0x2145));
        ASSERT_NE(reply, nullptr);
        EXPECT_EQ(reply->stamp, -1);
        EXPECT_EQ(reply->content, R"({"compress":true})");
    }
    {
        WireBytes w;
        // The key is a plain text after the 64-bit id.
        w.U16(20049).I64(77).Str("key-text");
        const auto reply = Decode<M2C_Resp_NewCryptoKey>(w.Frame(0x2141));
        ASSERT_NE(reply, nullptr);
        EXPECT_EQ(reply->cryptoId, 77);
        EXPECT_EQ(reply->key, "key-text");
    }
}

TEST_F(WireLayout, VerifyCodeCarriesWaitSecondsOnlyForTwoCodes) {
    struct Case {
        std::uint16_t code;
        bool withWait;
        int result;
        std::int32_t wait;
    };
    // The wait belongs only to 10108 and 10110. A missing wait fails with kBadFields and an extra
    // one with kTrailingBytes.
    const Case cases[] = {
        {10108, true, network::kOk, 60},
        {10110, true, network::kOk, 45},
        {10109, false, network::kOk, 0},
        {10108, false, network::kBadFields, 0},    // the wait is missing
        {10109, true, network::kTrailingBytes, 0}, // a wait that does not belong
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        WireBytes w;
        w.U16(c.code);
        if (c.withWait) {
            w.I32(c.code == 10110 ? 45 : 60);
        }
        // Decode checks the result code, and the reply is inspected only when decoding succeeds.
        const auto reply = Decode<L2C_Resp_VerifyCode>(w.Frame(0x1007), c.result);
        if (c.result == network::kOk) {
            ASSERT_NE(reply, nullptr);
            EXPECT_EQ(reply->waitSeconds, c.wait);
        }
    }
}

TEST_F(WireLayout, ReplyTextLongerThanItsBoundIsCutAndTheNextFieldStaysInPlace) {
    // A peer with a larger bound sends a 60-byte account (bound 48).
    const std::string account(60, 'a');
    WireBytes w;
    // All 60 bytes are consumed, so the token after them is still read correctly; only the stored
    // account is cut to 48.
    w.U16(10100).Str(account).Str("token-after");
    const auto reply = Decode<L2C_Resp_Register>(w.Frame(0x1003));
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->account, std::string(48, 'a'));
    EXPECT_EQ(reply->token, "token-after");
}

TEST_F(WireLayout, WhatCannotBeWrittenFailsToPack) {
    // The same frame vector is reused by every encode below.
    std::vector<std::uint8_t> frame;
    {
        C2M_Req_Author_ReviewCommit commit;
        // 65536 bytes is one more than a 16-bit length holds, and the limit applies even to a list
        // item.
        commit.chapterNames = {std::string(65536, 'x')}; // a text's length is 16 bits
        EXPECT_EQ(network::EncodeFrame(commit, frame), network::kPackFailed);
    }
    {
        M2C_Resp_Author_GetChapterPriceList prices;
        prices.prices.resize(65535);
        // 65535 items, the largest 16-bit count, still pack.
        EXPECT_EQ(network::EncodeFrame(prices, frame), network::kOk);
        prices.prices.resize(65536); // a list's count is 16 bits
        EXPECT_EQ(network::EncodeFrame(prices, frame), network::kPackFailed);
    }
    {
        C2M_Req_Author_SaveBook save;
        // Content of kMaxFrameLength bytes leaves no room for the id and the other fields within
        // the frame limit.
        save.content.Resize(network::kMaxFrameLength); // more than a frame may carry
        EXPECT_EQ(network::EncodeFrame(save, frame), network::kPackFailed);
    }
}
