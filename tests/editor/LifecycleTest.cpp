// Opening and closing books, the measure of the box sizes, and the view
// state the engine keeps.

#include "editor/NodeKey.h"
#include "editor/TextRules.h"
#include "editor/WaitSettings.h"
#include "tests/editor/BookNotation.h"
#include "tests/editor/EditorHarness.h"

#include <gtest/gtest.h>

using editortest::EditorHarness;

namespace {

// A monospaced measure: every UTF-16 unit is `advance` pixels wide, glyphs
// start one pixel below the origin and are `height` high.
class MonospacedMeasure final : public ui::TextMeasure {
public:
    MonospacedMeasure(int advance, int height) : m_advance(advance), m_height(height) {}
    // Each call is logged in m_asked as "text|family|size". The returned rectangle is as wide as
    // the text's UTF-16 unit count times the advance, with top 1 and bottom 1 + height. Ten
    // one-unit characters at advance 12 and height 11 give {0, 1, 120, 12}.
    ui::Rect GlyphBounds(std::string_view text, std::string_view family,
                         double emSize) const override {
        // The em size is truncated to an int before logging, so a size of 12.0 is recorded as
        // "12".
        m_asked.push_back(std::string(text) + "|" + std::string(family) + "|" +
                          std::to_string(static_cast<int>(emSize)));
        return {0, 1, static_cast<int>(editor::Utf16Length(text)) * m_advance, 1 + m_height};
    }
    // Mutable so that the const GlyphBounds can record every request; the test reads it to check
    // which strings and font were asked for, and in what order.
    mutable std::vector<std::string> m_asked;

private:
    int m_advance;
    int m_height;
};

TEST(Measure, BoxSizesComeFromTheTwoStrings) {
    const MonospacedMeasure measure(12, 11);
    // The expectation below shows MeasureBoxTexts measuring two strings, the ten-character one
    // first and then the five-character one, both in the same family and size.
    const editor::MeasureRects rects = editor::MeasureBoxTexts(measure);
    EXPECT_EQ(measure.m_asked,
              (std::vector<std::string>{"一二三四五六七八九十|宋体|12", "一二三四五|宋体|12"}));
    // Ten units at 12 px give a width of 120. The top is 1 and the bottom is 1 + 11 = 12, which is
    // the B the box heights are multiplied by.
    EXPECT_EQ(rects.wide, (ui::Rect{0, 1, 120, 12}));
    EXPECT_EQ(rects.narrow, (ui::Rect{0, 1, 60, 12}));

    // Option boxes are 2 W x 5 B of the wide rectangle, text boxes 2 W x 7 B
    // of the narrow one (B being the bottom, as measured from the origin).
    auto book = editortest::MakeBook("0t?1 1o");
    // Chapters are renumbered before every Rebuild, here and in the layout tests' helper.
    book->RenumberChapters();
    editor::TreeLayout layout;
    layout.Rebuild(*book, {0, 0, 800, 600}, rects);
    // The text box is 2 × the narrow width (60) = 120 wide and 7 × the bottom (12) = 84 high.
    EXPECT_EQ(layout.FindBox(0)->Width(), 120);
    EXPECT_EQ(layout.FindBox(0)->Height(), 84);
    // The option box is 2 × the wide width (120) = 240 wide and 5 × 12 = 60 high.
    EXPECT_EQ(layout.FindBox(1)->Width(), 240);
    EXPECT_EQ(layout.FindBox(1)->Height(), 60);
}

TEST(Lifecycle, ClosingForgetsTheBookAndItsHistory) {
    EditorHarness harness;
    harness.Open("0t>1 1t@0");
    // Adding a branch under node 1 gives the book an undo step and a highlight entry, so closing
    // has history to forget.
    harness.Run(1, Command::AddBranch1);
    ASSERT_TRUE(harness.Engine().IsUndoEnabled());
    ASSERT_FALSE(harness.Engine().HighlightMap().empty());
    harness.Engine().CloseBook();
    EXPECT_EQ(harness.Engine().Book(), nullptr);
    EXPECT_EQ(harness.Engine().OnlineCopy(), nullptr);
    EXPECT_EQ(harness.Engine().CurrentNode(), editor::kNoNode);
    EXPECT_EQ(harness.Engine().HoverNode(), editor::kNoNode);
    EXPECT_EQ(harness.Engine().Layout().BoxCount(), 0U);
    EXPECT_TRUE(harness.Engine().OpenEnds().Entries().empty());
    EXPECT_TRUE(harness.Engine().HighlightMap().empty());
    EXPECT_FALSE(harness.Engine().IsUndoEnabled());
    EXPECT_FALSE(harness.Ui().UndoIsEnabled());
    EXPECT_EQ(harness.Ui().Events().back(), "show -1");
    // Commands without a book do nothing at all.
    harness.Engine().OnCommand(Command::AddText);
    harness.Engine().OnCommand(Command::Undo);
    EXPECT_TRUE(harness.Ui().Transcript().empty());
}

TEST(Lifecycle, OpeningLaysOutAndScrollsToTheEnd) {
    EditorHarness harness;
    harness.Ui().ClearEvents();
    auto online = editortest::MakeBook("0t");
    harness.Engine().OpenBook(editortest::MakeBook("0t>1 1t?2 2o"), std::move(online), 0, "");
    EXPECT_EQ(harness.Engine().LongForm(), 0);
    EXPECT_NE(harness.Engine().OnlineCopy(), nullptr);
    EXPECT_EQ(harness.Engine().Layout().BoxCount(), 3U);
    // The only open end is the option 2, and its entry value is 2, the value the open-end index
    // gives an option.
    EXPECT_EQ(harness.Engine().OpenEnds().Entries(), (std::map<int, int>{{2, 2}}));
    EXPECT_FALSE(harness.Engine().IsModified());
    // A freshly opened, unconverted book is unmodified and has no snapshot to undo to.
    EXPECT_TRUE(harness.Engine().History().LastSnapshot().empty());
    // A new client size lays out again, centred in it.
    harness.Engine().SetClientRect({0, 0, 400, 300});
    // The title box is 200 px wide, so in a 400 px client it starts at (400 − 200) / 2 = 100.
    EXPECT_EQ(harness.Engine().Layout().TitleBox().left, 100);
}

// Opening converts older books once: texts lose leading line breaks and
// trailing blanks, waits show the text their settings give; each step is
// remembered by a mark and not done again.
TEST(Lifecycle, OpeningConvertsOlderBooksOnce) {
    const std::string kI = "\xE3\x80\x80";
    const std::string wait = editortest::TestWaitExtend();
    // This is the text a converted wait is expected to show: the display form of the test wait
    // settings.
    const std::string waitText = editor::WaitDisplayText(editor::ParseWaitSettings(wait));
    const struct {
        const char* what;
        const char* marks;
        std::string before;
        std::string after;
        std::string waitBefore;
        std::string waitAfter;
    } cases[] = {
        {"no marks", "{}", "\r\n\r\n" + kI + kI + "文字 \t\r\n" + kI, kI + kI + "文字",
         "旧的等待文字", waitText},
        {"trimmed before", R"({"is_remove_prefixandsuffix":"1"})", "\r\n文字 ", "\r\n文字 ",
         "旧的等待文字", waitText},
        {"waits formatted before", R"({"is_format_allitemcontentwait":"1"})", "文字\r\n", "文字",
         "旧的等待文字", "旧的等待文字"},
        {"both marks", R"({"is_format_allitemcontentwait":"1","is_remove_prefixandsuffix":"1"})",
         "\r\n文字", "\r\n文字", "旧的等待文字", "旧的等待文字"},
        {"marks off", R"({"is_format_allitemcontentwait":"0","is_remove_prefixandsuffix":"0"})",
         "文字\r\n", "文字", "x", waitText},
    };
    for (const auto& c : cases) {
        EditorHarness harness;
        // The chain is 0 text, 1 wait, 2 text, 3 text. Cutting 2's next leaves 3 unreached, which
        // shows that conversion touches only reachable items.
        auto book = editortest::MakeBook("0t>1 1w>2 2t>3 3t");
        book->SetText(book->FindItem(2), c.before);
        book->SetText(book->FindItem(1), c.waitBefore);
        book->SetText(book->FindItem(3), "\r\n孤立"); // unreached: never trimmed
        book->SetNext(book->FindItem(2), nullptr);
        book->SetExtendInfo(c.marks);
        harness.Open(std::move(book));
        EXPECT_EQ(harness.Book().FindItem(2)->Context(), c.after) << c.what;
        EXPECT_EQ(harness.Book().FindItem(1)->Context(), c.waitAfter) << c.what;
        EXPECT_EQ(harness.Book().FindItem(3)->Context(), "\r\n孤立") << c.what;
        // Whatever marks the book came with, it leaves opening with both marks on.
        EXPECT_TRUE(editor::IsSettingOn(harness.Book(), "is_remove_prefixandsuffix")) << c.what;
        EXPECT_TRUE(editor::IsSettingOn(harness.Book(), "is_format_allitemcontentwait")) << c.what;
        // The converted text is not queued for saving on open; it goes out with the next save.
        EXPECT_EQ(harness.PendingSaves(), 0) << c.what << ": written by the next save";
        // The history's base snapshot is the converted book, so undoing every later edit never
        // brings back the unconverted texts.
        EXPECT_EQ(harness.Engine().History().LastSnapshot(), harness.Xml())
            << c.what << ": undoing every edit comes back to the converted book";
    }
}

// Centring and the first-line indent re-format every text: options, branch
// ends and chapter ends never get the indent, story waits keep their text.
TEST(TextSettings, ReformatEveryText) {
    const std::string kI = "\xE3\x80\x80";
    const std::string in = kI + kI;
    // 0 text, 1 option (branch 0), 2 text, 3 wait, 4 branch end.
    auto open = [&](EditorHarness& harness, const char* settings) {
        // The chain is 0 text, 1 option, 2 text, 3 wait, 4 branch end. Item 0 holds two indented
        // lines joined by "\r\n".
        auto book = editortest::MakeBook("0t?1 1o>2 2t>3 3w>4 4t!");
        book->SetText(book->FindItem(0), in + "甲\r\n" + in + "乙");
        book->SetText(book->FindItem(1), "选项");
        book->SetText(book->FindItem(2), "丙");
        book->SetText(book->FindItem(4), in + "完");
        book->SetExtendInfo(settings);
        harness.Open(std::move(book));
    };
    // The wait text is taken from a freshly made wait item; every case expects item 3 to keep it.
    const std::string wait = editortest::MakeBook("0w")->FindItem(0)->Context();
    const struct {
        const char* what;
        const char* settings;
        Command command;
        bool acts;
        std::vector<std::string> texts; // items 0 to 4
        bool centred;
        bool indent;
    } cases[] = {
        {"centring on",
         R"({"text_indent":"1"})",
         Command::AlignCenter,
         true,
         {"甲\n乙", "选项", "丙", wait, "完"},
         true,
         false},
        {"centring off with the indent on",
         R"({"align_center":"1"})",
         Command::AlignLeft,
         true,
         {in + "甲\r\n" + in + "乙", "选项", in + "丙", wait, "完"},
         false,
         true},
        {"centring off with the indent off",
         R"({"align_center":"1","text_indent":"0"})",
         Command::AlignLeft,
         true,
         {"甲\n乙", "选项", "丙", wait, "完"},
         false,
         false},
        {"centring already off",
         "{}",
         Command::AlignLeft,
         false,
         {in + "甲\r\n" + in + "乙", "选项", "丙", wait, in + "完"},
         false,
         true},
        {"indent off",
         "{}",
         Command::NoTextIndent,
         true,
         {"甲\n乙", "选项", "丙", wait, "完"},
         false,
         false},
        {"indent on",
         R"({"text_indent":"0"})",
         Command::TextIndent,
         true,
         {in + "甲\r\n" + in + "乙", "选项", in + "丙", wait, "完"},
         false,
         true},
        {"indent while centred",
         R"({"align_center":"1"})",
         Command::NoTextIndent,
         false,
         {in + "甲\r\n" + in + "乙", "选项", "丙", wait, in + "完"},
         true,
         false},
    };
    for (const auto& c : cases) {
        EditorHarness harness;
        open(harness, c.settings);
        // Baselines: a command that acts adds exactly one pending save and one history entry, and
        // one that doesn't act adds neither.
        const int saves = harness.PendingSaves();
        const std::size_t history = harness.Engine().History().Size();
        harness.Engine().OnCommand(c.command);
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(harness.Book().FindItem(i)->Context(), c.texts[static_cast<std::size_t>(i)])
                << c.what << ", item " << i;
        }
        EXPECT_EQ(editor::IsAlignCenter(harness.Book()), c.centred) << c.what;
        EXPECT_EQ(editor::IsTextIndentInEffect(harness.Book()), c.indent) << c.what;
        EXPECT_EQ(harness.PendingSaves(), saves + (c.acts ? 1 : 0)) << c.what;
        EXPECT_EQ(harness.Engine().History().Size(), history + (c.acts ? 1 : 0)) << c.what;
    }

