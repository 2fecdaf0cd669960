// The book-wide text settings and the one-time conversions of older books.

#include "editor/TextSettings.h"

#include "book/JsonValues.h"
#include "editor/TextRules.h"
#include "editor/WaitSettings.h"
#include "tests/editor/BookNotation.h"

#include <gtest/gtest.h>

namespace {

const std::string kIdeographicSpace = "\xE3\x80\x80";
const std::string kIndent = kIdeographicSpace + kIdeographicSpace;

std::string Value(const book::CBook& book, const std::string& key) {
    book::JsonValues values;
    book::ParseJsonValues(book.GetExtendInfo(), values);
    const auto it = values.find(key);
    return it == values.end() ? "(missing)" : it->second;
}

// A book with a text node, a branch with an option, a branch end, a story
// wait and a chapter end, each text given with a paragraph break.
std::unique_ptr<book::CBook> Sample() {
    auto book = editortest::MakeBook("0t>1 1t?2 2o>3 3t>4 4w>5 5t^6 6t!");
    for (int index : {0, 1, 2, 3, 5, 6}) {
        book->SetText(book->FindItem(index), "first\r\n  second");
    }
    return book;
}

TEST(TextSettings, CentringAndIndentReformatTheTexts) {
    auto book = Sample();
    const std::string wait = book->FindItem(4)->Context();
    const std::string plain = "first\nsecond";
    const std::string indented = kIndent + "first\r\n" + kIndent + "second";

    // Centring removes the indent from every text but the wait's.
    ASSERT_TRUE(editor::ApplyAlignCenter(*book, true));
    EXPECT_EQ(Value(*book, "align_center"), "1");
    for (int index : {0, 1, 2, 3, 5, 6}) {
        EXPECT_EQ(book->FindItem(index)->Context(), plain) << index;
    }
    EXPECT_EQ(book->FindItem(4)->Context(), wait);
    // Asking again for what is already set changes nothing; the indent
    // cannot change while centred.
    EXPECT_FALSE(editor::ApplyAlignCenter(*book, true));
    EXPECT_FALSE(editor::ApplyTextIndent(*book, false));
    EXPECT_EQ(Value(*book, "text_indent"), "(missing)");

    // Left-aligning again: the missing indent setting counts as on, so text
    // nodes get their indent back; options, chapter ends and branch ends do
    // not.
    ASSERT_TRUE(editor::ApplyAlignCenter(*book, false));
    EXPECT_EQ(Value(*book, "align_center"), "0");
    const std::pair<int, std::string> expected[] = {{0, indented}, {1, indented}, {3, indented},
                                                    {2, plain},    {5, plain},    {6, plain}};
    for (const auto& [index, text] : expected) {
        EXPECT_EQ(book->FindItem(index)->Context(), text) << index;
    }
    EXPECT_EQ(book->FindItem(4)->Context(), wait);

    // Indent off, then on again.
    ASSERT_TRUE(editor::ApplyTextIndent(*book, false));
    EXPECT_EQ(Value(*book, "text_indent"), "0");
    EXPECT_EQ(book->FindItem(0)->Context(), plain);
    EXPECT_FALSE(editor::IsTextIndentInEffect(*book));
    // Centring and back with the indent off leaves the texts plain.
    ASSERT_TRUE(editor::ApplyAlignCenter(*book, true));
    ASSERT_TRUE(editor::ApplyAlignCenter(*book, false));
    EXPECT_EQ(book->FindItem(1)->Context(), plain);
    ASSERT_TRUE(editor::ApplyTextIndent(*book, true));
    EXPECT_EQ(book->FindItem(1)->Context(), indented);
    EXPECT_EQ(book->FindItem(2)->Context(), plain);
}

TEST(TextSettings, OneTimeConversionsRunOnceAndMarkTheBook) {
    auto book = editortest::MakeBook("0t>1 1t>2 2w>3 3t@1");
    book->SetText(book->FindItem(1), "\r\n\r\nbody \t" + kIdeographicSpace + "\r\n");
    book->SetText(book->FindItem(3), "\njump  ");
    book->SetText(book->FindItem(2), "stale wait text");
    editor::TreeLayout layout;
    editor::MeasureRects measures;
    measures.wide = {0, 0, 120, 16};
    measures.narrow = {0, 0, 60, 16};
    layout.Rebuild(*book, {0, 0, 1000, 700}, measures);

    ASSERT_TRUE(editor::RunOneTimeConversions(*book, layout));
    EXPECT_EQ(book->FindItem(1)->Context(), "body");
    EXPECT_EQ(book->FindItem(3)->Context(), "jump");
    EXPECT_EQ(book->FindItem(2)->Context(),
              editor::WaitDisplayText(editor::ParseWaitSettings(book->FindItem(2)->Extend())));
    EXPECT_EQ(Value(*book, "is_remove_prefixandsuffix"), "1");
    EXPECT_EQ(Value(*book, "is_format_allitemcontentwait"), "1");

    // Marked: texts typed afterwards are left as they are.
    book->SetText(book->FindItem(1), "\r\nagain ");
    EXPECT_FALSE(editor::RunOneTimeConversions(*book, layout));
    EXPECT_EQ(book->FindItem(1)->Context(), "\r\nagain ");
}

TEST(TextSettings, ConversionWalkStopsAtAMissingItemWithoutItsMark) {
    auto book = editortest::MakeBook("0t>1 1t>2 2t");
    book->SetText(book->FindItem(0), "\r\nstart ");
    editor::TreeLayout layout;
    editor::MeasureRects measures;
    measures.wide = {0, 0, 120, 16};
    measures.narrow = {0, 0, 60, 16};
    layout.Rebuild(*book, {0, 0, 1000, 700}, measures);
    // The layout still places item 2, which the book no longer holds.
    book->DeleteSubtree(2);
    editor::RunOneTimeConversions(*book, layout);
    EXPECT_EQ(book->FindItem(0)->Context(), "start");
    EXPECT_EQ(Value(*book, "is_remove_prefixandsuffix"), "(missing)");
    EXPECT_EQ(Value(*book, "is_format_allitemcontentwait"), "1");
}

} // namespace
