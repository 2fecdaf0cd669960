// Signing applications arriving inside saved books: read from the saved
// copy's extension info, plain or enciphered, recorded once, and not raised
// again by the stale copy an author's editor keeps saving after the editors
// decided.

#include "platform/SigningApplications.h"

#include "book/BookContentCodec.h"
#include "book/BookXml.h"
#include "book/JsonValues.h"
#include "publishing/SignApplication.h"
#include "tests/platform/ServiceTestKit.h"

using platform::BookService;
using platform::SigningApplications;
using platform_test::ServiceTest;

namespace {

// Each test starts with one registered author and one new book of theirs whose id is m_id.
class SigningApplicationsTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        m_author = Register("+8613700000011", "pw123456").account;
        BookService::NewBookRequest request;
        request.name = "雾中城";
        request.type = 1;
        const auto reply = m_books.NewBook(m_author, request);
        ASSERT_EQ(reply.code, 20003);
        m_id = reply.record.bookId;
    }

    // The book as the editor would save it, with `extendInfo`.
    std::string BookXml(const std::string& extendInfo) const {
        // A minimal book: one text item at index 0, set as the first item, with a chapter count of
        // 1.
        book::CBook book(m_id, "雾中城", "");
        book.CreateItem("开头", book::kItemText, 0, 0);
        book.SetFirstIndex(0);
        book.SetChapterCount(1);
        EXPECT_TRUE(book.SetExtendInfo(extendInfo));
        return book::BookToXml(&book);
    }

    // Extension info of an application made with these texts.
    static std::string Applied(const std::string& qq, const publishing::BookOutline& outline) {
        // Starts from a pen-name object, then adds the outline and the application; the "state
        // other than 3" case shows that an applied info carries a "signstate" key the platform
        // reads.
        std::string info = R"({"penname":"雾"})";
        EXPECT_TRUE(publishing::WriteOutline(info, outline));
        EXPECT_TRUE(publishing::WriteApplication(info, qq));
        return info;
    }

    // Saves the book as the editor does (enciphered with a key of the author
    // when asked) and lets the platform read it.
    bool SaveAndRead(const std::string& extendInfo, bool enciphered = false) {
        // When enciphered, each save makes a fresh key of the author, and the key parts tie it to
        // this book and author.
        std::optional<book::BookContentCodec::KeyParts> key;
        if (enciphered) {
            const auto made = m_keys.NewKey(m_author);
            EXPECT_GT(made.cryptoId, 0);
            key = book::BookContentCodec::KeyParts{m_id, made.cryptoId, made.key, m_author};
        }
        // The encoder's crypto id, policy and compressed flag are carried into the request so the
        // platform can read the saved copy back.
        const auto encoded = book::BookContentCodec::Encode(BookXml(extendInfo), true, key);
        BookService::SaveRequest request;
        request.bookId = m_id;
        // The version is taken from the current record before each save, so repeated saves in one
        // test keep matching the stored version.
        request.version = static_cast<std::int32_t>(m_books.GetRecord(m_id)->version);
        request.cryptoId = encoded.cryptoId;
        request.encryptPolicy = static_cast<std::int8_t>(encoded.encryptPolicy);
        request.compressed = encoded.compressed;
        const std::string bytes(encoded.content.View());
        request.content = bytes;
        EXPECT_EQ(m_books.Save(m_author, "t1", request).code, 20005);
        // OnBookSaved returns true only when this save recorded a new application, which is what
        // every test checks.
        return m_signing.OnBookSaved(m_id);
    }

    int SignState() { return m_books.GetRecord(m_id)->signState; }

    SigningApplications m_signing{m_storage, m_books, m_keys};
    std::string m_author;
    std::int64_t m_id = 0;
};

const publishing::BookOutline kOutline{"林雾：失忆的侦探", "民国，江南小城",
                                       "一座雾城里的连环失踪案。"};

