// The book service against a real yarnly-local: the author's list, creating,
// saving (with the content encoding the cloud configuration asks for),
// fetching, removing, review, properties and pen name, the published copy,
// author messages with the poller, and the upgrade check.

#include "book/BookXml.h"
#include "protocol/C2M_Req.h"
#include "services/CAppService.h"
#include "services/MessagePoller.h"
#include "support/network/ErrorCodes.h"
#include "tests/common/BookGenerator.h"
#include "tests/common/PlatformTest.h"
#include "tests/services/AppHarness.h"

#include <atomic>
#include <rapidjson/document.h>
#include <thread>
#include <tuple>

#include <gtest/gtest.h>

namespace {

using services::CAppService;
using servicestest::AppHarness;
using servicestest::RecordingSink;
using testkit::PlatformFixture;
using Shown = RecordingSink::Shown;

using servicestest::kErrorIcon;

// Drives CAppService against a running local platform through AppHarness. Each test logs in the
// demo author and first drains whatever was shown, so it sees only its own messages. Admin
// endpoints set the save configuration, make the main service fail chosen messages, write raw
// stored content, publish books and post messages. StoredContent reads back the server's copy, so
// tests can compare it with the client's record. Most tests end by checking that nothing else was
// shown. The last test needs no server and feeds the upgrade and detail answer parsers directly.
rapidjson::Document ParseJson(const std::string& text) {
    rapidjson::Document document;
    document.Parse(text.c_str());
    return document;
}

class Books : public testkit::PlatformTest {
protected:
    // Start, registry refresh and login must succeed in this order, because App requests need
    // known server addresses and a session. The final TakeShown discards anything shown during
    // login.
    void SetUp() override {
        harness = std::make_unique<AppHarness>(servicestest::EntriesFor(P()));
        ASSERT_TRUE(harness->Start());
        ASSERT_TRUE(harness->registry.RefreshAll());
        ASSERT_TRUE(App().Login(P().DemoAccount(), P().DemoPassword(), false));
        TakeShown();
    }

    CAppService& App() { return harness->app; }
    std::vector<Shown> TakeShown() { return harness->sink.Take(); }

    // Stores the save_book_cfg entry as a JSON object with compress, encrypt and policy. The test
    // that changes it once per case calls RequestCloudConfig after each change so the client works
    // from the new values.
    static void SetSaveConfig(bool compress, bool encrypt, int policy) {
        const std::string content = std::string("{\"compress\":") + (compress ? "true" : "false") +
                                    ",\"encrypt\":" + (encrypt ? "true" : "false") +
                                    ",\"policy\":" + std::to_string(policy) + "}";
        ASSERT_EQ(P().AdminPost("/admin/config", {{"name", "save_book_cfg"}, {"content", content}})
                      .status,
                  200);
    }

    // A new book of the demo author; its id.
    std::int64_t NewBook(const std::string& name) {
        // The id is read from the end of the book list after creation, and -1 is returned when the
        // list is empty.
        const core::ServiceResult made =
            App().RequestMyBookNew(1, name, "", "简介", "都市", "默认");
        EXPECT_TRUE(made) << made.error;
        const auto books = App().BookList();
        EXPECT_FALSE(books.empty());
        return books.empty() ? -1 : books.back().bookId;
    }

    // What the server holds of a book's author copy.
    struct Stored {
        // Every field starts at -1, a value no case expects, so an unreadable admin reply shows up
        // as failed comparisons.
        std::int64_t cryptoId = -1;
        int policy = -1;
        int compressed = -1;
        std::int64_t size = -1;
        std::int64_t version = -1;
        std::optional<std::string> xml;
    };
    // Reads the admin view of the author copy. A reply that is not an object with a size is
    // recorded as a test failure and returned with every field at -1 and no xml. The xml member is
    // optional and is copied only when present.
    static Stored StoredContent(std::int64_t bookId) {
        const auto reply = P().AdminGet("/admin/book/content", {{"id", std::to_string(bookId)}});
        const rapidjson::Document d = ParseJson(reply.body);
        Stored stored;
        EXPECT_TRUE(d.IsObject() && d.HasMember("size")) << reply.body;
        if (!d.IsObject() || !d.HasMember("size")) {
            return stored;
        }
        stored.cryptoId = d["cryptoid"].GetInt64();
        stored.policy = d["encryptpolicy"].GetInt();
        stored.compressed = d["compressed"].GetInt();
        stored.size = d["size"].GetInt64();
        stored.version = d["version"].GetInt64();
        if (d.HasMember("xml")) {
            stored.xml = d["xml"].GetString();
        }
        return stored;
    }
    // The parsed reply is returned unchecked, and callers index its book object directly.
    static rapidjson::Document AdminBook(std::int64_t bookId) {
        return ParseJson(P().AdminGet("/admin/book", {{"id", std::to_string(bookId)}}).body);
    }

