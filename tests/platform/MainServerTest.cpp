// The main server of a started yarnly-local, through the editor's own
// message classes and reply handlers: books with versions and byte-exact
// contents, review and publishing as the book list shows them, author
// messages, keys and cloud configurations, and every kind of bad input.

#include "book/BookXml.h"
#include "book/LocalCipher.h"
#include "protocol/L2C_Resp.h"
#include "protocol/M2C_Resp.h"
#include "support/core/Compresser.h"
#include "support/core/Md5.h"
#include "support/network/ErrorCodes.h"
#include "support/network/Frame.h"
#include "tests/common/BookGenerator.h"
#include "tests/platform/WireClient.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <rapidjson/document.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

using platform_test::WireClient;
using testkit::PlatformFixture;

namespace {

// The account m_author registers in SetUp; kOtherAuthor is the second account several tests
// register for a different author.
constexpr const char* kAuthor = "+8613800001111";
constexpr const char* kOtherAuthor = "+8613800002222";
constexpr const char* kMainPassword = "p@ss-word";
// A 32-character device code used by every second-device client in these tests.
constexpr const char* kOtherDevice = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";

// Parses without checking for errors; on bad input the document is not an object, which callers
// that test IsObject rely on.
rapidjson::Document Json(const std::string& text) {
    rapidjson::Document document;
    document.Parse(text.data(), text.size());
    return document;
}

// The Blowfish key of a book's content: MD5 of id-cryptoId-key-owner.
std::string BookKey(const BookInfo& book, std::int64_t cryptoId, const std::string& keyText) {
    // e.g. bookId 5, cryptoId 9, key text "k" and author "+8613800001111" hash
    // "5-9-k-+8613800001111"; the same inputs always give the same key, so encoding and decoding
    // agree.
    return core::Md5Hex(std::to_string(book.bookId) + "-" + std::to_string(cryptoId) + "-" +
                        keyText + "-" + book.authorAccount);
}

// A book's XML as the editor sends it with compression and encryption on:
// zlib, zero-padded to whole 8-byte blocks, Blowfish ECB under the book key.
struct EncodedContent {
    // The padded ciphertext, a whole number of 8-byte blocks.
    std::string bytes;
    std::size_t streamSize = 0; // of the zlib stream before the padding
};

// Compresses, pads with zero bytes and encrypts in place, keeping the unpadded stream length so
// DecodeContent can cut the padding off again.
EncodedContent EncodeContent(const std::string& xml, const std::string& key) {
    core::Buffer compressed;
    EXPECT_TRUE(core::Compresser::ZlibCompress(core::Buffer(xml.data(), xml.size()), compressed));
    EncodedContent encoded{std::string(compressed.View()), compressed.Length()};
    // Rounds up to a multiple of 8: 13 bytes become (13 + 7) / 8 * 8 = 16, while 16 stays 16 and 0
    // stays 0.
    encoded.bytes.resize((encoded.bytes.size() + 7) / 8 * 8, '\0');
    auto* data = reinterpret_cast<unsigned char*>(encoded.bytes.data());
    // The trailing true selects encryption, false in DecodeContent; input and output are the same
    // buffer.
    EXPECT_TRUE(book::BlowfishEcb(key, data, data, encoded.bytes.size(), true));
    return encoded;
}

// Reverses EncodeContent: decrypts in place, truncates to streamSize so the zero padding is
// dropped, then inflates back to the XML text.
std::string DecodeContent(std::string bytes, const std::string& key, std::size_t streamSize) {
    auto* data = reinterpret_cast<unsigned char*>(bytes.data());
    EXPECT_TRUE(book::BlowfishEcb(key, data, data, bytes.size(), false));
    // std::min keeps a streamSize larger than the bytes from growing the string with zeros.
    bytes.resize(std::min(bytes.size(), streamSize));
    core::Buffer inflated;
    EXPECT_TRUE(
        core::Compresser::ZlibDecompress(core::Buffer(bytes.data(), bytes.size()), inflated));
    return std::string(inflated.View());
}

// The same size and seed always give the same bytes; each byte is the low 8 bits of one mt19937
// draw, so long outputs hold every byte value, zero included.
std::string RandomBytes(std::size_t size, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(random() & 0xff);
    }
    return bytes;
}

// Builds a save without sending it, so a test can send one made under another client's header.
C2M_Req_Author_SaveBook SaveRequest(WireClient& client, std::int64_t bookId, std::int32_t version,
                                    const std::string& bytes, std::int64_t cryptoId = 0,
                                    std::uint8_t compressed = 0) {
    C2M_Req_Author_SaveBook request;
    request.header = client.Header();
    request.bookId = bookId;
    request.version = version;
    request.cryptoId = cryptoId;
    // A nonzero cryptoId marks the content encrypted with policy 1; cryptoId 0 means plain
    // content, policy 0.
    request.encryptPolicy = cryptoId != 0 ? 1 : 0;
    request.compressed = compressed;
    request.content.Set(bytes.data(), bytes.size());
    return request;
}

// Returns what Send gives: 0 when accepted, network::kRejected when refused; on acceptance the
// handler moves the client's copy of the book to the new version.
int Save(WireClient& client, std::int64_t bookId, std::int32_t version, const std::string& bytes,
         std::int64_t cryptoId = 0, std::uint8_t compressed = 0) {
    auto request = SaveRequest(client, bookId, version, bytes, cryptoId, compressed);
    return client.Send(request);
}

// The author's copy as the server holds it, or nothing when refused.
std::optional<M2C_Resp_Author_GetBook> GetAuthorCopy(WireClient& client, std::int64_t bookId) {
    C2M_Req_Author_GetBook request;
    request.header = client.Header();
    request.bookId = bookId;
    // The version the client holds for the book, so its book list must be current before this is
    // called.
    request.version = static_cast<std::int32_t>(client.Book(bookId).version);
    M2C_Resp_Author_GetBook reply;
    // Any non-zero result from Call, a refusal or a transport failure, gives nullopt.
    if (client.Call(request, reply) != 0) {
        return std::nullopt;
    }
    return reply;
}

// Copies every byte, zeros included, so comparisons with sent content are byte-exact.
std::string Text(const network::Buffer& bytes) {
    return std::string(bytes.View());
}

int SetPenName(WireClient& client, std::int64_t bookId, const std::string& penName) {
    C2M_Req_Author_NewPenName request;
    request.header = client.Header();
    request.bookId = bookId;
    request.penName = penName;
    return client.Send(request);
}

