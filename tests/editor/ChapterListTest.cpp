// The chapter list pane without a screen: which chapter a row stands for,
// which chapters may be named, the rows and controls, naming, adding, and
// the switch between chapters and one piece.

#include "book/BookXml.h"
#include "editor/ChapterOperations.h"
#include "editor/ChapterRows.h"
#include "tests/editor/BookNotation.h"
#include "tests/editor/EditorHarness.h"

#include <deque>

#include <gtest/gtest.h>

namespace {

using editor::BookListEntry;
using editor::ChapterOfRow;

// The input dialog played from a queue; nothing queued is Cancel.
struct ScriptedInput final : ui::InputDlg {
    ui::InputDlgResult Run(const ui::InputDlgRequest& request) override {
        seen.push_back(request);
        if (answers.empty()) {
            return {2, request.text};
        }
        std::optional<std::string> answer = answers.front();
        answers.pop_front();
        return answer ? ui::InputDlgResult{1, *answer} : ui::InputDlgResult{2, request.text};
    }
    std::deque<std::optional<std::string>> answers;
    std::vector<ui::InputDlgRequest> seen;
};

// The platform's side of the switch as the program has it: the book list
// entry (the harness's) and the book's text "on the server".
struct RecordingServer final : editor::ChapterServer {
    explicit RecordingServer(editortest::EditorHarness& harness) : harness(harness) {}
    bool SaveToServer() override {
        ++saves;
        if (!saveSucceeds) {
            harness.Engine().RevertToSavedText();
            return false;
        }
        serverText = book::BookToXml(harness.Engine().Book());
        harness.Engine().MarkSavedToServer(serverText, false);
        return true;
    }
    void SetEntryType(std::int64_t, int type) override {
        std::optional<BookListEntry> entry = harness.BookList().FindEntry(0);
        entry->type = type;
        harness.BookList().SetEntry(entry);
    }
    core::ServiceResult SetBookType(std::int64_t, const std::string& value) override {
        sentTypes.push_back(value);
        return typeRefusal.empty() ? core::ServiceResult::Success()
                                   : core::ServiceResult::Failure(typeRefusal);
    }
    void RefreshBookList() override { ++listRefreshes; }