    // Serialises a generated book with the given item count and seed into the XML text that saves
    // send.
    static std::string BookXml(int items, std::uint32_t seed) {
        return book::BookToXml(testkit::GenerateBook(items, seed).get());
    }

    // Owned per test and rebuilt in each SetUp, so no server state in the client carries over
    // between tests.
    std::unique_ptr<AppHarness> harness;
};

TEST_F(Books, NewSaveFetchAndRemoveKeepTheListInStep) {
    SetSaveConfig(true, true, 1);
    ASSERT_TRUE(App().RequestMyBookList());
    const std::size_t before = App().BookList().size();
    const std::int64_t id = NewBook("雨夜");
    // The client's list grows by one from the creation alone, before any new list request.
    ASSERT_EQ(App().BookList().size(), before + 1);
    const auto record = App().FindBookInfo(id);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->name, "雨夜");
    EXPECT_EQ(record->authorAccount, P().DemoAccount());
    // The creator learns its book from the reply, not from the list's end.
    BookInfo created;
    ASSERT_TRUE(App().RequestMyBookNew(1, "晨光", "", "简介", "都市", "默认", &created));
    EXPECT_EQ(created.name, "晨光");
    EXPECT_NE(created.bookId, id);
    ASSERT_TRUE(App().FindBookInfo(created.bookId));
    // Removing the second book at once brings the count back to before + 1, so the last removal
    // can expect exactly before.
    ASSERT_TRUE(App().RequestMyBookRemove(created.bookId, created.version));

    const std::string xml = BookXml(30, 7);
    ASSERT_TRUE(App().RequestMyBookSave(id, xml, 10000));
    // A successful save raises the local record's version by one.
    EXPECT_EQ(App().FindBookInfo(id)->version, record->version + 1);
    // A fresh list agrees with what the save left in the record.
    ASSERT_TRUE(App().RequestMyBookList());
    const auto listed = App().FindBookInfo(id);
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->version, record->version + 1);
    // Under policy 1 the listed crypto id must equal the key id the server stored with the
    // content.
    EXPECT_EQ(listed->cryptoId, StoredContent(id).cryptoId);
    EXPECT_EQ(listed->encryptPolicy, 1);

    std::string fetched;
    ASSERT_TRUE(App().RequestMyBookGet(id, fetched));
    EXPECT_EQ(fetched, xml);

    // Removal takes the book's current version, which is the one the fresh list reported.
    ASSERT_TRUE(App().RequestMyBookRemove(id, listed->version));
    EXPECT_FALSE(App().FindBookInfo(id));
    EXPECT_EQ(App().BookList().size(), before);
    EXPECT_TRUE(TakeShown().empty());

    // A refused removal: the server's text is shown once, and the failure
    // carries nothing more to show (the book list would show it again).
    const core::ServiceResult again = App().RequestMyBookRemove(id, listed->version);
    EXPECT_FALSE(again.ok);
    EXPECT_EQ(again.error, "");
    const auto shown = TakeShown();
    ASSERT_EQ(shown.size(), 1u);
    // The shown text must differ from this fixed text, so it has to come from the server's own
    // reply.
    EXPECT_NE(shown.front().text, "服务器未接受请求");
}