// version comes from the client's own book list; lastChapter is the index of the last name, 1 with
// two names and 0 with one, as the tests call it.
int CommitReview(WireClient& client, std::int64_t bookId, std::uint32_t lastChapter,
                 std::vector<std::string> names) {
    C2M_Req_Author_ReviewCommit request;
    request.header = client.Header();
    request.bookId = bookId;
    request.version = client.Book(bookId).version;
    request.lastChapter = lastChapter;
    request.chapterNames = std::move(names);
    return client.Send(request);
}

// Returns only the HTTP status; tests that need the body call AdminPost directly.
int Admin(const PlatformFixture& platform, const std::string& path,
          const PlatformFixture::Params& params) {
    return platform.AdminPost(path, params).status;
}

class MainServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(m_platform.Start(&error)) << error;
        // Every test starts with kAuthor registered and logged in on the default device.
        ASSERT_TRUE(m_author.RegisterAndLogin(kAuthor, kMainPassword));
    }
    void TearDown() override { EXPECT_TRUE(m_platform.Stop()) << "clean exit"; }

    PlatformFixture m_platform;
    // Declared after m_platform, so it is constructed after the platform it is given and destroyed
    // before it.
    WireClient m_author{m_platform};
};

TEST_F(MainServerTest, ABookSavedTwiceComesBackByteForByte) {
    const std::int64_t id = m_author.NewBook("长夜行");
    ASSERT_GT(id, 0);
    EXPECT_EQ(m_author.Book(id).name, "长夜行");
    EXPECT_EQ(m_author.Book(id).authorAccount, kAuthor);
    // A new book starts at version 0; each accepted save raises it by one.
    EXPECT_EQ(m_author.Book(id).version, 0u);

    C2M_Req_NewCryptoKey newKey;
    newKey.header = m_author.Header();
    M2C_Resp_NewCryptoKey issued;
    // The key text, the book's id and its author give the content key through BookKey.
    ASSERT_EQ(m_author.Call(newKey, issued), 0);
    const std::int64_t cryptoId = issued.cryptoId;
    const std::string keyText = issued.key;
    ASSERT_GT(cryptoId, 0);
    ASSERT_FALSE(keyText.empty());
    const std::string key = BookKey(m_author.Book(id), cryptoId, keyText);

    const std::string firstXml = book::BookToXml(testkit::GenerateBook(400, 7).get());
    // Version 0 is the current one; the trailing 1 marks the content compressed, and the cryptoId
    // marks it encrypted.
    ASSERT_EQ(Save(m_author, id, 0, EncodeContent(firstXml, key).bytes, cryptoId, 1), 0);
    EXPECT_EQ(m_author.Book(id).version, 1u) << "the handler took the new version";

    const std::string secondXml = book::BookToXml(testkit::GenerateBook(500, 8).get());
    const EncodedContent second = EncodeContent(secondXml, key);
    ASSERT_EQ(Save(m_author, id, 1, second.bytes, cryptoId, 1), 0);
    EXPECT_EQ(m_author.Book(id).version, 2u);

    // Another session of the same author still holding an older version is
    // refused, silently (the save's caller reports it), and changes nothing.
    WireClient laptop(m_platform, kOtherDevice, "imei-laptop");
    ASSERT_TRUE(laptop.LoginWithPassword(kAuthor, kMainPassword));
    ASSERT_TRUE(laptop.RefreshBookList());
    // Versions 0 and 1 were each current once but are behind now, so neither is taken from the
    // second session.
    for (const std::int32_t stale : {0, 1}) {
        EXPECT_EQ(Save(laptop, id, stale, "older work"), network::kRejected) << stale;
    }
    EXPECT_TRUE(laptop.TakeShown().empty());
    // A version ahead of the book's is refused too: a save must name exactly the current version.
    EXPECT_EQ(Save(laptop, id, 5, "a version never given"), network::kRejected);

    const auto copy = GetAuthorCopy(m_author, id);
    ASSERT_TRUE(copy.has_value());
    // The stored content is the sent ciphertext unchanged, and decoding it with the same key and
    // stream length gives the second XML back.
    EXPECT_TRUE(Text(copy->content) == second.bytes);
    EXPECT_EQ(copy->cryptoId, cryptoId);
    EXPECT_EQ(copy->compressed, 1);
    EXPECT_TRUE(DecodeContent(Text(copy->content), key, second.streamSize) == secondXml);

    ASSERT_TRUE(m_author.RefreshBookList());
    const BookInfo listed = m_author.Book(id);
    EXPECT_EQ(listed.version, 2u);
    EXPECT_EQ(listed.cryptoId, cryptoId);
    EXPECT_EQ(listed.encryptPolicy, 1);

    // A content larger than any socket buffer, every byte value included.
    const std::string large = RandomBytes(3u << 20, 11);
    // 3 << 20 is 3,145,728 bytes, saved plain, with no key and no compression flag.
    ASSERT_EQ(Save(m_author, id, 2, large), 0);
    const auto largeCopy = GetAuthorCopy(m_author, id);
    ASSERT_TRUE(largeCopy.has_value());
    EXPECT_TRUE(Text(largeCopy->content) == large);
    // The plain save cleared the cryptoId and compression flag the previous version had.
    EXPECT_EQ(largeCopy->cryptoId, 0);
    EXPECT_EQ(largeCopy->compressed, 0);
}

