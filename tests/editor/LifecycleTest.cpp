// Opening and closing books, the measure of the box sizes, and the view
// state the engine keeps.

#include "editor/NodeKey.h"
#include "editor/TextRules.h"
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
    ui::Rect GlyphBounds(std::string_view text, std::string_view family,
                         double emSize) const override {
        m_asked.push_back(std::string(text) + "|" + std::string(family) + "|" +
                          std::to_string(static_cast<int>(emSize)));
        return {0, 1, static_cast<int>(editor::Utf16Length(text)) * m_advance, 1 + m_height};
    }
    mutable std::vector<std::string> m_asked;

private:
    int m_advance;
    int m_height;
};

TEST(Measure, BoxSizesComeFromTheTwoStrings) {
    const MonospacedMeasure measure(12, 11);
    const editor::MeasureRects rects = editor::MeasureBoxTexts(measure);
    EXPECT_EQ(measure.m_asked,
              (std::vector<std::string>{"一二三四五六七八九十|宋体|12", "一二三四五|宋体|12"}));
    EXPECT_EQ(rects.wide, (ui::Rect{0, 1, 120, 12}));
    EXPECT_EQ(rects.narrow, (ui::Rect{0, 1, 60, 12}));

    // Option boxes are 2 W x 5 B of the wide rectangle, text boxes 2 W x 7 B
    // of the narrow one (B being the bottom, as measured from the origin).
    auto book = editortest::MakeBook("0t?1 1o");
    book->RenumberChapters();
    editor::TreeLayout layout;
    layout.Rebuild(*book, {0, 0, 800, 600}, rects);
    EXPECT_EQ(layout.FindBox(0)->Width(), 120);
    EXPECT_EQ(layout.FindBox(0)->Height(), 84);
    EXPECT_EQ(layout.FindBox(1)->Width(), 240);
    EXPECT_EQ(layout.FindBox(1)->Height(), 60);
}

TEST(Lifecycle, ClosingForgetsTheBookAndItsHistory) {
    EditorHarness harness;
    harness.Open("0t>1 1t@0");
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
    EXPECT_EQ(harness.Engine().OpenEnds().Entries(), (std::map<int, int>{{2, 2}}));
    EXPECT_FALSE(harness.Engine().IsModified());
    EXPECT_TRUE(harness.Engine().History().LastSnapshot().empty());
    // A new client size lays out again, centred in it.
    harness.Engine().SetClientRect({0, 0, 400, 300});
    EXPECT_EQ(harness.Engine().Layout().TitleBox().left, 100);
}

TEST(Lifecycle, ModifiedUntilTheStoreAcceptsTheBook) {
    EditorHarness harness;
    harness.Open("0t>1 1t");
    harness.Ui().QueueWait(editor::ScriptedUi::WaitInput{"0", "1", "0", "a", "b"});
    harness.Run(1, Command::AddStoryWait);
    EXPECT_FALSE(harness.Engine().IsModified());
    // A wait edited in place is written by the next save only.
    harness.Ui().QueueWait(editor::ScriptedUi::WaitInput{"0", "2", "0", "c", "d"});
    harness.Run(2, Command::EditNode);
    EXPECT_TRUE(harness.Engine().IsModified());
    EXPECT_EQ(harness.Book().FindItem(2)->Context(), "【c】\r\n\r\n2分钟过后...\r\n\r\n【d】");
    EXPECT_EQ(harness.Engine().HighlightMap(), (std::map<int, int>{{2, 1}}));
    EXPECT_TRUE(harness.Engine().SaveBookLocally(true));
    EXPECT_FALSE(harness.Engine().IsModified());
}

TEST(Lifecycle, EditingATextStoresWhatTheDialogReturns) {
    EditorHarness harness;
    harness.Open("0t?1 1o>2 2t");
    harness.Ui().QueueEditText("  去码头  ");
    harness.Run(1, Command::EditNode);
    EXPECT_EQ(harness.Book().FindItem(1)->Context(), "  去码头");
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