// Every combination of the save configuration, over books of every shape:
// what reaches the server is what the configuration asks for, and the fetch
// gives back the identical text.
TEST_F(Books, SaveAndFetchGiveBackTheIdenticalTextUnderEveryConfiguration) {
    struct Case {
        const char* name;
        bool compress;
        bool encrypt;
        int policy;
        int items;
        int storedCompressed;
        int storedPolicy;
    };
    // Policy 2 asks for encryption yet stores policy 0, so in these cases only policy 1 enciphers,
    // while compression follows the compress flag alone.
    const Case cases[] = {
        {"PlainSmall", false, false, 1, 1, 0, 0},
        {"CompressedOnly", true, false, 1, 200, 1, 0},
        {"EncipheredOnly", false, true, 1, 200, 0, 1},
        {"EncryptWithPolicyTwoStaysPlain", true, true, 2, 50, 1, 0},
        {"BothLarge", true, true, 1, 10000, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetSaveConfig(c.compress, c.encrypt, c.policy);
        // The client is asked to fetch the configuration again so this case's save uses the values
        // just posted.
        ASSERT_TRUE(App().RequestCloudConfig());
        const std::int64_t id = NewBook(c.name);
        const std::string xml = BookXml(c.items, static_cast<std::uint32_t>(c.items));
        ASSERT_TRUE(App().RequestMyBookSave(id, xml, 10000));
        const Stored stored = StoredContent(id);
        EXPECT_EQ(stored.compressed, c.storedCompressed);
        EXPECT_EQ(stored.policy, c.storedPolicy);
        // A key id above zero is stored exactly when the content is enciphered.
        EXPECT_EQ(stored.cryptoId > 0, c.storedPolicy == 1);
        if (c.storedPolicy == 1) {
            // Enciphered content is stored as whole 8-byte blocks.
            EXPECT_EQ(stored.size % 8, 0);
        }
        if (!c.compress && !c.encrypt) {
            // With neither step, the stored size is the XML's byte length unchanged.
            EXPECT_EQ(stored.size, static_cast<std::int64_t>(xml.size()));
        }
        // The platform decodes with the same code and the key it issued.
        ASSERT_TRUE(stored.xml);
        EXPECT_EQ(*stored.xml, xml);

        std::string fetched;
        ASSERT_TRUE(App().RequestMyBookGet(id, fetched));
        // The client's fetch must undo whatever the configuration applied and return the same
        // text.
        EXPECT_EQ(fetched, xml);
    }
    EXPECT_TRUE(TakeShown().empty());
}

TEST_F(Books, FirstEncipheredSaveMakesAKeyAndLaterSavesKeepIt) {
    SetSaveConfig(true, true, 1);
    const std::int64_t id = NewBook("钥匙");
    // A new book has crypto id 0 until its first enciphered save.
    ASSERT_EQ(App().FindBookInfo(id)->cryptoId, 0);
    ASSERT_TRUE(App().RequestMyBookSave(id, BookXml(20, 1), 10000));
    const Stored first = StoredContent(id);
    EXPECT_GT(first.cryptoId, 0);
    EXPECT_EQ(first.policy, 1);
    EXPECT_EQ(first.compressed, 1);
    EXPECT_EQ(first.size % 8, 0);
    // The save writes the issued key id into the local record as well.
    EXPECT_EQ(App().FindBookInfo(id)->cryptoId, first.cryptoId);

    // The key already held is asked for again, not a new one: a refused new
    // key would show up as an unenciphered save.
    ASSERT_EQ(
        P().AdminPost("/admin/fault",
                      {{"service", "main"}, {"result_code", "20050"}, {"message_id", "0x2140"}})
            .status,
        200);
    const std::string second = BookXml(25, 2);
    ASSERT_TRUE(App().RequestMyBookSave(id, second, 10000));
    const Stored again = StoredContent(id);
    // The same crypto id with policy 1, despite the injected refusal, shows that the second save
    // reused the key the book already had.
    EXPECT_EQ(again.cryptoId, first.cryptoId);
    EXPECT_EQ(again.policy, 1);
    EXPECT_EQ(again.xml, second);
}

// The save threads save different books at once, each asking for its own
// key: every book reaches the server under its own key and comes back whole.
TEST_F(Books, BooksSavedFromSeveralThreadsAtOnceEachKeepTheirOwnKey) {
    SetSaveConfig(true, true, 1);
    constexpr int kThreads = 4;
    constexpr int kSaves = 3;
    std::vector<std::int64_t> ids;
    for (int t = 0; t < kThreads; ++t) {
        ids.push_back(NewBook("并发" + std::to_string(t)));
    }
    std::vector<std::string> last(kThreads);
    std::atomic<int> failures{0};
    {
        // The jthreads join when this vector leaves the block, so the checks below run only after
        // every save has finished.
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < kSaves; ++i) {
                    const std::string xml =
                        BookXml(20 + i, static_cast<std::uint32_t>(t * 10 + i + 1));
                    if (!App().RequestMyBookSave(ids[static_cast<std::size_t>(t)], xml, 10000)) {
                        // failures is atomic because all threads increment it concurrently.
                        ++failures;
                    }
                    // Each thread writes only its own slot, and the slots are read after the join.
                    last[static_cast<std::size_t>(t)] = xml;
                }
            });
        }
    }
    EXPECT_EQ(failures, 0);
    for (int t = 0; t < kThreads; ++t) {
        const std::int64_t id = ids[static_cast<std::size_t>(t)];
        const Stored stored = StoredContent(id);
        EXPECT_EQ(stored.policy, 1) << t;
        // Each book's stored text must match its own thread's last save, which holds only if every
        // book was enciphered and decoded under its own key.
        EXPECT_EQ(stored.xml, last[static_cast<std::size_t>(t)]) << t;
        std::string fetched;
        ASSERT_TRUE(App().RequestMyBookGet(id, fetched)) << t;
        EXPECT_EQ(fetched, last[static_cast<std::size_t>(t)]) << t;
    }
}

