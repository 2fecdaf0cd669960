/*
 * Exercises the book service through a fixture that registers two accounts, and alongside it the
 * message, key and config services and the seeded demo book. Each test makes a book with NewBook
 * and writes it with Save, which fix the request fields the test does not vary, then reads results
 * back through GetAuthorBook, GetRecord, ListBooks or GetPublished. Saves are judged by version
 * and by the token of the saving session. Reply codes are compared as plain numbers, so each test
 * pins the exact reply of each operation.
 */
#include "book/BookContentCodec.h"
#include "book/BookXml.h"
#include "platform/DemoBook.h"
#include "platform/SeedData.h"
#include "tests/platform/ServiceTestKit.h"

using platform::BookService;
using platform_test::ServiceTest;

namespace {

// Services used below but not declared here, such as m_books, m_keys, m_messages, m_configs and
// m_storage, come from ServiceTest.
class BookServiceTest : public ServiceTest {
protected:
    // The base setup runs first so its services exist before Register is called; m_other is the
    // second author whose access to m_author's books must be refused.
    void SetUp() override {
        ServiceTest::SetUp();
        m_author = Register("+8613700000001", "pw123456").account;
        m_other = Register("+8613700000002", "pw123456").account;
    }

    // A reply other than 20003 fails the test through EXPECT_EQ but does not stop it, so the
    // caller still gets whatever id that reply holds.
    std::int64_t NewBook(const std::string& account, const std::string& name = "雾中城") {
        BookService::NewBookRequest request;
        request.name = name;
        request.type = 1;
        request.label = "悬疑";
        request.style = "清晨";
        const auto reply = m_books.NewBook(account, request);
        EXPECT_EQ(reply.code, 20003);
        return reply.record.bookId;
    }

    // Saves as m_author with content marked compressed and cryptoId and encryptPolicy left at
    // their defaults; version is the one the client last saw, 0 for a new book, and token stands
    // for the saving session.
    BookService::SaveReply Save(std::int64_t id, std::int32_t version, const std::string& bytes,
                                const std::string& token = "t1") {
        BookService::SaveRequest request;
        request.bookId = id;
        request.version = version;
        request.compressed = 1;
        request.content = bytes;
        return m_books.Save(m_author, token, request);
    }