TEST_F(MainServerTest, ReviewStatesAndPublishedChaptersShowInTheBookList) {
    const std::int64_t id = m_author.NewBook("星河");
    // These are the bytes readers get later, after newer work has been saved.
    const std::string submitted = RandomBytes(40000, 3);
    ASSERT_EQ(Save(m_author, id, 0, submitted), 0);

    // With no pen name set, the commit is refused and the handler shows the empty-pen-name text.
    EXPECT_EQ(CommitReview(m_author, id, 1, {"第一章", "第二章"}), network::kRejected);
    EXPECT_EQ(m_author.TakeShown(), std::vector<std::string>{"笔名为空，提交审核失败"});
    ASSERT_EQ(SetPenName(m_author, id, "青石"), 0);

    ASSERT_EQ(CommitReview(m_author, id, 1, {"第一章", "第二章"}), 0);
    ASSERT_TRUE(m_author.RefreshBookList());
    BookInfo book = m_author.Book(id);
    EXPECT_EQ(book.authorName, "青石");
    // States seen in these tests: 0 never submitted, 1 in review, 2 passed, 3 rejected, 4
    // withdrawn.
    EXPECT_EQ(book.reviewState, 1);
    EXPECT_EQ(book.lastSubmittedChapter, 1u);
    // Nonzero once submitted; the withdrawal below must send this value back.
    EXPECT_GT(book.reviewValue, 0u);

    // While one review is pending, a second commit is refused, and so is removing the book.
    EXPECT_EQ(CommitReview(m_author, id, 1, {"第一章", "第二章"}), network::kRejected);
    EXPECT_EQ(m_author.TakeShown(), std::vector<std::string>{"审核中"});
    C2M_Req_Author_RemoveBook remove;
    remove.header = m_author.Header();
    remove.bookId = id;
    remove.version = book.version;
    EXPECT_EQ(m_author.Send(remove), network::kRejected);
    EXPECT_EQ(m_author.TakeShown(), std::vector<std::string>{"作品无法删除"});

    // Withdrawn with the review value the list gave.
    C2M_Req_Author_ReviewRemove withdraw;
    withdraw.header = m_author.Header();
    withdraw.bookId = id;
    withdraw.reviewValue = book.reviewValue;
    ASSERT_EQ(m_author.Send(withdraw), 0);
    ASSERT_TRUE(m_author.RefreshBookList());
    EXPECT_EQ(m_author.Book(id).reviewState, 4);

    // One chapter name with lastChapter 0; the admin reject then gives state 3 and leaves the book
    // unpublished.
    ASSERT_EQ(CommitReview(m_author, id, 0, {"第一章"}), 0);
    ASSERT_EQ(Admin(m_platform, "/admin/review/reject", {{"book", std::to_string(id)}}), 200);
    ASSERT_TRUE(m_author.RefreshBookList());
    EXPECT_EQ(m_author.Book(id).reviewState, 3);
    EXPECT_EQ(m_author.Book(id).published, 0);

    // Resubmitted after the rejection; passing publishes up to chapter 1 but does not yet put the
    // book online.
    ASSERT_EQ(CommitReview(m_author, id, 1, {"第一章", "第二章"}), 0);
    ASSERT_EQ(Admin(m_platform, "/admin/review/pass", {{"book", std::to_string(id)}}), 200);
    ASSERT_TRUE(m_author.RefreshBookList());
    book = m_author.Book(id);
    EXPECT_EQ(book.reviewState, 2);
    EXPECT_EQ(book.published, 1);
    EXPECT_EQ(book.lastPublishedChapter, 1u);
    EXPECT_EQ(book.onlineState, 0) << "passed, not yet online";

    // This admin call sets onlineState to 1; the offline call below sets it to 2.
    ASSERT_EQ(Admin(m_platform, "/admin/publish", {{"book", std::to_string(id)}}), 200);
    ASSERT_TRUE(m_author.RefreshBookList());
    EXPECT_EQ(m_author.Book(id).onlineState, 1);

    // Work saved after the review does not reach readers.
    ASSERT_EQ(Save(m_author, id, static_cast<std::int32_t>(m_author.Book(id).version), "newer"), 0);
    // The save just before used the list's version, so the author's copy is now ahead of the
    // published one; the web detail reports the published version.
    const auto detail =
        Json(m_platform
                 .Get(m_platform.GetPorts().web,
                      "/book/h5/getbookdetail?id=" + std::to_string(id) + "&ostype=3&pid=v_ovad")
                 .body);
    ASSERT_TRUE(detail.IsObject() && detail["result"].GetBool());
    C2M_Req_GetBook published;
    published.header = m_author.Header();
    published.bookId = id;
    // Taken from the web detail, not from the author's list, which now holds the newer version.
    published.version = detail["detail"]["version"].GetInt();
    M2C_Resp_GetBook copy;
    ASSERT_EQ(m_author.Call(published, copy), 0);
    // The published copy is the content at submission, not the newer save.
    EXPECT_TRUE(Text(copy.content) == submitted);

    // A reader who is not the author gets the published copy too.
    WireClient reader(m_platform, kOtherDevice, "imei-reader");
    ASSERT_TRUE(reader.RegisterAndLogin(kOtherAuthor, kMainPassword));
    // The same request under another account's header also gets the published bytes.
    published.header = reader.Header();
    M2C_Resp_GetBook readersCopy;
    ASSERT_EQ(reader.Call(published, readersCopy), 0);
    EXPECT_TRUE(Text(readersCopy.content) == submitted);

    ASSERT_EQ(Admin(m_platform, "/admin/offline", {{"book", std::to_string(id)}}), 200);
    ASSERT_TRUE(m_author.RefreshBookList());
    EXPECT_EQ(m_author.Book(id).onlineState, 2);

    // The review decisions reached the author as messages.
    C2M_Req_Author_GetMessages poll;
    poll.header = m_author.Header();
    poll.count = 100;
    // Send passes the reply to its handler, which stores the messages in the client's state,
    // oldest first.
    ASSERT_EQ(m_author.Send(poll), 0);
    const auto messages = m_author.State().Messages();
    ASSERT_EQ(messages.size(), 2u);
    // The rejection came before the pass, so its message is first.
    EXPECT_STREQ(Json(messages[0].content)["title"].GetString(), "作品审核未通过");
    EXPECT_STREQ(Json(messages[1].content)["title"].GetString(), "作品审核已通过");
}