TEST_F(Books, AFailedKeyRequestSendsTheContentCompressedButNotEnciphered) {
    SetSaveConfig(true, true, 1);
    const std::int64_t id = NewBook("无钥匙");
    // The main service is made to answer message 0x2140 with result 20050 for this save.
    ASSERT_EQ(
        P().AdminPost("/admin/fault",
                      {{"service", "main"}, {"result_code", "20050"}, {"message_id", "0x2140"}})
            .status,
        200);
    const std::string xml = BookXml(40, 3);
    // The save still succeeds: it is stored compressed but with policy 0 and crypto id 0.
    ASSERT_TRUE(App().RequestMyBookSave(id, xml, 10000));
    const Stored stored = StoredContent(id);
    EXPECT_EQ(stored.cryptoId, 0);
    EXPECT_EQ(stored.policy, 0);
    EXPECT_EQ(stored.compressed, 1);
    EXPECT_EQ(stored.xml, xml);
    // The fault is cleared so the fetch runs normally.
    P().AdminPost("/admin/fault/clear");
    std::string fetched;
    ASSERT_TRUE(App().RequestMyBookGet(id, fetched));
    EXPECT_EQ(fetched, xml);
}

TEST_F(Books, UncompressedEncipheredContentIsPaddedToWholeBlocks) {
    SetSaveConfig(false, true, 1);
    const std::int64_t id = NewBook("补齐");
    // Texts of every remainder modulo 8.
    std::string xml = BookXml(1, 9);
    // Appending 0 to 7 newlines walks the length through every remainder modulo 8. For example, a
    // 101-byte text is stored as (101 + 7) / 8 * 8 = 104 bytes, and a multiple of 8 stays as it
    // is.
    for (int extra = 0; extra < 8; ++extra) {
        SCOPED_TRACE(extra);
        const std::string text = xml + std::string(static_cast<std::size_t>(extra), '\n');
        ASSERT_TRUE(App().RequestMyBookSave(id, text, 10000));
        const Stored stored = StoredContent(id);
        EXPECT_EQ(stored.size, static_cast<std::int64_t>((text.size() + 7) / 8 * 8));
        EXPECT_EQ(stored.compressed, 0);
        EXPECT_EQ(stored.policy, 1);
    }
}

TEST_F(Books, RefusedSavesAndFetchesShowWhy) {
    SetSaveConfig(true, true, 1);
    const std::int64_t id = NewBook("拒绝");
    const std::string xml = BookXml(5, 5);
    struct Case {
        const char* name;
        std::function<core::ServiceResult()> run;
        std::string text;
    };
    // The failed fetch must leave out untouched, which is checked after the loop.
    std::string out = "unchanged";
    const Case cases[] = {
        {"NotABook", [&] { return App().RequestMyBookSave(id, "<html>no</html>", 10000); },
         "书本信息异常，格式异常，请重试"},
        {"SaveOfAnUnknownBook", [&] { return App().RequestMyBookSave(id + 100000, xml, 10000); },
         "书本信息异常，没有这个编号的书"},
        {"FetchOfAnUnknownBook", [&] { return App().RequestMyBookGet(id + 100000, out); },
         "书本信息异常，没有这个编号的书"},
    };
    for (const Case& c : cases) {
        const core::ServiceResult result = c.run();
        EXPECT_FALSE(result.ok) << c.name;
        EXPECT_EQ(result.error, c.text) << c.name;
        // Each refusal is both returned as the error and shown exactly once with the error icon.
        EXPECT_EQ(TakeShown(), (std::vector<Shown>{{c.text, kErrorIcon}})) << c.name;
    }
    EXPECT_EQ(out, "unchanged");
    // No refused save advanced the version: the server's stored version still matches the client's
    // record.
    EXPECT_EQ(StoredContent(id).version, App().FindBookInfo(id)->version);
}

TEST_F(Books, DamagedContentOnTheServerOpensNothing) {
    const std::int64_t id = NewBook("损坏");
    // The bytes are written straight into the stored content with the compressed flag set,
    // bypassing the client's encoding.
    ASSERT_EQ(P().AdminPost("/admin/book/content", {{"book", std::to_string(id)},
                                                    {"hex", "78da0badbeef0badbeef"},
                                                    {"compressed", "1"}})
                  .status,
              200);
    std::string out = "unchanged";
    const core::ServiceResult result = App().RequestMyBookGet(id, out);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "数据损坏，无法正确释放解析！！！");
    EXPECT_EQ(TakeShown(), (std::vector<Shown>{{"数据损坏，无法正确释放解析！！！", kErrorIcon}}));
    // The fetch reports the content as damaged, shows that text once and leaves out as it was.
    EXPECT_EQ(out, "unchanged");
}