    std::string m_author;
    std::string m_other;
};

TEST_F(BookServiceTest, SavedBytesComeBackIdenticalAndTheVersionGrows) {
    const std::int64_t id = NewBook(m_author);
    EXPECT_GT(id, 10000);
    std::string bytes;
    // Byte i is i*7+3 cut to 8 bits; because 7 is odd, every 256 steps pass through all 256
    // values, so the 10240 bytes include zeros and check that content is kept as binary, not as a
    // C string.
    for (int i = 0; i < 256 * 40; ++i) {
        bytes += static_cast<char>(i * 7 + 3); // every byte value, zeros included
    }
    // Each accepted save answers the next version: saving over 0 gives 1, over 1 gives 2, and
    // ListBooks then reports 2.
    const auto first = Save(id, 0, bytes);
    ASSERT_EQ(first.code, 20005);
    EXPECT_EQ(first.newVersion, 1);
    const auto second = Save(id, 1, bytes + "more");
    ASSERT_EQ(second.code, 20005);
    EXPECT_EQ(second.newVersion, 2);

    // Reading version 2 returns the last bytes and the compressed flag exactly as saved.
    const auto got = m_books.GetAuthorBook(m_author, id, 2);
    ASSERT_EQ(got.code, 20015);
    EXPECT_EQ(got.content.bytes, bytes + "more");
    EXPECT_EQ(got.content.compressed, 1);
    EXPECT_EQ(m_books.ListBooks(m_author).at(0).version, 2u);
}

// A stale version is judged by whose saves follow it: after A reaches 2, A naming 1 then 0 is
// taken (3, then 4) since every later version is A's; B naming 2 is refused since 3 and 4 are A's,
// while B naming the current 4 gives 5.
TEST_F(BookServiceTest, AStaleVersionIsTakenOnlyOverTheSameSessionsOwnSaves) {
    const std::int64_t id = NewBook(m_author);
    ASSERT_EQ(Save(id, 0, "v1", "session-a").code, 20005);
    ASSERT_EQ(Save(id, 1, "v2", "session-a").code, 20005);
    // Session A never saw the replies, and its queued saves arrive late: every
    // version after the one each names is A's own.
    const auto repeat = Save(id, 1, "v2 again", "session-a");
    EXPECT_EQ(repeat.code, 20005);
    EXPECT_EQ(repeat.newVersion, 3);
    EXPECT_EQ(Save(id, 0, "v1 again", "session-a").newVersion, 4);
    // Another session still holding an older version would overwrite unseen work.
    EXPECT_EQ(Save(id, 2, "from b", "session-b").code, 20004);
    ASSERT_EQ(Save(id, 4, "b current", "session-b").newVersion, 5);
    // Now a version after A's is B's: A's stale saves are refused, however far
    // back they reach, and so is a version the server never had.
    for (const std::int32_t stale : {4, 3, 0, 99}) {
        EXPECT_EQ(Save(id, stale, "a stale", "session-a").code, 20004) << stale;
    }
    // Refused saves leave the content alone: version 5 still holds B's bytes.
    EXPECT_EQ(m_books.GetAuthorBook(m_author, id, 5).content.bytes, "b current");
    // A new run of A's begins at B's version and reaches no further back.
    EXPECT_EQ(Save(id, 5, "a again", "session-a").newVersion, 6);
    // Naming 5 again is taken because 6 is A's own, but naming 4 is refused because 5, after it,
    // is B's.
    EXPECT_EQ(Save(id, 5, "a retry", "session-a").newVersion, 7);
    EXPECT_EQ(Save(id, 4, "a before b", "session-a").code, 20004);
    EXPECT_EQ(m_books.GetAuthorBook(m_author, id, 7).content.bytes, "a retry");
}

// Each operation on another author's book answers its own refusal code, and the last check shows
// none of them changed the owner's content.
TEST_F(BookServiceTest, OtherAuthorsBooksAreRefusedWithEachOperationsCode) {
    const std::int64_t id = NewBook(m_author);
    ASSERT_EQ(Save(id, 0, "mine").code, 20005);
    BookService::SaveRequest save;
    save.bookId = id;
    save.version = 1;
    // Version 1 is the current one, so the refusal that follows comes from ownership, not
    // staleness.
    save.content = "theirs";
    EXPECT_EQ(m_books.Save(m_other, "t", save).code, 20004);
    EXPECT_EQ(m_books.GetAuthorBook(m_other, id, 1).code, 20014);
    EXPECT_EQ(m_books.Remove(m_other, id, 1), 20006);
    EXPECT_EQ(m_books.ReviewCommit(m_other, id, 1, 0, {"第一章"}), 20009);
    EXPECT_EQ(m_books.ReviewRemove(m_other, id, 0), 20012);
    // SetProperty and NewPenName both answer 20000 here, the same code PropertiesFollowTheirKeys
    // gets for a refused property.
    EXPECT_EQ(m_books.SetProperty(m_other, "{\"id\":" + std::to_string(id) + ",\"name\":\"x\"}"),
              20000);
    EXPECT_EQ(m_books.NewPenName(m_other, id, "偷来的笔名"), 20000);
    EXPECT_EQ(m_books.GetPriceList(m_other, id).code, 20020);
    // ListBooks shows only the caller's own books, so m_other sees none.
    EXPECT_TRUE(m_books.ListBooks(m_other).empty());
    EXPECT_EQ(m_books.GetAuthorBook(m_author, id, 1).content.bytes, "mine");
}

// Each case changes one field of a save that is otherwise accepted; all run in order on the same
// book at version 0, so the refused cases leave it at 0 and the own-key case is the first save
// taken.
TEST_F(BookServiceTest, SavesCheckTheirFields) {
    const std::int64_t id = NewBook(m_author);
    const auto key = m_keys.NewKey(m_author);
    const auto otherKey = m_keys.NewKey(m_other);
    const struct {
        const char* what;
        std::int64_t cryptoId;
        std::int8_t policy;
        std::uint8_t compressed;
        std::uint16_t code;
    } cases[] = {
        {"another author's key", otherKey.cryptoId, 1, 1, 20004},
        {"unknown key", 999999, 1, 1, 20004},
        {"policy 7", 0, 7, 0, 20004},
        {"compressed 2", 0, 0, 2, 20004},
        {"own key", key.cryptoId, 1, 1, 20005},
    };
    for (const auto& c : cases) {
        BookService::SaveRequest request;
        request.bookId = id;
        request.version = 0;
        request.cryptoId = c.cryptoId;
        request.encryptPolicy = c.policy;
        request.compressed = c.compressed;
        request.content = "12345678";
        EXPECT_EQ(m_books.Save(m_author, "t", request).code, c.code) << c.what;
    }
    // The accepted save records its key's cryptoId on the book.
    EXPECT_EQ(m_books.ListBooks(m_author).at(0).cryptoId, key.cryptoId);
}

TEST_F(BookServiceTest, ReviewPublishingAndOfflineShowInTheRecord) {
    const std::int64_t id = NewBook(m_author);
    ASSERT_EQ(Save(id, 0, "chapter one").code, 20005);
    // ReviewCommit needs a pen name first; once one is set, a first commit answers 20010 and a
    // repeat while it is pending answers 20011.
    EXPECT_EQ(m_books.ReviewCommit(m_author, id, 1, 0, {"第一章"}), 20126) << "no pen name yet";
    ASSERT_EQ(m_books.NewPenName(m_author, id, "夜行人"), 20121);
    ASSERT_EQ(m_books.ReviewCommit(m_author, id, 1, 0, {"第一章"}), 20010);
    EXPECT_EQ(m_books.ReviewCommit(m_author, id, 1, 0, {"第一章"}), 20011);
    auto record = *m_books.GetRecord(id);
    // reviewState reads 1 while pending, 2 once passed, 4 once withdrawn and 3 once rejected.
    EXPECT_EQ(record.reviewState, 1);
    EXPECT_EQ(m_books.Remove(m_author, id, 1), 20008) << "a book under review stays";

    // Edits go on during review; the submission keeps what was sent.
    ASSERT_EQ(Save(id, 1, "chapter one, edited").code, 20005);
    std::string error;
    // PassReview publishes the submitted copy: GetPublished with -1 returns version 1's bytes, not
    // the later edit, and onlineState stays 0 until Publish.
    ASSERT_TRUE(m_books.PassReview(id, error)) << error;
    record = *m_books.GetRecord(id);
    EXPECT_EQ(record.reviewState, 2);
    EXPECT_EQ(record.published, 1);
    EXPECT_EQ(record.onlineState, 0);
    EXPECT_EQ(m_books.GetPublished(id, -1).content.bytes, "chapter one");

    // Publish sets onlineState to 1 and TakeOffline to 2; PassReview then fails because no
    // submission is pending.
    ASSERT_TRUE(m_books.Publish(id, std::nullopt, error)) << error;
    EXPECT_EQ(m_books.GetRecord(id)->onlineState, 1);
    ASSERT_TRUE(m_books.TakeOffline(id, error));
    EXPECT_EQ(m_books.GetRecord(id)->onlineState, 2);
    EXPECT_FALSE(m_books.PassReview(id, error)) << "nothing pending";

    // A second submission, withdrawn with its review value.
    ASSERT_EQ(m_books.ReviewCommit(m_author, id, 2, 1, {"第一章", "第二章"}), 20010);
    record = *m_books.GetRecord(id);
    EXPECT_EQ(record.lastSubmittedChapter, 1u);
    EXPECT_EQ(m_books.ReviewRemove(m_author, id, record.reviewValue + 1), 20012);
    EXPECT_EQ(m_books.ReviewRemove(m_author, id, record.reviewValue), 20013);
    EXPECT_EQ(m_books.GetRecord(id)->reviewState, 4);

    // A fresh submission can be rejected with a reason, leaving reviewState 3.
    ASSERT_EQ(m_books.ReviewCommit(m_author, id, 2, 1, {"第一章", "第二章"}), 20010);
    ASSERT_TRUE(m_books.RejectReview(id, "情节需要修改", error));
    EXPECT_EQ(m_books.GetRecord(id)->reviewState, 3);
}

// Each property is a JSON object with the book id and one key; the cases run in order on one book,
// so afterwards the record shows the accepted name, description and type 0, and the owner
// unchanged.
TEST_F(BookServiceTest, PropertiesFollowTheirKeys) {
    const std::int64_t id = NewBook(m_author);
    const std::string prefix = "{\"id\":" + std::to_string(id) + ",";
    const struct {
        std::string property;
        std::uint16_t code;
    } cases[] = {
        {prefix + "\"name\":\"新名字\"}", 20001},
        {prefix + "\"desc\":\"'); DROP TABLE books; --\"}", 20001},
        {prefix + "\"type\":\"0\"}", 20001},
        {prefix + "\"type\":\"x\"}", 20000},
        {prefix + "\"owner\":\"" + m_other + "\"}", 20000},
        {prefix + "\"name\":\"\"}", 20000},
        {prefix + "\"label\":3}", 20000},
        {"{\"name\":\"no id\"}", 20000},
        {"[]", 20000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(m_books.SetProperty(m_author, c.property), c.code) << c.property;
    }
    // The description with SQL in it is stored verbatim, and authorAccount is still m_author after
    // the refused owner case.
    const auto record = *m_books.GetRecord(id);
    EXPECT_EQ(record.name, "新名字");
    EXPECT_EQ(record.description, "'); DROP TABLE books; --");
    EXPECT_EQ(record.type, 0);
    EXPECT_EQ(record.authorAccount, m_author);
}

// An empty pen name is refused and repeating one's own name is taken, but another author asking
// for a name already held gets 20120; the record's authorName carries the pen name.
TEST_F(BookServiceTest, PenNamesBelongToOneAuthor) {
    const std::int64_t mine = NewBook(m_author);
    const std::int64_t theirs = NewBook(m_other);
    EXPECT_EQ(m_books.NewPenName(m_author, mine, ""), 20126);
    EXPECT_EQ(m_books.NewPenName(m_author, mine, "青石"), 20121);
    EXPECT_EQ(m_books.NewPenName(m_author, mine, "青石"), 20121) << "the same name again is fine";
    EXPECT_EQ(m_books.NewPenName(m_other, theirs, "青石"), 20120);
    EXPECT_EQ(m_books.GetRecord(mine)->authorName, "青石");
}

TEST_F(BookServiceTest, RemovedBooksLeaveTheListAndPricesNeedASignedOnlineChapter) {
    const std::int64_t id = NewBook(m_author);
    // SetPrice answers 20024 before the book is signed and 20022 once signed with nothing online.
    EXPECT_EQ(m_books.SetPrice(m_author, id, 0, 10), 20024);
    std::string error;
    ASSERT_TRUE(m_books.SetSignState(id, 1, error));
    EXPECT_EQ(m_books.SetPrice(m_author, id, 0, 10), 20022) << "nothing online yet";
    // After Remove answers 20007 the book leaves ListBooks, and GetAuthorBook answers with the
    // same 20014 another author gets.
    EXPECT_EQ(m_books.Remove(m_author, id, 0), 20007);
    EXPECT_TRUE(m_books.ListBooks(m_author).empty());
    EXPECT_EQ(m_books.GetAuthorBook(m_author, id, 0).code, 20014);
}

TEST_F(BookServiceTest, MessagesKeysAndConfigs) {
    const auto a = m_messages.Send(m_author, "标题", "内容");
    const auto b = m_messages.Send(m_author, "第二条", "内容");
    m_messages.Send(m_other, "别人的", "内容");
    // Sending to an account that is not registered returns 0 instead of a message id.
    EXPECT_EQ(m_messages.Send("+8600000000000", "nobody", ""), 0);
    EXPECT_EQ(m_messages.UnreadCount(m_author), 2);
    EXPECT_EQ(m_messages.GetSince(m_author, 0, 100).messages.size(), 2u);
    // GetSince returns messages after the given id, so after a only b comes back, and its last
    // argument caps the count, here at 1.
    EXPECT_EQ(m_messages.GetSince(m_author, a, 100).messages.at(0).id, b);
    EXPECT_EQ(m_messages.GetSince(m_author, 0, 1).messages.size(), 1u);
    EXPECT_EQ(m_messages.MarkRead(m_author, a, a), 20103);
    // Another author's ids change nothing, and succeed as a repeat would.
    EXPECT_EQ(m_messages.MarkRead(m_other, a, b), 20103) << "not theirs";
    EXPECT_EQ(m_messages.Delete(m_other, b), 20101);
    const auto untouched = m_messages.GetAll(m_author).messages;
    ASSERT_EQ(untouched.size(), 2u);
    EXPECT_EQ(untouched[1].read, 0u);
    EXPECT_EQ(untouched[1].deleted, 0u);
    // After the owner marks a read and deletes b, UnreadCount is 0 and GetAll still lists both, b
    // flagged deleted.
    EXPECT_EQ(m_messages.Delete(m_author, b), 20101);
    EXPECT_EQ(m_messages.UnreadCount(m_author), 0);
    const auto all = m_messages.GetAll(m_author).messages;
    ASSERT_EQ(all.size(), 2u);
    // The stored content is JSON built from the title and body given to Send.
    EXPECT_EQ(all[0].content, R"({"title":"标题","content":"内容"})");
    EXPECT_EQ(all[0].read, 1u);
    EXPECT_EQ(all[1].deleted, 1u);

    // NewKey gives a 32-byte key that only its owner can fetch back with GetKey.
    const auto key = m_keys.NewKey(m_author);
    ASSERT_EQ(key.code, 20049);
    EXPECT_EQ(key.key.size(), 32u);
    EXPECT_EQ(m_keys.GetKey(m_author, key.cryptoId).key, key.key);
    EXPECT_EQ(m_keys.GetKey(m_other, key.cryptoId).code, 20050);

    // Get on a name never set answers 20059; each Set returns a stamp greater than the one before,
    // and Get returns the latest content with that stamp.
    EXPECT_EQ(m_configs.Get("save_book_cfg").code, 20059);
    const auto first = m_configs.Set("save_book_cfg", "a");
    const auto second = m_configs.Set("save_book_cfg", "b");
    EXPECT_GT(second, first);
    EXPECT_EQ(m_configs.Get("save_book_cfg").content, "b");
    EXPECT_EQ(m_configs.Get("save_book_cfg").stamp, second);
}

TEST_F(BookServiceTest, PublishingChaptersMakesTheCurrentCopyTheReadersCopy) {
    const std::int64_t id = NewBook(m_author);
    std::string error;
    // PublishChapters fails for a book with nothing saved and for an id with no book.
    EXPECT_FALSE(m_books.PublishChapters(id, 1, error)) << "nothing saved yet";
    EXPECT_FALSE(m_books.PublishChapters(id + 1000, 1, error)) << "no such book";
    ASSERT_EQ(Save(id, 0, "three chapters").code, 20005);
    // Publishing sets published, onlineState 1 and lastPublishedChapter to the chapter argument,
    // and makes the current version the readers' copy.
    ASSERT_TRUE(m_books.PublishChapters(id, 1, error)) << error;
    auto record = *m_books.GetRecord(id);
    EXPECT_EQ(record.published, 1);
    EXPECT_EQ(record.onlineState, 1);
    EXPECT_EQ(record.lastPublishedChapter, 1u);
    // Later saves are the author's; readers keep the published copy.
    ASSERT_EQ(Save(id, 1, "three chapters, edited").code, 20005);
    EXPECT_EQ(m_books.GetPublished(id, -1).content.bytes, "three chapters");
    // The published detail keeps version 1 and chapter 1 after the author's later save.
    const auto detail = m_books.GetPublishedDetail(id);
    ASSERT_TRUE(detail.has_value());
    EXPECT_EQ(detail->version, 1u);
    EXPECT_EQ(detail->lastChapter, 1u);
    // Publishing again takes the newer copy and chapter.
    ASSERT_TRUE(m_books.PublishChapters(id, 2, error)) << error;
    EXPECT_EQ(m_books.GetPublished(id, -1).content.bytes, "three chapters, edited");
    EXPECT_EQ(m_books.GetRecord(id)->lastPublishedChapter, 2u);
    // Not while a submission waits.
    ASSERT_EQ(m_books.NewPenName(m_author, id, "夜行人"), 20121);
    ASSERT_EQ(m_books.ReviewCommit(m_author, id, 2, 2, {"一", "二", "三"}), 20010);
    // PublishChapters fails while a review submission is pending.
    EXPECT_FALSE(m_books.PublishChapters(id, 2, error));
}

TEST_F(BookServiceTest, TheDemoBookIsPublishedWithChangesAfterIt) {
    const std::string demo = Register(platform::SeedData::kDemoAccount, "pw123456").account;
    std::string error;
    // EnsureSeeded runs twice to show a second run adds nothing: the demo account still holds one
    // book.
    ASSERT_TRUE(platform::DemoBook::EnsureSeeded(m_storage, m_books, error)) << error;
    ASSERT_TRUE(platform::DemoBook::EnsureSeeded(m_storage, m_books, error)) << error;
    const auto books = m_books.ListBooks(demo);
    ASSERT_EQ(books.size(), 1u) << "seeded once";
    const auto& record = books[0];
    EXPECT_EQ(record.name, platform::DemoBook::kName);
    EXPECT_EQ(record.type, 1);
    EXPECT_EQ(record.published, 1);
    EXPECT_EQ(record.onlineState, 1);
    EXPECT_EQ(record.lastPublishedChapter, 1u);
    EXPECT_EQ(record.version, 2u);
    // The readers' copy and the author's decode to the two texts.
    auto decode = [](const platform::BookContent& content) {
        std::string text;
        core::Buffer bytes(content.bytes.data(), content.bytes.size());
        EXPECT_EQ(book::BookContentCodec::Decode(std::move(bytes), content.compressed,
                                                 content.encryptPolicy, content.cryptoId,
                                                 std::nullopt, text),
                  book::BookContentCodec::DecodeError::None);
        return text;
    };
    const std::string published = decode(m_books.GetPublished(record.bookId, -1).content);
    const std::string current = decode(m_books.GetAuthorBook(demo, record.bookId, 2).content);
    EXPECT_EQ(published, platform::DemoBook::PublishedXml(record.bookId));
    EXPECT_EQ(current, platform::DemoBook::CurrentXml(record.bookId));
    for (const std::string& text : {published, current}) {
        const auto loaded = book::BookFromXml(text);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->GetChapterCount(), 3);
        EXPECT_EQ(loaded->GetChapterName(1), "来客");
    }
}

} // namespace