    editortest::EditorHarness& harness;
    bool saveSucceeds = true;
    std::string typeRefusal;
    int saves = 0;
    int listRefreshes = 0;
    std::string serverText;
    std::vector<std::string> sentTypes;
};

struct ChapterPane {
    explicit ChapterPane(std::optional<BookListEntry> entry = editortest::LongFormEntry())
        : harness(entry), server(harness), operations(harness.Engine(), input, server) {}
    editortest::EditorHarness harness;
    ScriptedInput input;
    RecordingServer server;
    editor::ChapterOperations operations;
};

// Three chapters: 0 and 1 close with chapter ends 1 and 3.
constexpr const char* kThreeChapters = "0t>1 1o^2 2t>3 3o^4 4t";

TEST(ChapterRows, ChapterOfRow) {
    struct Case {
        int row;
        int selected;
        int chapter;
    };
    const Case cases[] = {
        // Five chapters, chapter 2 selected: its statistics are rows 3 to 7.
        {0, 2, 0},
        {2, 2, 2},
        {3, 2, -1},
        {7, 2, -1},
        {8, 2, 3},
        {9, 2, 4},
        // Nothing selected: rows are chapters.
        {0, -1, 0},
        {4, -1, 4},
        // Chapter 0 selected.
        {0, 0, 0},
        {1, 0, -1},
        {5, 0, -1},
        {6, 0, 1},
        {-1, -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChapterOfRow(c.row, c.selected), c.chapter)
            << "row " << c.row << " selected " << c.selected;
    }
}

TEST(ChapterRows, ChapterEditable) {
    auto entry = [](int type, int published, int lastPublished, int review, int submitted) {
        BookListEntry e;
        e.type = type;
        e.published = published;
        e.lastPublishedChapter = lastPublished;
        e.reviewState = review;
        e.lastSubmittedChapter = submitted;
        return std::optional<BookListEntry>(e);
    };
    struct Case {
        const char* what;
        int row;
        int selected;
        bool hasBook;
        std::optional<BookListEntry> entry;
        bool editable;
    };
    const Case cases[] = {
        {"long form, nothing published", 1, -1, true, entry(1, 0, -1, 0, -1), true},
        {"no book", 1, -1, false, entry(1, 0, -1, 0, -1), false},
        {"no entry", 1, -1, true, std::nullopt, false},
        {"one piece", 0, -1, true, entry(0, 0, -1, 0, -1), false},
        {"published chapter", 1, -1, true, entry(1, 1, 1, 0, -1), false},
        {"after the published ones", 2, -1, true, entry(1, 1, 1, 0, -1), true},
        {"submitted chapter under review", 2, -1, true, entry(1, 0, -1, 1, 2), false},
        {"after the submitted ones", 3, -1, true, entry(1, 0, -1, 1, 2), true},
        {"under review from chapter 0", 0, -1, true, entry(1, 0, -1, 1, 0), true},
        {"statistics row", 3, 2, true, entry(1, 0, -1, 0, -1), false},
        {"chapter after the statistics rows", 8, 2, true, entry(1, 1, 2, 0, -1), true},
        {"published chapter before them", 2, 2, true, entry(1, 1, 2, 0, -1), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(editor::ChapterEditable(c.row, c.selected, c.hasBook, c.entry), c.editable)
            << c.what;
    }
}

TEST(ChapterRows, NameLimitIsFifteenUtf16Units) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"", std::nullopt},
        {"一二三四五六七八九十一二三四五", std::nullopt},
        {"一二三四五六七八九十一二三四五六", "章节标题超长\r\n超长1个字符"},
        {std::string(20, 'a'), "章节标题超长\r\n超长5个字符"},
        // A character outside the BMP counts two units.
        {"一二三四五六七八九十一二三四\xF0\x9F\x98\x80", "章节标题超长\r\n超长1个字符"},
    };
    for (const auto& [name, message] : cases) {
        EXPECT_EQ(editor::ChapterNameTooLong(name), message) << name;
    }
}

TEST(ChapterRows, RowsAndControls) {
    auto five = editortest::MakeBook("0t>1 1o^2 2t>3 3o^4 4t>5 5o^6 6t>7 7o^8 8t");
    five->SetChapterName(0, "雨夜");
    ASSERT_EQ(five->GetChapterCount(), 5);
    BookListEntry entry = editortest::LongFormEntry();
    entry.name = "书名";
    const editor::ChapterRowCounts counts{12, 1, 3, 2, 1};
    const auto rows = editor::BuildChapterRows(*five, entry, 2, counts);
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[0].chapterText, "第1章");
    EXPECT_EQ(rows[0].nameText, "雨夜");
    EXPECT_EQ(rows[1].nameText, "未命名(双击修改)");
    EXPECT_EQ(rows[2].chapterText, "第3章");
    const std::pair<const char*, const char*> statistics[] = {{"    文字", "12"},
                                                              {"    分支", "1"},
                                                              {"    选项", "3"},
                                                              {"    结局", "2"},
                                                              {"    剧情等待", "1"}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(rows[3 + i].chapterText, statistics[i].first);
        EXPECT_EQ(rows[3 + i].nameText, statistics[i].second);
        EXPECT_EQ(rows[3 + i].chapter, -1);
    }
    EXPECT_EQ(rows[8].chapterText, "第4章");
    EXPECT_EQ(rows[8].chapter, 3);
    // Without a record for the selected chapter no statistics rows follow.
    EXPECT_EQ(editor::BuildChapterRows(*five, entry, 2, std::nullopt).size(), 5u);

    // One piece: one row with the book's name from the list.
    auto single = editortest::MakeBook("0t>1 1t");
    BookListEntry piece = editortest::SinglePieceEntry();
    piece.name = "单篇书名";
    const auto one = editor::BuildChapterRows(*single, piece, -1, std::nullopt);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].chapterText, "整篇");
    EXPECT_EQ(one[0].nameText, "单篇书名");

    struct Case {
        const char* what;
        std::optional<BookListEntry> entry;
        editor::ChapterControls controls; // checked, enabled, add visible
    };
    BookListEntry published = entry;
    published.published = 1;
    BookListEntry review = entry;
    review.reviewState = 1;
    const Case cases[] = {
        {"long form", entry, {true, true, true}},
        {"one piece", piece, {false, true, false}},
        {"published", published, {true, false, false}},
        {"under review", review, {true, false, false}},
        {"no entry", std::nullopt, {false, false, false}},
    };
    for (const Case& c : cases) {
        const editor::ChapterControls got = editor::ChapterControlsFor(c.entry);
        EXPECT_EQ(got.checked, c.controls.checked) << c.what;
        EXPECT_EQ(got.enabled, c.controls.enabled) << c.what;
        EXPECT_EQ(got.addVisible, c.controls.addVisible) << c.what;
    }
}