TEST_F(Books, PolicyZeroContentWithAKeyIsReadThroughItsAesBlock) {
    const std::int64_t id = NewBook("旧格式");
    // The editors' side takes the text as a form field of limited size.
    const std::string xml = BookXml(2, 11);
    // The AES treatment covers only the first 16 bytes, so the text must be longer than one block
    // for the test to matter.
    ASSERT_GT(xml.size(), 16u);
    for (const char* compress : {"0", "1"}) {
        SCOPED_TRACE(compress);
        // The platform stores the text with policy 0 and a key, once uncompressed and once
        // compressed. The list request that follows picks up the new policy and key id.
        const auto reply = P().AdminPost("/admin/book/content", {{"book", std::to_string(id)},
                                                                 {"xml", xml},
                                                                 {"compress", compress},
                                                                 {"cipher", "aes"}});
        ASSERT_EQ(reply.status, 200) << reply.body;
        ASSERT_TRUE(App().RequestMyBookList());
        EXPECT_EQ(App().FindBookInfo(id)->encryptPolicy, 0);
        // Policy 0 with a nonzero crypto id is the case the client must read back through the AES
        // block.
        EXPECT_GT(App().FindBookInfo(id)->cryptoId, 0);
        std::string fetched;
        ASSERT_TRUE(App().RequestMyBookGet(id, fetched));
        EXPECT_EQ(fetched, xml);
    }
}

TEST_F(Books, PropertiesReachTheServerAndTheRecord) {
    const std::int64_t id = NewBook("属性");
    ASSERT_TRUE(App().SetMyBookName(id, "新名字"));
    ASSERT_TRUE(App().SetMyBookCover(id, "cover-fid"));
    ASSERT_TRUE(App().SetMyBookDesc(id, "新的简介"));
    ASSERT_TRUE(App().SetMyBookLabel(id, "悬疑"));
    ASSERT_TRUE(App().SetMyBookStyle(id, "水墨"));
    const auto record = App().FindBookInfo(id);
    EXPECT_EQ(record->name, "新名字");
    EXPECT_EQ(record->cover, "cover-fid");
    EXPECT_EQ(record->description, "新的简介");
    EXPECT_EQ(record->label, "悬疑");
    EXPECT_EQ(record->style, "水墨");
    // A fresh list agrees (its update time is the server's own).
    ASSERT_TRUE(App().RequestMyBookList());
    const auto listed = App().FindBookInfo(id);
    // std::tie compares all five properties at once between the fresh list and the earlier record.
    EXPECT_EQ(
        std::tie(listed->name, listed->cover, listed->description, listed->label, listed->style),
        std::tie(record->name, record->cover, record->description, record->label, record->style));

    // The type: "0" wins over "1"; a value with neither changes nothing (the
    // server refuses it, and the refusal has been shown by its handler).
    struct TypeCase {
        const char* value;
        bool accepted;
        int type;
    };
    const TypeCase types[] = {
        {"0", true, 0}, {"1", true, 1}, {"10", true, 0}, {"x1", true, 1}, {"yes", false, 1}};
    for (const TypeCase& c : types) {
        const core::ServiceResult result =
            App().SetMyBookStyle(id, c.value, services::StyleKey::Type);
        EXPECT_EQ(result.ok, c.accepted) << c.value;
        EXPECT_EQ(App().FindBookInfo(id)->type, c.type) << c.value;
        // The server's type matches the local record in every case, refused or not.
        EXPECT_EQ(AdminBook(id)["book"]["type"].GetInt(), c.type) << c.value;
        if (!c.accepted) {
            // A refused value carries no error text because its handler has already shown the
            // server's text once.
            EXPECT_EQ(result.error, "") << c.value;
            EXPECT_EQ(TakeShown().size(), 1u) << c.value;
        }
    }

    ASSERT_TRUE(App().SetMyBookAuthorPenName(id, "夜行人"));
    EXPECT_EQ(std::string(AdminBook(id)["book"]["penname"].GetString()), "夜行人");

    const core::ServiceResult missing = App().SetMyBookName(id + 100000, "无");
    // An unknown book id returns this fixed text and also shows it.
    EXPECT_EQ(missing.error, "书本信息不存在，不能修改!");
    EXPECT_EQ(TakeShown(), (std::vector<Shown>{{"书本信息不存在，不能修改!", kErrorIcon}}));
}