    // Like every command that changes the book, they wait for unsent saves.
    EditorHarness harness;
    open(harness, "{}");
    // With four saves pending and the UI scripted with sync code 2, AlignCenter runs the sync once
    // and leaves the book uncentred.
    harness.AddPendingSaves(4);
    harness.Ui().SetSyncCode(2);
    harness.Engine().OnCommand(Command::AlignCenter);
    EXPECT_FALSE(editor::IsAlignCenter(harness.Book()));
    EXPECT_EQ(harness.Ui().SyncRuns(), 1);
}

TEST(Lifecycle, ModifiedUntilTheStoreAcceptsTheBook) {
    EditorHarness harness;
    harness.Open("0t>1 1t");
    harness.Ui().QueueWait(editor::ScriptedUi::WaitInput{"0", "1", "0", "a", "b"});
    // A wait added through the dialog is saved as part of the command, so the book stays
    // unmodified.
    harness.Run(1, Command::AddStoryWait);
    EXPECT_FALSE(harness.Engine().IsModified());
    // A wait edited in place is written by the next save only.
    harness.Ui().QueueWait(editor::ScriptedUi::WaitInput{"0", "2", "0", "c", "d"});
    harness.Run(2, Command::EditNode);
    EXPECT_TRUE(harness.Engine().IsModified());
    // The dialog's inputs reappear in the stored text: the second one in the minutes line, the
    // fourth and fifth in brackets.
    EXPECT_EQ(harness.Book().FindItem(2)->Context(), "【c】\r\n\r\n2分钟过后...\r\n\r\n【d】");
    // Node 2 is highlighted after the in-place edit.
    EXPECT_EQ(harness.Engine().HighlightMap(), (std::map<int, int>{{2, 1}}));
    // A local save that succeeds returns true and clears the modified flag.
    EXPECT_TRUE(harness.Engine().SaveBookLocally(true));
    EXPECT_FALSE(harness.Engine().IsModified());
}