TEST(ChapterList, ClicksOpenAndCloseAChaptersStatistics) {
    ChapterPane pane;
    pane.harness.Open("0t>1 1o^2 2t>3 3o^4 4t>5 5o^6 6t>7 7o^8 8t");
    editor::ChapterOperations& ops = pane.operations;
    EXPECT_EQ(ops.ClickRow(2), 2);
    EXPECT_EQ(ops.Selected(), 2);
    for (int row = 3; row <= 7; ++row) {
        EXPECT_EQ(ops.ClickRow(row), -1) << row; // statistics rows do nothing
        EXPECT_EQ(ops.Selected(), 2);
    }
    // Row 8 is chapter 3 while chapter 2's statistics are open.
    EXPECT_EQ(ops.ClickRow(8), 3);
    EXPECT_EQ(ops.Selected(), 3);
    // Clicking the selected chapter's row closes its statistics.
    EXPECT_EQ(ops.ClickRow(3), 3);
    EXPECT_EQ(ops.Selected(), -1);
    // The view selects a chapter; the same one again changes nothing.
    EXPECT_TRUE(ops.SelectChapter(1));
    EXPECT_FALSE(ops.SelectChapter(1));
}

TEST(ChapterList, RenamingKeepsToTheLimitAndSaves) {
    ChapterPane pane;
    pane.harness.Open("0t>1 1o^2 2t>3 3o^4 4t>5 5o^6 6t>7 7o^8 8t");
    editor::ChapterOperations& ops = pane.operations;
    ops.ClickRow(2); // chapter 2's statistics open: row 8 is chapter 3
    const int saves = pane.harness.PendingSaves();
    pane.input.answers = {"十五个字的章节名称正好十五个字", "十六个字的章节名称正好十六个字啊", ""};
    ops.RenameFromRow(8);
    EXPECT_EQ(pane.harness.Book().GetChapterName(3), "十五个字的章节名称正好十五个字");
    EXPECT_EQ(pane.harness.PendingSaves(), saves + 1);
    ASSERT_EQ(pane.input.seen.size(), 1u);
    EXPECT_EQ(pane.input.seen[0].caption, "请输入...");
    EXPECT_FALSE(pane.input.seen[0].readOnly);

    ops.RenameFromRow(8);
    EXPECT_EQ(pane.harness.Book().GetChapterName(3), "十五个字的章节名称正好十五个字");
    EXPECT_EQ(pane.harness.Ui().Transcript().back(), "message: 章节标题超长\\r\\n超长1个字符");
    EXPECT_EQ(pane.harness.PendingSaves(), saves + 1);

    // An empty name is allowed.
    ops.RenameFromRow(8);
    EXPECT_EQ(pane.harness.Book().GetChapterName(3), "");
    // A statistics row names nothing.
    ops.RenameFromRow(4);
    EXPECT_EQ(pane.input.seen.size(), 3u);
    // Each attempt is recorded, whatever its outcome.
    EXPECT_EQ(std::count(pane.harness.Ui().Clicks().begin(), pane.harness.Ui().Clicks().end(),
                         "btn_modfiy_chapter_name 77"),
              4);
}