TEST_F(MainServerTest, AuthorMessagesGetSinceReadDeleteAndCount) {
    std::vector<std::int64_t> ids;
    // The third title is SQL text and must come back unchanged.
    for (const char* title : {"欢迎", "合同", "'); DELETE FROM messages; --"}) {
        const auto sent = m_platform.AdminPost(
            "/admin/message", {{"account", kAuthor}, {"title", title}, {"content", "正文"}});
        ASSERT_EQ(sent.status, 200);
        // Each admin post returns the new message's id in its JSON body.
        ids.push_back(Json(sent.body)["id"].GetInt64());
    }
    // Uses Exchange to get the raw reply, so the ids come straight from the packet and its code
    // must be 20141; a missing or wrong-type reply fails the check and yields no ids.
    auto getSince = [this](std::uint64_t since, std::uint64_t count) {
        C2M_Req_Author_GetMessages request;
        request.header = m_author.Header();
        request.newestId = since;
        request.count = count;
        std::unique_ptr<network::Packet> reply;
        EXPECT_EQ(m_author.Exchange(request, reply), 0);
        auto* list = dynamic_cast<M2C_Resp_Author_GetMessages*>(reply.get());
        EXPECT_NE(list, nullptr);
        EXPECT_EQ(list == nullptr ? 0 : list->code, 20141);
        std::vector<std::int64_t> got;
        for (const auto& message :
             list == nullptr ? std::vector<AuthorMessage>{} : list->messages) {
            got.push_back(message.id);
        }
        return got;
    };
    EXPECT_EQ(getSince(0, 100), ids);
    // newestId is exclusive: asking after ids[0] gives the later two.
    EXPECT_EQ(getSince(static_cast<std::uint64_t>(ids[0]), 100),
              (std::vector<std::int64_t>{ids[1], ids[2]}));
    // count takes from the oldest: 2 from the start gives ids[0] and ids[1].
    EXPECT_EQ(getSince(0, 2), (std::vector<std::int64_t>{ids[0], ids[1]}));
    // After the newest id nothing is left.
    EXPECT_TRUE(getSince(static_cast<std::uint64_t>(ids[2]), 100).empty());

    C2M_Req_Author_GetMessages poll;
    poll.header = m_author.Header();
    poll.count = 100;
    ASSERT_EQ(m_author.Send(poll), 0);
    ASSERT_EQ(m_author.State().Messages().size(), 3u);
    EXPECT_STREQ(Json(m_author.State().Messages()[2].content)["title"].GetString(),
                 "'); DELETE FROM messages; --");

    // The count request's handler stores the unread number, which is read back from the client's
    // state.
    auto unread = [this] {
        C2M_Req_Author_ReadAuthorMessagesCount request;
        request.header = m_author.Header();
        EXPECT_EQ(m_author.Send(request), 0);
        return m_author.State().MessageCount();
    };
    EXPECT_EQ(unread(), 3);
    C2M_Req_Author_ReadAuthorMessages read;
    read.header = m_author.Header();
    read.firstMessageId = static_cast<std::uint64_t>(ids[0]);
    read.lastMessageId = static_cast<std::uint64_t>(ids[1]);
    // Both ends of the range are marked read, ids[0] and ids[1], leaving one unread.
    ASSERT_EQ(m_author.Send(read), 0);
    EXPECT_EQ(unread(), 1);
    C2M_Req_Author_DeleteAuthorMessages erase;
    erase.header = m_author.Header();
    erase.messageId = static_cast<std::uint64_t>(ids[2]);
    // Deleting the only unread message brings the count to 0, so deleted messages are not counted.
    ASSERT_EQ(m_author.Send(erase), 0);
    EXPECT_EQ(unread(), 0);

    C2M_Req_Author_GetAuthorMessages all;
    all.header = m_author.Header();
    all.firstValue = 3;
    all.secondValue = 3;
    // Returns all three, the read and the deleted ones included, with their flags set.
    ASSERT_EQ(m_author.Send(all), 0);
    const auto messages = m_author.State().Messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].readFlag, 1u);
    EXPECT_EQ(messages[1].readFlag, 1u);
    EXPECT_EQ(messages[2].deletedFlag, 1u);

    // Another author can neither read, delete nor count these.
    WireClient other(m_platform, kOtherDevice, "imei-other");
    ASSERT_TRUE(other.RegisterAndLogin(kOtherAuthor, kMainPassword));
    C2M_Req_Author_DeleteAuthorMessages foreignDelete;
    foreignDelete.header = other.Header();
    foreignDelete.messageId = static_cast<std::uint64_t>(ids[0]);
    // Refused as "nothing of yours to change": answered like a repeat, with
    // a code the editor has a text for, and the owner's messages untouched.
    EXPECT_EQ(other.ReplyCode(foreignDelete), 20101);
    C2M_Req_Author_ReadAuthorMessages foreignRead;
    foreignRead.header = other.Header();
    foreignRead.firstMessageId = 0;
    foreignRead.lastMessageId = UINT64_MAX;
    // The range 0 to UINT64_MAX covers every id, yet none belongs to other, so 20103 comes back.
    EXPECT_EQ(other.ReplyCode(foreignRead), 20103);
    C2M_Req_Author_GetMessages foreignPoll;
    foreignPoll.header = other.Header();
    foreignPoll.count = 100;
    ASSERT_EQ(other.Send(foreignPoll), 0);
    // other's poll finds nothing, since every message belongs to kAuthor.
    EXPECT_TRUE(other.State().Messages().empty());
    C2M_Req_Author_ReadAuthorMessagesCount count;
    count.header = other.Header();
    ASSERT_EQ(other.Send(count), 0);
    EXPECT_EQ(other.State().MessageCount(), 0);
    // After the foreign requests the owner's unread count is still 0.
    EXPECT_EQ(unread(), 0) << "the owner's messages unchanged";
}