TEST_F(SigningApplicationsTest, AnApplicationInTheSavedBookIsRecordedAndTheBookAwaitsSigning) {
    // Both passes use the same book; the reset to 0 undoes the state 3 left by the plain pass.
    for (const bool enciphered : {false, true}) {
        SCOPED_TRACE(enciphered ? "enciphered" : "plain");
        std::string error;
        ASSERT_TRUE(m_signing.SetSignState(m_id, 0, error)) << error;
        // Only the outline: no application yet.
        std::string outlineOnly;
        ASSERT_TRUE(publishing::WriteOutline(outlineOnly, kOutline));
        EXPECT_FALSE(SaveAndRead(outlineOnly, enciphered));
        EXPECT_EQ(SignState(), 0);

        // A different qq per pass shows the enciphered pass replaced the plain pass's row rather
        // than adding one.
        const std::string qq = enciphered ? "10002" : "10001";
        EXPECT_TRUE(SaveAndRead(Applied(qq, kOutline), enciphered));
        EXPECT_EQ(SignState(), 3);
        const auto list = m_signing.List();
        ASSERT_EQ(list.size(), 1u) << "one row per book";
        EXPECT_EQ(list[0].bookId, m_id);
        EXPECT_EQ(list[0].owner, m_author);
        EXPECT_EQ(list[0].name, "雾中城");
        EXPECT_EQ(list[0].qq, qq);
        EXPECT_EQ((publishing::BookOutline{list[0].person, list[0].history, list[0].synopsis}),
                  kOutline);
        EXPECT_FALSE(list[0].decided);
        // Further saves of the awaiting book change nothing.
        EXPECT_FALSE(SaveAndRead(Applied(qq, kOutline), enciphered));
    }
}

// Each case is saved in turn on the same book; none moves the state off 0 and none leaves a row.
TEST_F(SigningApplicationsTest, WhatIsNoApplication) {
    const struct {
        const char* name;
        std::string extendInfo;
    } cases[] = {
        {"no qq",
         [] {
             std::string info;
             EXPECT_TRUE(publishing::WriteOutline(info, kOutline));
             EXPECT_TRUE(publishing::WriteApplication(info, ""));
             return info;
         }()},
        {"state other than 3",
         [] {
             std::string info = Applied("10001", kOutline);
             EXPECT_TRUE(book::SetJsonValue(info, "signstate", "0"));
             return info;
         }()},
        {"qq not digits", Applied("10001; DROP TABLE books", kOutline)},
        {"qq too long", Applied(std::string(21, '1'), kOutline)},
        {"extension info not JSON", "{not json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(SaveAndRead(c.extendInfo));
        EXPECT_EQ(SignState(), 0);
    }
    EXPECT_TRUE(m_signing.List().empty());
}

TEST_F(SigningApplicationsTest, SignedOrAwaitingBooksCannotApply) {
    // The states are set through the book service directly, not through the signing service; a
    // valid application saved in any of them returns false and leaves the state as it was.
    for (const int state : {1, 2, 3, 4}) {
        std::string error;
        ASSERT_TRUE(m_books.SetSignState(m_id, static_cast<std::uint16_t>(state), error));
        EXPECT_FALSE(SaveAndRead(Applied("10001", kOutline))) << state;
        EXPECT_EQ(SignState(), state);
    }
    EXPECT_TRUE(m_signing.List().empty());
}

TEST_F(SigningApplicationsTest, ADecidedApplicationIsNotRaisedAgainByTheStaleCopy) {
    ASSERT_TRUE(SaveAndRead(Applied("10001", kOutline)));
    std::string error;
    // State 5 is what marks the application decided in the list.
    ASSERT_TRUE(m_signing.SetSignState(m_id, 5, error)) << error;
    ASSERT_TRUE(m_signing.List().at(0).decided);
    // The author's editor still has "signstate" "3" in the open book.
    EXPECT_FALSE(SaveAndRead(Applied("10001", kOutline)));
    EXPECT_EQ(SignState(), 5);
    // A new application, with a changed outline, is one.
    publishing::BookOutline changed = kOutline;
    changed.synopsis += "真相藏在雾里。";
    // Changing the synopsis makes the saved texts differ from the decided ones, so the state
    // returns to 3 and the single row is replaced by the new, undecided one.
    EXPECT_TRUE(SaveAndRead(Applied("10001", changed)));
    EXPECT_EQ(SignState(), 3);
    const auto list = m_signing.List();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].synopsis, changed.synopsis);
    EXPECT_FALSE(list[0].decided);
}

} // namespace
