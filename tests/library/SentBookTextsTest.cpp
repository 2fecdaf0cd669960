// The line of texts an editor sent for a book decides whether a copy found on
// the server may be overwritten: a wrong answer either loses another device's
// work unseen or asks the author about their own saves.

#include "library/SentBookTexts.h"

#include <string>

#include <gtest/gtest.h>

namespace {

using library::SentBookTexts;
using Match = SentBookTexts::Match;

// Any id works; the tests only rely on it differing from kSentBook + 1 and from the ids 1 to
// kBooks used for eviction.
constexpr std::int64_t kSentBook = 10001;

TEST(SentBookTexts, CopiesOnTheLineAreTheEditorsOwnAndOthersAreNot) {
    SentBookTexts sent;
    // StartLine seeds the line with the opened text at version 4, so that text is found as Older
    // although Record never saw it.
    sent.StartLine(kSentBook, 4, "<opened/>");
    sent.Record(kSentBook, "<a/>");
    sent.Record(kSentBook, "<b/>");
    // Only the last recorded text is Newest; every earlier text on the line, the opening one
    // included, is Older, and a text never on the line is None.
    const struct {
        const char* copy;
        Match match;
    } cases[] = {
        {"<b/>", Match::Newest},
        {"<a/>", Match::Older},
        {"<opened/>", Match::Older},
        {"<written elsewhere/>", Match::None},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sent.Find(kSentBook, c.copy), c.match) << c.copy;
    }
    EXPECT_EQ(sent.Find(kSentBook + 1, "<b/>"), Match::None) << "another book's line";
    ASSERT_NE(sent.Newest(kSentBook), nullptr);
    EXPECT_EQ(*sent.Newest(kSentBook), "<b/>");

    // Sending an older text again makes it the newest.
    sent.Record(kSentBook, "<a/>");
    // Recording <a/> again puts it on top, and <b/> drops to Older.
    EXPECT_EQ(sent.Find(kSentBook, "<a/>"), Match::Newest);
    EXPECT_EQ(sent.Find(kSentBook, "<b/>"), Match::Older);
}

TEST(SentBookTexts, OpeningAgainStartsANewLine) {
    SentBookTexts sent;
    sent.StartLine(kSentBook, 1);
    // A line started without a text has no newest text until the first Record.
    EXPECT_EQ(sent.Newest(kSentBook), nullptr);
    sent.Record(kSentBook, "<before/>");
    sent.MarkInDoubt(kSentBook);
    sent.Stored(kSentBook, 2);
    // The new StartLine drops the earlier texts, the in-doubt mark and the stored version 2,
    // leaving only the server copy at version 7.
    sent.StartLine(kSentBook, 7, "<server/>");
    EXPECT_EQ(sent.Find(kSentBook, "<before/>"), Match::None);
    EXPECT_EQ(sent.Find(kSentBook, "<server/>"), Match::Newest);
    EXPECT_FALSE(sent.InDoubt(kSentBook));
    EXPECT_EQ(sent.KnownVersion(kSentBook), 7u);
}

TEST(SentBookTexts, TheKnownVersionOnlyMovesForwardWithReplies) {
    SentBookTexts sent;
    EXPECT_FALSE(sent.KnownVersion(kSentBook).has_value()) << "the list's version is used then";
    sent.StartLine(kSentBook, 3);
    sent.Stored(kSentBook, 5);
    // Stored keeps the highest version seen, so the late 4 leaves 5 in place.
    sent.Stored(kSentBook, 4); // a reply that arrived late
    EXPECT_EQ(sent.KnownVersion(kSentBook), 5u);
    sent.Adopt(kSentBook, 9); // found by asking the server
    EXPECT_EQ(sent.KnownVersion(kSentBook), 9u);
}

TEST(SentBookTexts, AnOverwrittenCopyJoinsTheLineBelowTheNewestText) {
    SentBookTexts sent;
    sent.StartLine(kSentBook, 3, "<mine/>");
    sent.MarkInDoubt(kSentBook);
    // Accepting the server copy clears the doubt and takes its version 6, yet the editor's own
    // text stays Newest and the accepted copy is Older.
    sent.AcceptOverwrite(kSentBook, 6, "<theirs/>");
    EXPECT_EQ(sent.Find(kSentBook, "<theirs/>"), Match::Older);
    EXPECT_EQ(sent.Find(kSentBook, "<mine/>"), Match::Newest);
    EXPECT_EQ(sent.KnownVersion(kSentBook), 6u);
    EXPECT_FALSE(sent.InDoubt(kSentBook));
}

TEST(SentBookTexts, MemoryIsBoundedInBooksAndTexts) {
    SentBookTexts sent;
    sent.Record(kSentBook, "<first/>");
    // After <first/>, kDigestsPerBook more texts are recorded, one more than the book keeps, so
    // <first/> falls off while n=0, the oldest of the loop, stays.
    for (std::size_t i = 0; i < SentBookTexts::kDigestsPerBook; ++i) {
        sent.Record(kSentBook, "<text n=\"" + std::to_string(i) + "\"/>");
    }
    EXPECT_EQ(sent.Find(kSentBook, "<first/>"), Match::None) << "beyond the digests kept";
    EXPECT_EQ(sent.Find(kSentBook, "<text n=\"0\"/>"), Match::Older);

    // Recording kBooks other books pushes out kSentBook, the least recently used, while book 1
    // keeps its line.
    for (std::int64_t book = 1; book <= static_cast<std::int64_t>(SentBookTexts::kBooks); ++book) {
        sent.Record(book, "<x/>");
    }
    EXPECT_EQ(sent.Newest(kSentBook), nullptr) << "the least recently used book went";
    EXPECT_EQ(sent.Find(1, "<x/>"), Match::Newest);
}

} // namespace