TEST_F(Books, ReviewPublishingAndThePublishedCopy) {
    SetSaveConfig(true, true, 1);
    const std::int64_t id = NewBook("发布");
    const std::string xml = BookXml(80, 21);
    ASSERT_TRUE(App().RequestMyBookSave(id, xml, 10000));
    const auto saved = App().FindBookInfo(id);
    ASSERT_TRUE(App().SetMyBookAuthorPenName(id, "发布者"));
    // The commit names the version that the save produced.
    ASSERT_TRUE(App().RequestMyBookReviewCommit(id, saved->version, 0, {"第一章"}));
    // The reply's handler asked for the list again.
    EXPECT_EQ(App().FindBookInfo(id)->reviewState, 1);
    const std::uint32_t reviewValue = App().FindBookInfo(id)->reviewValue;
    // The value passed is the one the record received after the commit; removing it moves the
    // state to 4.
    ASSERT_TRUE(App().RequestMyBookReviewRemove(id, reviewValue));
    EXPECT_EQ(App().FindBookInfo(id)->reviewState, 4);

    ASSERT_TRUE(App().RequestMyBookReviewCommit(id, saved->version, 0, {"第一章"}));
    const std::string bookParam = std::to_string(id);
    // The platform then passes the commit and publishes the book, which makes the published copy
    // available.
    ASSERT_EQ(P().AdminPost("/admin/review/pass", {{"book", bookParam}}).status, 200);
    ASSERT_EQ(P().AdminPost("/admin/publish", {{"book", bookParam}}).status, 200);

    std::string version;
    services::PublishedDetail detail;
    ASSERT_TRUE(App().RequestGetBookDetail(id, version, detail));
    // The published version is the saved version.
    EXPECT_EQ(version, std::to_string(saved->version));
    EXPECT_EQ(detail.encryptPolicy, 1);
    std::string published;
    // The version comes back as text and is parsed to an int for the content request.
    ASSERT_TRUE(App().RequestGetBook(id, std::stoi(version), detail, published));
    EXPECT_EQ(published, xml);

    // A negative book id is rejected with this text for both the detail request and the content
    // request.
    EXPECT_EQ(App().RequestGetBookDetail(-1, version, detail).error, "bookid无效");
    EXPECT_EQ(App().RequestGetBook(-1, 1, detail, published).error, "bookid无效");
    const core::ServiceResult unpublished =
        App().RequestGetBookDetail(NewBook("未发布"), version, detail);
    EXPECT_FALSE(unpublished.ok);
    EXPECT_EQ(unpublished.error, "书籍不存在或尚未发布");
    EXPECT_TRUE(TakeShown().empty());
}

TEST_F(Books, MessagesArePolledOnceEach) {
    // A fresh author, so that the messages are this test's own.
    const std::string phone = "+8613700137001";
    ASSERT_EQ(P().AdminPost("/admin/account",
                            {{"account", phone}, {"password", "pw"}, {"nickname", "读信"}})
                  .status,
              200);
    ASSERT_TRUE(App().Login(phone, "pw", false));
    // The session and signature are captured after this login, because the poller and the direct
    // message requests need them.
    const SessionInfo session = App().Session();
    const std::string signature = App().SessionSignature();

    services::MessagePoller poller(App());
    // Without credentials nothing is asked.
    EXPECT_FALSE(poller.Poll());
    // A start of -1 and a count of 0 are both refused.
    EXPECT_FALSE(
        App().RequestGetMessages(session.account, signature, session.token, -1, 100, false));
    EXPECT_FALSE(App().RequestGetMessages(session.account, signature, session.token, 0, 0, false));

    poller.SetCredentials(session.account, signature, session.token);
    // With credentials but no messages yet, Poll reports nothing new.
    EXPECT_FALSE(poller.Poll());
    for (const char* title : {"审核通过", "欢迎"}) {
        ASSERT_EQ(P().AdminPost("/admin/message",
                                {{"account", phone}, {"title", title}, {"content", "正文"}})
                      .status,
                  200);
    }
    // Poll returns true once the two posted messages arrive, and both count as unread.
    EXPECT_TRUE(poller.Poll());
    EXPECT_EQ(poller.GetUnreadCount(), 2);
    ASSERT_EQ(App().Messages().size(), 2u);

    // A reply that repeats held ids adds nothing.
    ASSERT_TRUE(App().RequestGetMessages(session.account, signature, session.token, 0, 100, false));
    EXPECT_EQ(App().Messages().size(), 2u);
    EXPECT_EQ(App().MessageCount(), 2);

    // Marking one read shows in the next full list; the poller recounts only
    // when the list grows.
    const std::int64_t firstId = App().Messages().front().id;
    ASSERT_TRUE(App().RequestAuthorSetReadMessage(static_cast<std::uint64_t>(firstId),
                                                  static_cast<std::uint64_t>(firstId)));
    ASSERT_TRUE(App().RequestAuthorMessages(session.account, signature, session.token, 0, 2, true));
    // After ResetUnread and with no new message, Poll reports nothing. The third message then
    // makes it true with 2 unread, which leaves out the one marked read.
    poller.ResetUnread();
    EXPECT_FALSE(poller.Poll());
    ASSERT_EQ(P().AdminPost("/admin/message",
                            {{"account", phone}, {"title", "第三封"}, {"content", "正文"}})
                  .status,
              200);
    EXPECT_TRUE(poller.Poll());
    EXPECT_EQ(poller.GetUnreadCount(), 2);

    poller.SetCredentials("", "", "");
    // Clearing the credentials drops the unread count to 0.
    EXPECT_EQ(poller.GetUnreadCount(), 0);
    EXPECT_TRUE(TakeShown().empty());
}