TEST(Lifecycle, EditingATextStoresWhatTheDialogReturns) {
    EditorHarness harness;
    harness.Open("0t?1 1o>2 2t");
    harness.Ui().QueueEditText("  去码头  ");
    harness.Run(1, Command::EditNode);
    // Leading blanks are kept and trailing ones dropped.
    EXPECT_EQ(harness.Book().FindItem(1)->Context(), "  去码头");
    // The 28-character text is refused with a message giving the limit of 27 and the count of 28.
    // The dialog then reopens and is cancelled with nullopt, so the text stays as it was.
    harness.Ui().QueueEditText(std::string(28, 'x'));
    harness.Ui().QueueEditText(std::nullopt);
    harness.Run(1, Command::EditNode);
    EXPECT_EQ(harness.Ui().Transcript().at(2),
              "message: 字数超过上限，请重新修改，字数上限为不超过27个字，当前字数为28！");
    EXPECT_EQ(harness.Book().FindItem(1)->Context(), "  去码头");
    const std::size_t saves = harness.Engine().History().Size();
    // Branch ends, chapter ends and books without an entry are not edited.
    harness.BookList().SetEntry(std::nullopt);
    harness.Ui().QueueEditText("x");
    harness.Run(2, Command::EditNode);
    EXPECT_EQ(harness.Book().FindItem(2)->Context(), "text 2");
    EXPECT_EQ(harness.Engine().History().Size(), saves);
    EXPECT_EQ(harness.Ui().Clicks().back(), "btn_menu_edit 77");
}

} // namespace