TEST_F(MainServerTest, KeysBelongToTheirAuthorAndConfigurationsCarryStamps) {
    C2M_Req_NewCryptoKey newKey;
    newKey.header = m_author.Header();
    M2C_Resp_NewCryptoKey issued;
    ASSERT_EQ(m_author.Call(newKey, issued), 0);
    const std::int64_t cryptoId = issued.cryptoId;
    const std::string keyText = issued.key;
    M2C_Resp_NewCryptoKey second;
    ASSERT_EQ(m_author.Call(newKey, second), 0);
    // Each NewCryptoKey call issues a new cryptoId with a different key text.
    EXPECT_NE(second.cryptoId, cryptoId) << "a new key each time";
    EXPECT_NE(second.key, keyText);

    C2M_Req_GetCryptoKey getKey;
    getKey.header = m_author.Header();
    getKey.cryptoId = cryptoId;
    M2C_Resp_GetCryptoKey held;
    ASSERT_EQ(m_author.Call(getKey, held), 0);
    EXPECT_EQ(held.cryptoId, cryptoId);
    EXPECT_EQ(held.key, keyText);

    WireClient other(m_platform, kOtherDevice, "imei-other");
    ASSERT_TRUE(other.RegisterAndLogin(kOtherAuthor, kMainPassword));
    getKey.header = other.Header();
    M2C_Resp_GetCryptoKey refused;
    // Call classifies the refused reply as network::kRejected, and no text is shown.
    EXPECT_EQ(other.Call(getKey, refused), network::kRejected);
    EXPECT_TRUE(other.TakeShown().empty()) << "key failures are the caller's to show";
    // Nor does the refusal itself carry the key.
    std::unique_ptr<network::Packet> raw;
    // Exchange returns 0 for the same refused request, since it hands back the raw reply instead
    // of judging its code, so the key field can be checked directly.
    ASSERT_EQ(other.Exchange(getKey, raw), 0);
    const auto* refusal = dynamic_cast<const M2C_Resp_GetCryptoKey*>(raw.get());
    ASSERT_NE(refusal, nullptr);
    EXPECT_TRUE(refusal->key.empty()) << "another author's key is not handed out";

    // stamp is the one the client last held for the name, or -1 when it holds none; the handler
    // stores content and stamp in the client's state.
    auto fetch = [this](const std::string& name, std::int64_t stamp) {
        C2M_Req_GetCloudConfig request;
        request.header = m_author.Header();
        request.stamp = stamp;
        request.configName = name;
        return m_author.Send(request);
    };
    ASSERT_EQ(fetch("save_book_cfg", -1), 0);
    // The platform starts with a save_book_cfg that has compression and encryption on and policy
    // 1.
    const auto seeded = m_author.State().GetConfig("save_book_cfg");
    ASSERT_TRUE(seeded.has_value());
    const auto cfg = Json(seeded->content);
    ASSERT_TRUE(cfg.IsObject());
    EXPECT_TRUE(cfg["compress"].IsBool() && cfg["compress"].GetBool());
    EXPECT_TRUE(cfg["encrypt"].IsBool() && cfg["encrypt"].GetBool());
    EXPECT_EQ(cfg["policy"].GetInt(), 1);

    const struct {
        const char* name;
        const char* content;
    } configs[] = {
        {"save_book_cfg", R"({"compress":false,"encrypt":true,"policy":1})"},
        {"savebook_interval", R"(<savebook interval="3"/><deleteokbook count="50"/>)"},
        {"review_book_cfg", R"(<review_short charactercount="100" selectcount="2"/>)"},
    };
    // Only save_book_cfg is held before its change, so only it is checked for a higher stamp; the
    // others are fetched with -1.
    for (const auto& c : configs) {
        const auto before = m_author.State().GetConfig(c.name);
        ASSERT_EQ(Admin(m_platform, "/admin/config", {{"name", c.name}, {"content", c.content}}),
                  200);
        ASSERT_EQ(fetch(c.name, before ? before->stamp : -1), 0) << c.name;
        const auto held = m_author.State().GetConfig(c.name);
        ASSERT_TRUE(held.has_value()) << c.name;
        EXPECT_EQ(held->content, c.content);
        if (before) {
            EXPECT_GT(held->stamp, before->stamp) << c.name;
        }
    }
    const auto illegal = m_platform.AdminPost("/admin/config/illegal",
                                              {{"words", "坏词\n"}, {"pennames", "坏名\n"}});
    ASSERT_EQ(illegal.status, 200);
    ASSERT_EQ(fetch("illegal_book_cfg", -1), 0);
    // The client receives the fid from the admin reply as content, not the posted word lists.
    EXPECT_EQ(m_author.State().GetConfig("illegal_book_cfg")->content,
              Json(illegal.body)["fid"].GetString());

    // An unknown name is refused and shows nothing.
    EXPECT_EQ(fetch("no_such_cfg", -1), network::kRejected);
    EXPECT_TRUE(m_author.TakeShown().empty()) << "configuration failures are silent";
}

TEST_F(MainServerTest, HeadersThatMatchNoSessionGetCode100) {
    WireClient other(m_platform, kOtherDevice, "imei-other");
    ASSERT_TRUE(other.RegisterAndLogin(kOtherAuthor, kMainPassword));
    // MainRequestSignature signs account, token, device code and IMEI; each case below combines
    // these so no session matches, or leaves a field empty.
    const MainHeader mine = m_author.Header();
    const MainHeader theirs = other.Header();
    const std::string randomToken = core::Md5Hex("not a token");
    const struct {
        const char* what;
        MainHeader header;
    } cases[] = {
        {"signature of another device",
         {mine.account,
          protocol::MainRequestSignature(mine.account, mine.token, kOtherDevice, m_author.Imei()),
          mine.token}},
        {"another account's token under my name",
         {mine.account,
          protocol::MainRequestSignature(mine.account, theirs.token, kOtherDevice, "imei-other"),
          theirs.token}},
        {"my token under another account's name",
         {theirs.account,
          protocol::MainRequestSignature(theirs.account, mine.token, m_author.DeviceCode(),
                                         m_author.Imei()),
          mine.token}},
        {"a token never issued",
         {mine.account,
          protocol::MainRequestSignature(mine.account, randomToken, m_author.DeviceCode(),
                                         m_author.Imei()),
          randomToken}},
        {"no token", {mine.account, mine.signature, ""}},
        {"no signature", {mine.account, "", mine.token}},
        {"no account", {"", mine.signature, mine.token}},
    };
    for (const auto& c : cases) {
        C2M_Req_Author_GetBookList_v2 list;
        list.header = c.header;
        // ReplyCode returns the code without running the handler, so m_author stays logged in
        // through the loop; a read and a write both get 100.
        EXPECT_EQ(m_author.ReplyCode(list), 100) << c.what;
        C2M_Req_Author_NewBook book;
        book.header = c.header;
        book.name = "不该出现";
        EXPECT_EQ(m_author.ReplyCode(book), 100) << c.what;
    }
    // The list is still empty, so none of the NewBook attempts made a book.
    ASSERT_TRUE(m_author.RefreshBookList());
    EXPECT_TRUE(m_author.State().BookList().empty()) << "no book was made";

    // The editor's handler tells the author and logs out.
    C2M_Req_Author_GetBookList_v2 forged;
    forged.header = cases[0].header;
    // Send runs the handler on code 100: it shows the timed-out text and logs m_author out.
    EXPECT_EQ(m_author.Send(forged), network::kRejected);
    EXPECT_EQ(m_author.TakeShown(), std::vector<std::string>{"请求超时，请重新登录"});
    EXPECT_FALSE(m_author.State().IsLoggedIn());
}