// Messages belong to the author who was logged in: after a logout and a
// login as another author in the same run, none of the first author's are
// shown or counted, and the next poll does not start after their newest id.
TEST_F(Books, MessagesDoNotOutliveTheirAuthorsSession) {
    const std::string first = "+8613700137002";
    const std::string second = "+8613700137003";
    for (const std::string& phone : {first, second}) {
        ASSERT_EQ(P().AdminPost("/admin/account",
                                {{"account", phone}, {"password", "pw"}, {"nickname", "换人"}})
                      .status,
                  200);
    }
    for (const char* title : {"一", "二", "三"}) {
        ASSERT_EQ(P().AdminPost("/admin/message",
                                {{"account", first}, {"title", title}, {"content", "正文"}})
                      .status,
                  200);
    }
    services::MessagePoller poller(App());
    // Each login gives the poller the new session's account, signature and token.
    auto logIn = [&](const std::string& phone) {
        ASSERT_TRUE(App().Login(phone, "pw", false));
        const SessionInfo session = App().Session();
        poller.SetCredentials(session.account, App().SessionSignature(), session.token);
    };
    logIn(first);
    EXPECT_TRUE(poller.Poll());
    ASSERT_EQ(App().Messages().size(), 3u);

    ASSERT_TRUE(App().Logout());
    poller.SetCredentials("", "", "");
    // The logout alone empties the message list and its count.
    EXPECT_TRUE(App().Messages().empty());
    EXPECT_EQ(App().MessageCount(), 0);

    ASSERT_EQ(P().AdminPost("/admin/message",
                            {{"account", second}, {"title", "给第二位"}, {"content", "正文"}})
                  .status,
              200);
    logIn(second);
    // Only the second author's single message comes back, so this poll did not start after the
    // first author's newest id.
    EXPECT_TRUE(poller.Poll());
    ASSERT_EQ(App().Messages().size(), 1u);
    EXPECT_NE(App().Messages().front().content.find("给第二位"), std::string::npos);
    EXPECT_EQ(poller.GetUnreadCount(), 1);
    poller.SetCredentials("", "", "");
}

