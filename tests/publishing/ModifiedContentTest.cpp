// The list of changes against the online copy: which nodes count as
// changed, in one normal form whatever the formatting, and switching a node
// between its two texts as a normal edit.

#include "publishing/ModifiedContent.h"

#include "editor/TextRules.h"
#include "tests/editor/BookNotation.h"
#include "tests/editor/EditorHarness.h"

#include <gtest/gtest.h>

namespace {

using publishing::ModifiedContent;

// Three chapters: items 0 to 2 in chapter 0, 3 and 4 in chapter 1, 5 in 2.
constexpr const char* kBook = "0t>1 1t>2 2o^3 3t>4 4o^5 5t?6,7 6o>8 7o 8t!";

std::vector<std::pair<int, int>> Listed(const std::vector<publishing::ModifiedItem>& changes) {
    std::vector<std::pair<int, int>> listed;
    for (const auto& change : changes) {
        listed.emplace_back(change.item, change.chapter);
    }
    return listed;
}

TEST(ModifiedContent, ListsChangedNodesOfPublishedChaptersOnly) {
    struct Case {
        const char* what;
        int item;              // the item the local book changes (-1: none)
        const char* localText; // its new text
        int lastPublished;
        std::vector<std::pair<int, int>> listed;
    };
    const Case cases[] = {
        {"nothing changed", -1, "", 2, {}},
        {"a reworded node of a published chapter", 3, "新的说法", 1, {{3, 1}}},
        {"a reworded node after the last published chapter", 5, "新的说法", 1, {}},
        {"chapter 0 is published without an entry", 1, "新的说法", 0, {{1, 0}}},
        {"an emptied text", 1, "", 2, {}},
        {"a text of blanks only", 1, " \t\r\n", 2, {}},
    };
    for (const Case& c : cases) {
        auto local = editortest::MakeBook(kBook);
        auto online = editortest::MakeBook(kBook);
        if (c.item >= 0) {
            local->SetText(local->FindItem(c.item), c.localText);
        }
        const auto changes = ModifiedContent(local.get(), online.get(), c.lastPublished, false);
        EXPECT_EQ(Listed(changes), c.listed) << c.what;
    }
}

// An online text made of blanks only (the indent, a space) is empty in the
// normal form: nothing to compare, whatever the local text says.
TEST(ModifiedContent, AnOnlineTextOfBlanksOnlyIsEmpty) {
    for (const char* blank : {"\xE3\x80\x80\xE3\x80\x80", " ", "\xE3\x80\x80 \r\n\t"}) {
        auto local = editortest::MakeBook(kBook);
        auto online = editortest::MakeBook(kBook);
        online->SetText(online->FindItem(1), blank);
        local->SetText(local->FindItem(1), "写好的正文");
        for (const bool indent : {false, true}) {
            EXPECT_TRUE(ModifiedContent(local.get(), online.get(), 2, indent).empty())
                << "indent " << indent;
        }
    }
}

TEST(ModifiedContent, NewNodesAndMissingBooksAreNotListed) {
    auto local = editortest::MakeBook(kBook + std::string(" 9t"));
    local->SetNext(local->FindItem(8), nullptr);
    auto online = editortest::MakeBook(kBook);
    EXPECT_TRUE(ModifiedContent(local.get(), online.get(), 2, false).empty());
    EXPECT_TRUE(ModifiedContent(local.get(), nullptr, 2, false).empty());
    EXPECT_TRUE(ModifiedContent(nullptr, online.get(), 2, false).empty());
}

TEST(ModifiedContent, FormattingAloneIsNoChange) {
    // The online copy as the platform keeps it, the local text as the editor
    // formats it, with the indent on and off.
    for (const bool indent : {true, false}) {
        auto local = editortest::MakeBook(kBook);
        auto online = editortest::MakeBook(kBook);
        const std::string plain = "第一段\n第二段";
        online->SetText(online->FindItem(1), plain);
        local->SetText(local->FindItem(1),
                       indent ? editor::ApplyIndent(plain) : "第一段\r\n第二段");
        // A branch end keeps "END！\r\n（支线结束）" locally; the online copy may
        // have been normalised to "\n".
        online->SetText(online->FindItem(8), "END！\n（支线结束）");
        const auto changes = ModifiedContent(local.get(), online.get(), 2, indent);
        EXPECT_TRUE(changes.empty()) << "indent " << indent << ": " << changes.size();
        // The online copy now has the book's formatting.
        EXPECT_EQ(online->GetText(online->FindItem(1)),
                  indent ? editor::ApplyIndent(plain) : editor::StripIndent(plain));
    }
}

TEST(ModifiedContent, ShowsTheOnlineTextInTheBooksFormatting) {
    auto local = editortest::MakeBook(kBook);
    auto online = editortest::MakeBook(kBook);
    online->SetText(online->FindItem(3), "旧的说法");
    local->SetText(local->FindItem(3), editor::ApplyIndent("新的说法"));
    const auto changes = ModifiedContent(local.get(), online.get(), 1, true);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].onlineText, editor::ApplyIndent("旧的说法"));
    EXPECT_EQ(changes[0].localText, editor::ApplyIndent("新的说法"));
}

TEST(ModifiedContent, SwitchingANodeIsANormalEdit) {
    editortest::EditorHarness harness;
    harness.Open(kBook);
    auto online = editortest::MakeBook(kBook);
    online->SetText(online->FindItem(3), "旧的说法");
    const std::string local = harness.Book().GetText(harness.Book().FindItem(3));
    const auto changes = ModifiedContent(harness.Engine().Book(), online.get(), 1, false);
    ASSERT_EQ(changes.size(), 1u);

    ASSERT_TRUE(
        publishing::UseModifiedText(harness.Engine(), online.get(), 3, changes[0].onlineText));
    EXPECT_EQ(harness.Book().GetText(harness.Book().FindItem(3)), "旧的说法");
    EXPECT_EQ(harness.NewestSaveText(), harness.Xml());
    ASSERT_TRUE(harness.Engine().IsUndoEnabled());

    // Forward again: the text the book had when the list was made.
    ASSERT_TRUE(
        publishing::UseModifiedText(harness.Engine(), online.get(), 3, changes[0].localText));
    EXPECT_EQ(harness.Book().GetText(harness.Book().FindItem(3)), local);
    // And undo takes the last switch back.
    harness.Engine().Undo();
    EXPECT_EQ(harness.Book().GetText(harness.Book().FindItem(3)), "旧的说法");
    // An item the online copy lacks is left alone.
    EXPECT_FALSE(publishing::UseModifiedText(harness.Engine(), online.get(), 99, "x"));
}

} // namespace