TEST(ChapterList, UnderReviewTheNameIsOnlyShown) {
    BookListEntry review = editortest::LongFormEntry();
    review.reviewState = 1;
    review.lastSubmittedChapter = 0;
    ChapterPane pane(review);
    pane.harness.Open(kThreeChapters);
    pane.harness.Book().SetChapterName(2, "天明");
    pane.input.answers = {"另一个名字"};
    pane.operations.RenameChapter(2);
    ASSERT_EQ(pane.input.seen.size(), 1u);
    EXPECT_EQ(pane.input.seen[0].caption, "查看章节名");
    EXPECT_TRUE(pane.input.seen[0].readOnly);
    EXPECT_EQ(pane.input.seen[0].text, "天明");
    EXPECT_EQ(pane.harness.Book().GetChapterName(2), "天明");
}

TEST(ChapterList, SwitchingToOnePieceMergesTheChaptersAndSavesToTheServer) {
    ChapterPane pane;
    pane.harness.Open(kThreeChapters);
    pane.harness.Book().SetChapterName(0, "第一章的名字");
    pane.harness.Book().SetChapterName(1, "第二章的名字");
    pane.input.answers = {""}; // "重要提醒": OK
    pane.operations.SwitchChapterMode();

    ASSERT_EQ(pane.input.seen.size(), 1u);
    EXPECT_EQ(pane.input.seen[0].caption, "重要提醒");
    EXPECT_TRUE(pane.input.seen[0].readOnly);
    EXPECT_EQ(pane.harness.Describe(), "0t>2 2t>4 4t");
    EXPECT_EQ(pane.harness.Book().GetChapterCount(), 1);
    EXPECT_EQ(pane.harness.Book().GetChapterName(0), "第一章的名字");
    EXPECT_EQ(pane.harness.Engine().LongForm(), 0);
    EXPECT_EQ(pane.harness.Engine().Entry()->type, 0);
    EXPECT_EQ(pane.server.saves, 1);
    EXPECT_EQ(pane.server.serverText, pane.harness.Xml());
    EXPECT_EQ(pane.server.sentTypes, std::vector<std::string>{"0"});
    EXPECT_EQ(pane.server.listRefreshes, 1);
    EXPECT_EQ(pane.harness.Ui().Clicks().back(), "btn_no_chapters 77");
    // The newest pending save is the merged book: the upload thread sends the
    // newest one, so it must not bring the chapters back.
    EXPECT_EQ(pane.harness.NewestSaveText(), pane.harness.Xml());
    EXPECT_EQ(editortest::CheckInvariants(pane.harness.Engine()), "");
}

TEST(ChapterList, ARefusedChapterEndStopsTheMergeWhereItIs) {
    ChapterPane pane;
    // The second chapter end is a jump's target: it cannot be deleted.
    pane.harness.Open("0t>1 1o^2 2t>3 3o^4 4t@3");
    pane.input.answers = {""};
    pane.operations.SwitchChapterMode();
    EXPECT_EQ(pane.harness.Describe(), "0t>2 2t>3 3o^4 4t@3");
    EXPECT_EQ(pane.harness.Book().GetChapterCount(), 2);
    // The part done is on the server; the mode and the type stay.
    EXPECT_EQ(pane.server.saves, 1);
    EXPECT_EQ(pane.server.serverText, pane.harness.Xml());
    EXPECT_TRUE(pane.server.sentTypes.empty());
    EXPECT_EQ(pane.harness.Engine().Entry()->type, 1);
    EXPECT_EQ(pane.harness.Engine().LongForm(), 1);
    EXPECT_EQ(pane.harness.Ui().Events().back(), "scroll 3");
    EXPECT_TRUE(pane.harness.Ui().Clicks().empty());
}