TEST_F(MainServerTest, AnotherAuthorsBookIsRefusedAndLeftAlone) {
    const std::int64_t id = m_author.NewBook("我的书");
    const std::string content = RandomBytes(5000, 5);
    // One save from version 0, so the book is at version 1 for the requests below.
    ASSERT_EQ(Save(m_author, id, 0, content), 0);
    ASSERT_EQ(SetPenName(m_author, id, "真作者"), 0);

    WireClient intruder(m_platform, kOtherDevice, "imei-other");
    ASSERT_TRUE(intruder.RegisterAndLogin(kOtherAuthor, kMainPassword));
    const MainHeader h = intruder.Header();
    const std::string property = R"({"id":)" + std::to_string(id) + R"(,"name":"抢来的"})";

    // Version 1 is current, so a refusal can come only from ownership.
    C2M_Req_Author_SaveBook save = SaveRequest(intruder, id, 1, "overwritten");
    C2M_Req_Author_GetBook get;
    get.header = h;
    get.bookId = id;
    get.version = 1;
    C2M_Req_Author_RemoveBook remove;
    remove.header = h;
    remove.bookId = id;
    remove.version = 1;
    C2M_Req_Author_ReviewCommit commit;
    commit.header = h;
    commit.bookId = id;
    commit.version = 1;
    C2M_Req_Author_ReviewRemove withdraw;
    withdraw.header = h;
    withdraw.bookId = id;
    C2M_Req_Author_SetBookProperty rename;
    rename.header = h;
    rename.property = property;
    C2M_Req_Author_NewPenName penName;
    penName.header = h;
    penName.bookId = id;
    penName.penName = "冒名";
    C2M_Req_Author_GetChapterPriceList prices;
    prices.header = h;
    prices.bookId = id;
    C2M_Req_Author_SetChapterPrice price;
    price.header = h;
    price.bookId = id;
    price.price = 5;
    C2M_Req_GetBook unpublished;
    unpublished.header = h;
    unpublished.bookId = id;
    // -1 is passed as the version for the unpublished copy.
    unpublished.version = -1;
    // Each request with the reply code the other author must get; all are sent through the
    // network::Packet base.
    const struct {
        const char* what;
        network::Packet* request;
        int code;
    } cases[] = {
        {"save", &save, 20004},         {"get", &get, 20014},
        {"remove", &remove, 20006},     {"review commit", &commit, 20009},
        {"withdraw", &withdraw, 20012}, {"rename", &rename, 20000},
        {"pen name", &penName, 20000},  {"price list", &prices, 20020},
        {"set price", &price, 20022},   {"unpublished copy", &unpublished, 20057},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(intruder.ReplyCode(*c.request), c.code) << c.what;
    }

    ASSERT_TRUE(m_author.RefreshBookList());
    const BookInfo book = m_author.Book(id);
    EXPECT_EQ(book.name, "我的书");
    EXPECT_EQ(book.authorName, "真作者");
    // Still version 1 and never submitted, with the original name and pen name.
    EXPECT_EQ(book.version, 1u);
    EXPECT_EQ(book.reviewState, 0);
    const auto copy = GetAuthorCopy(m_author, id);
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(Text(copy->content), content);
    ASSERT_TRUE(intruder.RefreshBookList());
    // The intruder's own list stays empty.
    EXPECT_TRUE(intruder.State().BookList().empty());
}

TEST_F(MainServerTest, SqlMetaCharactersAreKeptAsText) {
    WireClient other(m_platform, kOtherDevice, "imei-other");
    ASSERT_TRUE(other.RegisterAndLogin(kOtherAuthor, kMainPassword));
    // A book of another account, checked at the end to have kept its name.
    const std::int64_t bystander = other.NewBook("旁观者的书");
    ASSERT_GT(bystander, 0);

    const std::string name = "'; DROP TABLE books; --";
    C2M_Req_Author_NewBook request;
    request.header = m_author.Header();
    request.name = name;
    // Each field carries quotes, semicolons or LIKE wildcards and must be stored exactly as given.
    request.description = R"(Robert"); DELETE FROM accounts WHERE ("1"="1)";
    request.label = "%_\\";
    request.style = "' OR 1=1 --";
    request.type = 1;
    ASSERT_EQ(m_author.Send(request), 0);
    // The NewBook handler appended the new book to the client's list, so its id is the last entry.
    const std::int64_t id = m_author.State().BookList().back().bookId;
    ASSERT_EQ(SetPenName(m_author, id, "x' WHERE 1=1; UPDATE books SET owner='me"), 0);
    C2M_Req_Author_SetBookProperty property;
    property.header = m_author.Header();
    // SetBookProperty takes JSON naming the book by id and the field to change.
    property.property =
        R"({"id":)" + std::to_string(id) + R"(,"desc":"1'); UPDATE books SET name='pwned"})";
    ASSERT_EQ(m_author.Send(property), 0);
    C2M_Req_SetUserProperty nickname;
    nickname.header = m_author.Header();
    nickname.property = R"({"nickname":"'||(SELECT token FROM sessions)||'"})";
    ASSERT_EQ(m_author.Send(nickname), 0);

    ASSERT_TRUE(m_author.RefreshBookList());
    // m_author still has exactly one book.
    ASSERT_EQ(m_author.State().BookList().size(), 1u);
    const BookInfo book = m_author.Book(id);
    EXPECT_EQ(book.name, name);
    EXPECT_EQ(book.description, "1'); UPDATE books SET name='pwned");
    EXPECT_EQ(book.label, "%_\\");
    EXPECT_EQ(book.style, "' OR 1=1 --");
    EXPECT_EQ(book.authorName, "x' WHERE 1=1; UPDATE books SET owner='me");
    ASSERT_TRUE(other.RefreshBookList());
    ASSERT_EQ(other.State().BookList().size(), 1u);
    EXPECT_EQ(other.Book(bystander).name, "旁观者的书");

    WireClient again(m_platform, "cccccccccccccccccccccccccccccccc", "imei-again");
    ASSERT_TRUE(again.LoginWithPassword(kAuthor, kMainPassword));
    // The nickname set above is read back on a fresh login from another device.
    EXPECT_EQ(again.State().User()->nickname, "'||(SELECT token FROM sessions)||'");
}

// --- raw frames