// The web server (type 23) is repaired like the others: requests that find
// it missing from the gate's list, or cannot reach it, are counted, and the
// gate is asked for it again. Until then the published copy and the upgrade
// check would stay off for the whole run.
TEST_F(Books, WebServerMissingOrUnreachableIsAskedForAgain) {
    // A release is published first so that the final upgrade check has something to return.
    ASSERT_EQ(P().AdminPost("/admin/upgrade", {{"package", "bytes"},
                                               {"version", "1.0.0.121"},
                                               {"force", "0"},
                                               {"fromver", "1.0.0.100"},
                                               {"tover", "1.0.0.121"},
                                               {"changelog", "修复"}})
                  .status,
              200);
    services::ServerRegistry& registry = App().Registry();
    // The real web server address is kept for the gate's answer when that type is asked for again.
    const network::ServerAddress web = registry.GetServer(network::kWebServer);
    ASSERT_TRUE(web.Known());
    const struct {
        const char* name;
        std::string listedWeb; // the web server's element in the gate's list
    } cases[] = {
        {"missing from the list", ""},
        {"listed where nothing answers",
         servicestest::ServerJson(network::kWebServer, "127.0.0.1", 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        servicestest::FakeGate gate;
        // The gate's list holds every known server except the web one, plus the case's web
        // element. The last trailing comma is overwritten with the closing bracket.
        std::string list = "[";
        for (const auto& [type, address] : registry.Servers()) {
            if (type != network::kWebServer) {
                list += servicestest::ServerJson(type, address.host, address.port) + ",";
            }
        }
        list += c.listedWeb.empty() ? "" : c.listedWeb + ",";
        list.back() = ']';
        gate.SetList(list);
        // The answer for a single type request gives back the real web server, which lets the
        // retry succeed.
        gate.SetTypeAnswer(servicestest::ServerJson(web.type, web.host, web.port));
        registry.SetGates({gate.Address()});
        ASSERT_TRUE(registry.RefreshAll());

        services::UpgradeInfo info;
        std::string version;
        services::PublishedDetail detail;
        EXPECT_FALSE(App().RequestUpgrade(info));
        EXPECT_FALSE(App().RequestGetBookDetail(1, version, detail));
        EXPECT_FALSE(App().RequestUpgrade(info));
        // Each of the three web requests failed and was counted, whether the server was missing or
        // unreachable.
        EXPECT_EQ(registry.FailureCount(network::kWebServer), 3);
        registry.RetryFailedTypes();
        // The retry asks the gate only for type 23, and the next upgrade check succeeds and resets
        // the count.
        EXPECT_EQ(gate.TypeRequests(), std::vector<std::string>{"23"});
        ASSERT_TRUE(App().RequestUpgrade(info));
        EXPECT_EQ(info.version, "1.0.0.121");
        EXPECT_EQ(registry.FailureCount(network::kWebServer), 0);
    }
    EXPECT_TRUE(TakeShown().empty());
}

TEST_F(Books, UpgradeCheckReadsThePublishedRelease) {
    services::UpgradeInfo info;
    ASSERT_EQ(P().AdminPost("/admin/upgrade", {{"package", "new program bytes"},
                                               {"version", "1.0.0.120"},
                                               {"force", "1"},
                                               {"fromver", "1.0.0.100"},
                                               {"tover", "1.0.0.120"},
                                               {"changelog", "修复"}})
                  .status,
              200);
    ASSERT_TRUE(App().RequestUpgrade(info));
    EXPECT_EQ(info.version, "1.0.0.120");
    EXPECT_TRUE(info.force);
    // 17 is the byte length of the package text "new program bytes".
    EXPECT_EQ(info.size, 17);
    EXPECT_EQ(info.changelog, "修复");
    EXPECT_EQ(info.fromVersion, "1.0.0.100");
    EXPECT_EQ(info.toVersion, "1.0.0.120");
    EXPECT_FALSE(info.fid.empty());
    // The md5 is 32 characters, the hex length of an MD5 digest.
    EXPECT_EQ(info.md5.size(), 32u);
}

TEST(BookServiceAnswers, UpgradeAndDetailAnswersOfTheWrongShape) {
    struct Case {
        const char* name;
        const char* body;
        bool ok;
        const char* error;
    };
    // A malformed envelope and a field of the wrong JSON type, such as force given as text, fail
    // with different texts. A refusal returns the server's own text.
    const Case upgrades[] = {
        {"Refused", R"({"result":false,"err":"没有新版本","data":{}})", false, "没有新版本"},
        {"ResultNotBoolean", R"({"result":"true","err":"","data":{}})", false,
         "解析数据失败，服务器返回数据格式不正确。"},
        {"DataNotObject", R"({"result":true,"err":"","data":[]})", false,
         "解析数据失败，服务器返回数据格式不正确。"},
        {"ForceAsText",
         R"({"result":true,"err":"","data":{"version":"1","fid":"f","fromver":"a","tover":"b",)"
         R"("md5":"m","changelog":"c","force":"1","size":3}})",
         false, "数据解失败！"},
        {"Complete",
         R"({"result":true,"err":"","data":{"version":"1","fid":"f","fromver":"a","tover":"b",)"
         R"("md5":"m","changelog":"c","force":0,"size":3}})",
         true, ""},
    };
    for (const Case& c : upgrades) {
        services::UpgradeInfo info;
        const core::ServiceResult result = services::ReadUpgradeAnswer(c.body, info);
        EXPECT_EQ(result.ok, c.ok) << c.name;
        EXPECT_EQ(result.error, c.error) << c.name;
    }
    const Case details[] = {
        {"NotJson", "<html/>", false, "请求异常，网络响应返回数据格式错误!"},
        {"Refused", R"({"result":false,"error":"书籍不存在","detail":{}})", false, "书籍不存在"},
        {"PolicyAsText",
         R"({"result":true,"error":"","detail":{"version":3,"compress":1,"EncryptPolicy":"1",)"
         R"("cryptoid":5}})",
         false, "数据解失败！"},
        {"Complete",
         R"({"result":true,"error":"","detail":{"version":3,"compress":1,"EncryptPolicy":1,)"
         R"("cryptoid":5}})",
         true, ""},
    };
    for (const Case& c : details) {
        services::PublishedDetail detail;
        std::int64_t version = 0;
        const core::ServiceResult result = services::ReadBookDetail(c.body, detail, version);
        EXPECT_EQ(result.ok, c.ok) << c.name;
        EXPECT_EQ(result.error, c.error) << c.name;
        // Only complete answers are checked for filled values, which must match the body's
        // cryptoid 5, compress 1, policy 1 and version 3.
        if (c.ok) {
            EXPECT_EQ(detail, (services::PublishedDetail{5, 1, 1}));
            EXPECT_EQ(version, 3);
        }
    }
}

} // namespace