TEST(ChapterList, CancellingOrAGivenUpSaveLeavesTheChapters) {
    {
        ChapterPane pane;
        pane.harness.Open(kThreeChapters);
        pane.input.answers = {std::nullopt}; // "重要提醒": Cancel
        pane.operations.SwitchChapterMode();
        EXPECT_EQ(pane.harness.Describe(), "0t>1 1o^2 2t>3 3o^4 4t");
        EXPECT_EQ(pane.server.saves, 0);
        EXPECT_EQ(pane.harness.Engine().Entry()->type, 1);
    }
    {
        // The server save is given up: the book goes back to its saved text,
        // with its chapters, and the mode stays.
        ChapterPane pane;
        pane.harness.Open(kThreeChapters);
        pane.server.saveSucceeds = false;
        pane.input.answers = {""};
        pane.operations.SwitchChapterMode();
        EXPECT_EQ(pane.harness.Describe(), "0t>1 1o^2 2t>3 3o^4 4t");
        EXPECT_EQ(pane.harness.Engine().Entry()->type, 1);
        EXPECT_TRUE(pane.server.sentTypes.empty());
    }
    {
        // The type change is refused: the message names the error, and the
        // merged book stays as it is locally.
        ChapterPane pane;
        pane.harness.Open(kThreeChapters);
        pane.server.typeRefusal = "网络错误";
        pane.input.answers = {""};
        pane.operations.SwitchChapterMode();
        EXPECT_EQ(pane.harness.Ui().Transcript().back(),
                  "message: 切换分章节出错，请重试！err=网络错误");
        EXPECT_EQ(pane.harness.Book().GetChapterCount(), 1);
    }
}

TEST(ChapterList, SwitchingBackToChaptersOnlyChangesTheType) {
    ChapterPane pane(editortest::SinglePieceEntry());
    pane.harness.Open("0t>1 1t?2,3 2o 3o");
    pane.harness.Engine().SetLongForm(0);
    const std::string before = pane.harness.Xml();
    pane.operations.SwitchChapterMode();
    EXPECT_TRUE(pane.input.seen.empty()); // no warning this way
    EXPECT_EQ(pane.harness.Xml(), before);
    EXPECT_EQ(pane.server.saves, 0);
    EXPECT_EQ(pane.server.sentTypes, std::vector<std::string>{"1"});
    EXPECT_EQ(pane.harness.Engine().Entry()->type, 1);
    EXPECT_EQ(pane.harness.Engine().LongForm(), 1);
    EXPECT_EQ(pane.harness.Ui().Clicks().back(), "btn_chapters 77");

    // A one-piece book of more than one chapter cannot simply become long.
    ChapterPane odd(editortest::SinglePieceEntry());
    odd.harness.Open(kThreeChapters);
    EXPECT_FALSE(odd.operations.SetChapterMode(true));
    EXPECT_EQ(odd.harness.Engine().Entry()->type, 0);
}

TEST(ChapterList, PendingSavesHoldTheSwitchAndTheRename) {
    ChapterPane pane;
    pane.harness.Open(kThreeChapters);
    pane.harness.AddPendingSaves(4);
    pane.harness.Ui().SetSyncCode(2); // the author leaves the wait
    pane.input.answers = {"", "新名字"};
    pane.operations.SwitchChapterMode();
    EXPECT_EQ(pane.harness.Ui().LastSyncMode(), 1);
    EXPECT_EQ(pane.harness.Book().GetChapterCount(), 3);
    pane.operations.RenameChapter(0);
    EXPECT_EQ(pane.harness.Book().GetChapterName(0), "");
    EXPECT_TRUE(pane.input.seen.empty());
}

} // namespace