// A loopback connection of the test's own, for bytes no client would send.
class RawConnection {
public:
    // The socket is made in the initializer; a failed connect leaves m_connected false, and every
    // Send then fails.
    explicit RawConnection(int port) : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    }
    ~RawConnection() { ::close(m_fd); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    // MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE; a partial send
    // counts as failure.
    bool Send(const std::string& bytes) {
        return m_connected && ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
                                  static_cast<ssize_t>(bytes.size());
    }
    // Half-closes the write side, so after the bytes the server reads end of stream, which also
    // ends a frame cut short.
    void EndSending() { ::shutdown(m_fd, SHUT_WR); }

    // Reads until the server closes (true) or 20 s pass (false); what came
    // before the close goes to `received`.
    bool ReadUntilClosed(std::string& received) {
        // 200 rounds of a 100 ms poll make the 20 s limit; a round with nothing to read just waits
        // again.
        for (int waited = 0; waited < 200; ++waited) {
            pollfd pfd{m_fd, POLLIN, 0};
            if (::poll(&pfd, 1, 100) <= 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, 0);
            // A connection reset counts as closed, like an orderly end of stream.
            if (got == 0 || (got < 0 && errno == ECONNRESET)) {
                return true;
            }
            if (got > 0) {
                received.append(buffer, static_cast<std::size_t>(got));
            }
        }
        return false;
    }

private:
    int m_fd;
    bool m_connected = false;
};

// A frame starts with a 4-byte big-endian length that counts the 2-byte id and what follows but
// not itself, then the big-endian id; Header(2, id) is a complete frame with no fields.
std::string Header(std::uint32_t length, std::uint16_t id) {
    const std::uint32_t beLength = htonl(length);
    const std::uint16_t beId = htons(id);
    std::string bytes(reinterpret_cast<const char*>(&beLength), 4);
    bytes.append(reinterpret_cast<const char*>(&beId), 2);
    return bytes;
}

// Encodes with the same frame code the clients use.
std::string Encoded(network::Packet& packet) {
    std::vector<std::uint8_t> frame;
    EXPECT_EQ(network::EncodeFrame(packet, frame), network::kOk);
    return std::string(frame.begin(), frame.end());
}

TEST_F(MainServerTest, GarbageFramesCloseTheConnectionAndTheServerCarriesOn) {
    C2M_Req_Author_GetBookList_v2 list;
    list.header = m_author.Header();
    const std::string valid = Encoded(list);
    // The valid frame plus one byte, with its length raised by one, so the frame still ends where
    // the bytes end.
    std::string trailing = valid + "x";
    const std::uint32_t longer = htonl(static_cast<std::uint32_t>(trailing.size() - 4));
    trailing.replace(0, 4, reinterpret_cast<const char*>(&longer), 4);
    M2C_Resp_Author_GetBookList_v2 replyAsRequest;
    C2L_Req_VerifyCode loginRequest;
    loginRequest.cellphone = "+8613000000000";
    const int main = m_platform.GetPorts().main;
    const int login = m_platform.GetPorts().login;

    const struct {
        const char* what;
        int port;
        std::string bytes;
        // Cases marked false are well-formed frames the receiving server does not serve; they also
        // close the connection but are not counted.
        bool refusedFrame; // counted by the server as a bad frame
    } cases[] = {
        {"noise", main, std::string(64, '\xab'), true},
        {"a frame too short for its id", main, Header(1, 0x2238), true},
        {"a frame over 64 MiB", main, Header(64u * 1024 * 1024 + 1, 0x2204), true},
        {"an id no message has", main, Header(2, 0x7777), true},
        {"fields that do not fit", main, Header(5, 0x2238) + "abc", true},
        {"a byte after the fields", main, trailing, true},
        {"a frame cut short", main, Header(1 << 20, 0x2204) + std::string(10, '\0'), true},
        {"a reply sent as a request", main, Encoded(replyAsRequest), false},
        {"a login request to the main server", main, Encoded(loginRequest), false},
        {"a main request to the login server", login, valid, false},
        {"noise to the login server", login, std::string(16, '\xff'), true},
    };
    int refusedMain = 0;
    int refusedLogin = 0;
    for (const auto& c : cases) {
        RawConnection connection(c.port);
        // Each case sends its bytes and half-closes, then expects the server to close without
        // answering.
        ASSERT_TRUE(connection.Send(c.bytes)) << c.what;
        connection.EndSending();
        std::string received;
        EXPECT_TRUE(connection.ReadUntilClosed(received)) << c.what;
        EXPECT_TRUE(received.empty()) << c.what << ": no reply";
        if (c.refusedFrame) {
            // Tallied per server to compare with the admin status counters at the end.
            ++(c.port == main ? refusedMain : refusedLogin);
        }
        // Every other client is served as before.
        ASSERT_TRUE(m_author.RefreshBookList()) << "after " << c.what;
    }

    // One connection may carry several requests; a bad one ends only it.
    RawConnection kept(main);
    // Two valid requests and then a frame with an id no message has: both replies arrive before
    // the close.
    ASSERT_TRUE(kept.Send(valid + valid + Header(2, 0x7777)));
    std::string received;
    EXPECT_TRUE(kept.ReadUntilClosed(received));
    std::vector<std::uint8_t> bytes(received.begin(), received.end());
    ASSERT_GT(bytes.size(), 6u);
    // The first reply's length field plus its own 4 bytes gives where the second reply starts.
    const std::size_t first = ntohl(*reinterpret_cast<const std::uint32_t*>(bytes.data())) + 4;
    ASSERT_LT(first, bytes.size());
    std::unique_ptr<network::Packet> reply;
    EXPECT_EQ(network::DecodeFrame(bytes.data(), first, reply), network::kOk);
    // The rest must decode as the second reply.
    EXPECT_EQ(network::DecodeFrame(bytes.data() + first, bytes.size() - first, reply),
              network::kOk);
    // The bad frame on the kept connection is one more refusal on the main server.
    ++refusedMain;

    const auto status = Json(m_platform.AdminGet("/admin/status").body);
    ASSERT_TRUE(status.IsObject() && status.HasMember("frameerrors"));
    EXPECT_EQ(status["frameerrors"]["main"].GetInt(), refusedMain);
    EXPECT_EQ(status["frameerrors"]["login"].GetInt(), refusedLogin);
}

// --- a restart, and faults

TEST(MainServerLifecycle, ARestartKeepsEveryAccountBookKeyAndMessage) {
    // The data directory lives in a temporary directory kept across the restart, so the restarted
    // platform reads back what was written before.
    testkit::TempDir dir;
    PlatformFixture platform(dir.Path() / "data");
    ASSERT_TRUE(platform.Start());
    WireClient author(platform);
    ASSERT_TRUE(author.RegisterAndLogin(kAuthor, kMainPassword));
    const std::int64_t id = author.NewBook("不灭");
    C2M_Req_NewCryptoKey newKey;
    newKey.header = author.Header();
    M2C_Resp_NewCryptoKey issued;
    ASSERT_EQ(author.Call(newKey, issued), 0);
    const std::int64_t cryptoId = issued.cryptoId;
    const std::string keyText = issued.key;
    const std::string content = RandomBytes(100000, 9);
    ASSERT_EQ(Save(author, id, 0, "first"), 0);
    // Two saves take the book to version 2, the second encrypted and compressed.
    ASSERT_EQ(Save(author, id, 1, content, cryptoId, 1), 0);
    ASSERT_EQ(SetPenName(author, id, "长存"), 0);
    ASSERT_EQ(CommitReview(author, id, 0, {"第一章"}), 0);
    ASSERT_EQ(
        platform.AdminPost("/admin/message", {{"account", kAuthor}, {"title", "留言"}}).status,
        200);
    C2M_Req_Author_GetMessages poll;
    poll.header = author.Header();
    poll.count = 100;
    ASSERT_EQ(author.Send(poll), 0);
    ASSERT_TRUE(author.RefreshBookList());
    const std::vector<BookInfo> books = author.State().BookList();
    const std::vector<AuthorMessage> messages = author.State().Messages();
    // Kept to log in with this token after the restart.
    const std::string token = author.State().Session().token;

    ASSERT_TRUE(platform.Restart());

    // The session made before the restart still serves.
    ASSERT_TRUE(author.RefreshBookList());
    // Compared whole: every listed book field, review state included, as before the restart.
    EXPECT_EQ(author.State().BookList(), books);
    const auto copy = GetAuthorCopy(author, id);
    ASSERT_TRUE(copy.has_value());
    EXPECT_TRUE(Text(copy->content) == content);
    EXPECT_EQ(copy->cryptoId, cryptoId);
    C2M_Req_GetCryptoKey getKey;
    getKey.header = author.Header();
    getKey.cryptoId = cryptoId;
    M2C_Resp_GetCryptoKey held;
    ASSERT_EQ(author.Call(getKey, held), 0);
    EXPECT_EQ(held.key, keyText);
    C2M_Req_Author_GetAuthorMessages all;
    all.header = author.Header();
    ASSERT_EQ(author.Send(all), 0);
    EXPECT_EQ(author.State().Messages(), messages);
    // The version survived: a save naming one the book never had is refused,
    // the current one is taken.
    EXPECT_EQ(Save(author, id, 3, "ahead after restart"), network::kRejected);
    EXPECT_EQ(Save(author, id, 2, "next"), 0);

    WireClient again(platform, author.DeviceCode(), author.Imei());
    // The token from before the restart still logs in on its own device, and a password login from
    // another device works too.
    EXPECT_EQ(again.Login(again.TokenLoginRequest(kAuthor, token)), 0);
    WireClient elsewhere(platform, kOtherDevice, "imei-2");
    EXPECT_TRUE(elsewhere.LoginWithPassword(kAuthor, kMainPassword));
    EXPECT_TRUE(platform.Stop());
}

TEST(MainServerFaults, DelaysDropsForcedCodesAndStoppedServers) {
    PlatformFixture platform;
    ASSERT_TRUE(platform.Start());
    WireClient author(platform);
    ASSERT_TRUE(author.RegisterAndLogin(kAuthor, kMainPassword));
    const std::int64_t id = author.NewBook("风雨");
    auto fault = [&platform](PlatformFixture::Params params) {
        const auto reply = platform.AdminPost("/admin/fault", params);
        EXPECT_EQ(reply.status, 200) << reply.body;
    };
    auto clear = [&platform] { EXPECT_EQ(platform.AdminPost("/admin/fault/clear").status, 200); };
    C2M_Req_Author_GetBookList_v2 list;
    list.header = author.Header();

    // A 20 s delay on main replies against a 500 wait in Send gives network::kTimedOut; clear
    // removes every fault.
    fault({{"service", "main"}, {"delay_ms", "20000"}});
    EXPECT_EQ(author.Send(list, 500), network::kTimedOut);
    clear();
    EXPECT_EQ(author.Send(list), 0);

    // drop 1 closes one exchange only; the next is served.
    fault({{"service", "main"}, {"drop", "1"}});
    EXPECT_EQ(author.Send(list), network::kConnectionClosed);
    EXPECT_EQ(author.Send(list), 0) << "only one drop";

    // A code for one message: saves fail, everything else is served.
    fault({{"service", "main"}, {"result_code", "20004"}, {"message_id", "0x2204"}});
    // Only the save gets code 20004 and is refused; the book keeps version 0, so the later save
    // can still use 0.
    EXPECT_EQ(Save(author, id, 0, "content"), network::kRejected);
    EXPECT_EQ(author.Send(list), 0);
    EXPECT_EQ(author.Book(id).version, 0u);
    // Code 100 on every request of the login server.
    fault({{"service", "login"}, {"result_code", "100"}});
    // Every login request is answered with 100, which the handler shows as the timed-out text,
    // while the main server keeps serving.
    WireClient other(platform, kOtherDevice, "imei-2");
    EXPECT_EQ(other.Login(other.PasswordLoginRequest(kAuthor, kMainPassword)), network::kRejected);
    EXPECT_EQ(other.TakeShown(), std::vector<std::string>{"请求超时，请重新登录"});
    EXPECT_EQ(author.Send(list), 0) << "the main server is unaffected";

    // stopped makes the main port unreachable while the web port still answers.
    fault({{"service", "main"}, {"stopped", "1"}});
    EXPECT_EQ(author.Send(list), network::kUnreachable);
    EXPECT_EQ(platform.Get(platform.GetPorts().web, "/user/book/labellist").status, 200);
    clear();
    EXPECT_EQ(author.Send(list), 0) << "the same port serves again";
    EXPECT_EQ(Save(author, id, 0, "content"), 0);
    EXPECT_TRUE(other.LoginWithPassword(kAuthor, kMainPassword));

    // A reply held back by a delay (the client above gave up on it) does not
    // hold up the shutdown.
    fault({{"service", "main"}, {"delay_ms", "120000"}});
    // A held-back reply whose client gave up must not keep Stop from finishing.
    EXPECT_EQ(author.Send(list, 300), network::kTimedOut);
    EXPECT_TRUE(platform.Stop()) << "ended cleanly with a reply still held back";
}

} // namespace
