// Open ends, review and publication locks, and the node context menus.

#include "editor/ContextMenu.h"
#include "editor/NodeKey.h"
#include "editor/OpenEndIndex.h"
#include "tests/editor/BookNotation.h"
#include "tests/editor/EditorHarness.h"

#include <gtest/gtest.h>

using editortest::EditorHarness;
using editortest::MakeBook;

namespace {

TEST(OpenEndIndex, GivesEveryOpenEndItsBar) {
    const struct {
        const char* book;
        std::map<int, int> entries;
    } cases[] = {
        {"0t", {{0, 0}}},
        {"0t?1,2 1o 2o", {{1, 2}, {2, 2}}},
        {"0t>", {{0, 1}}},           // next without target, no parent
        {"0t>1 1t>", {{1, 1}}},      // ... under a text: its parent's action
        {"0t?1 1o>", {{1, 2}}},      // ... under a branch: 2
        {"0t?", {{0, 2}}},           // branch without options, no parent
        {"0t>1 1t?", {{1, 1}}},      // ... under a text: its parent's action
        {"0t?1 1o?", {{1, 2}}},      // ... under a branch
        {"0t>1 1o^2 2t?", {{2, 1}}}, // ... after a chapter end
        {"0t>1 1t@", {{1, 1}}},      // jump without target
        {"0t>1 1t@0", {}},           // a jump with a target goes on
        {"0t>1 1t!", {}},            // a branch end is closed
        {"0t>1 1o^", {{1, 5}}},      // chapter end without a next chapter
        {"0t>2 1t 2o^1", {{1, 5}}},  // the first node of a chapter, listed before its end
        {"0t>2 1t> 2o^1", {{1, 5}}},
        {"0t>2 1t! 2o^1", {{1, 5}}},
        {"0t>2 1t@ 2o^1", {{1, 1}}},
        {"0t>1 1o^2 2t>3 3t", {{3, 0}}},
        {"0t 1t>2 2t", {{0, 0}, {2, 0}}}, // an orphan line has its open end too
    };
    for (const auto& c : cases) {
        editor::OpenEndIndex index;
        index.Rebuild(*MakeBook(c.book));
        EXPECT_EQ(index.Entries(), c.entries) << c.book;
    }
}

// The index is built in one pass over the item list: an item writes the
// entry of its own row, a chapter end the entry of its continue target, and
// the later write in list order wins.
TEST(OpenEndIndex, LaterItemsOfTheListWin) {
    const struct {
        const char* book;
        std::map<int, int> entries;
    } cases[] = {
        // The first node after its chapter end in the list: its own row wins.
        {"0t>1 1o^2 2t", {{2, 0}}},
        {"0t>1 1o^2 2t>", {{2, 1}}},
        {"0t>1 1o^2 2t?", {{2, 1}}},
        // Its own row writes nothing: the chapter end's entry stays.
        {"0t>1 1o^2 2t!", {{2, 5}}},
        {"0t>1 1o^2 2t@", {{2, 1}}},
        // Listed before its chapter end: the chapter end writes last.
        {"0t>2 1t 2o^1", {{1, 5}}},
        {"0t>2 1t> 2o^1", {{1, 5}}},
        // Two chapters, one first node on each side of its chapter end.
        {"0t>1 1o^5 2t 3t>4 4o^2 5t", {{2, 5}, {5, 0}}},
    };
    for (const auto& c : cases) {
        editor::OpenEndIndex index;
        index.Rebuild(*MakeBook(c.book));
        EXPECT_EQ(index.Entries(), c.entries) << c.book;
    }
}

editor::BookListEntry Entry(int reviewState, int submitted, int published, int lastPublished) {
    editor::BookListEntry entry = editortest::LongFormEntry();
    entry.reviewState = reviewState;
    entry.lastSubmittedChapter = submitted;
    entry.published = published;
    entry.lastPublishedChapter = lastPublished;
    return entry;
}

// Four chapters: 0 (items 0, 1), 1 (2, 3), 2 (4, 5), 3 (6).
const char* const kChapters = "0t>1 1o^2 2t>3 3o^4 4t>5 5o^6 6t";

TEST(Locks, ChaptersLockUpToThePublishedOrSubmittedOne) {
    const struct {
        std::optional<editor::BookListEntry> entry;
        std::vector<bool> locked; // chapters -1 to 3
    } cases[] = {
        {std::nullopt, {true, true, true, true, true}},
        {Entry(0, -1, 0, -1), {true, false, false, false, false}},
        {Entry(0, -1, 1, 1), {true, true, true, false, false}},
        {Entry(1, 2, 0, -1), {true, true, true, true, false}},
        {Entry(2, 2, 0, -1), {true, false, false, false, false}}, // review over
        {Entry(1, 0, 1, 1), {true, true, true, false, false}},
    };
    for (const auto& c : cases) {
        EditorHarness harness(c.entry);
        harness.Open(kChapters);
        for (int chapter = -1; chapter <= 3; ++chapter) {
            EXPECT_EQ(harness.Engine().IsChapterLocked(chapter),
                      c.locked[static_cast<std::size_t>(chapter + 1)])
                << "chapter " << chapter;
        }
    }
}

TEST(Locks, NodesLockByChapterAndReview) {
    const struct {
        std::optional<editor::BookListEntry> entry;
        std::vector<bool> locked; // items 0 to 6
    } cases[] = {
        {std::nullopt, {true, true, true, true, true, true, true}},
        {Entry(0, -1, 0, -1), {false, false, false, false, false, false, false}},
        // Under review up to chapter 1: chapter 1's own chapter end stays open.
        {Entry(1, 1, 0, -1), {true, true, true, false, false, false, false}},
        // Published up to chapter 1.
        {Entry(0, -1, 1, 1), {true, true, true, true, false, false, false}},
        // The review wins over the publication.
        {Entry(1, 2, 1, 0), {true, true, true, true, true, false, false}},
    };
    for (const auto& c : cases) {
        EditorHarness harness(c.entry);
        harness.Open(kChapters);
        for (int item = 0; item <= 6; ++item) {
            EXPECT_EQ(harness.Engine().IsNodeLocked(item), c.locked[static_cast<std::size_t>(item)])
                << "item " << item;
        }
        EXPECT_TRUE(harness.Engine().IsNodeLocked(99));
    }
}

std::string FirstLabels(const editor::ContextMenu& menu) {
    std::string labels;
    for (const editor::MenuEntry& entry : menu.entries) {
        labels += labels.empty() ? "" : " ";
        labels += entry.label;
    }
    return labels;
}

TEST(ContextMenu, EachNodeOffersItsPopup) {
    const struct {
        const char* book;
        int key;
        bool singlePiece;
        int popup;
        const char* labels;
    } cases[] = {
        {"0t", 0, false, 0, "新建 编辑 删除(&D)"},
        {"0t>1 1t", 0, false, 0, "插入 编辑 删除(&D)"},
        {"0t", 0, true, 7, "新建 编辑 删除(&D)"},
        {"0t?1 1o", 0, false, 18, "插入 编辑 删除(&D)"},
        {"0t?1 1o", 0, true, 7, "插入 编辑 删除(&D)"},
        {"0t?", 0, false, 0, "新建 编辑 删除(&D)"},
        {"0t?1 1o", 1, false, 1, "新建 编辑 删除(&D)"},
        {"0t?1 1o?2 2o", 1, false, 11, "插入 编辑 删除(&D)"},
        {"0t?1 1o?2,3 2o 3o", 1, false, 12, "插入 编辑 删除(&D)"},
        {"0t?1 1o?2,3,4 2o 3o 4o", 1, false, 13, "插入 编辑 删除(&D)"},
        {"0t?1 1o?2,3,4,5 2o 3o 4o 5o", 1, false, 14, "插入 编辑 删除(&D)"},
        {"0t>1 1t!", 1, false, 2, "删除(&D)"},
        {"0t>1 1t@0", editor::ProxyKey(1), false, 3, "删除(&D)"},
        {"0t>1 1o^", 1, false, 4, "新建 删除(&D)"},
        {"0t>1 1o^2 2t", 1, false, 4, "插入 删除(&D)"},
        {"0t>1 1w", 1, false, 17, "新建 编辑 删除(&D)"},
        {"0t>1 1w", 0, false, 17, "插入 编辑 删除(&D)"},
        {"0t>1 1w", 0, true, 17, "插入 编辑 删除(&D)"},
    };
    for (const auto& c : cases) {
        EditorHarness harness(c.singlePiece ? editortest::SinglePieceEntry()
                                            : editortest::LongFormEntry());
        harness.Open(c.book);
        const auto menu = harness.Engine().ContextMenuFor(c.key);
        ASSERT_TRUE(menu.has_value()) << c.book;
        EXPECT_EQ(menu->popup, c.popup) << c.book << " key " << c.key;
        EXPECT_EQ(FirstLabels(*menu), c.labels) << c.book << " key " << c.key;
    }
}

// What "新建" holds: a single piece has no chapter end, a wait only text, a
// branch only as many options as still fit.
TEST(ContextMenu, AdditionsDependOnTheBookAndTheNode) {
    auto commands = [](const editor::MenuEntry& entry) {
        std::vector<std::string> labels;
        for (const editor::MenuEntry& child : entry.children) {
            std::string label = child.label;
            for (const editor::MenuEntry& grandChild : child.children) {
                label += "/" + grandChild.label;
            }
            labels.push_back(label);
        }
        return labels;
    };
    using Labels = std::vector<std::string>;
    const Labels all = {
        "分支/1个选项/2个选项/3个选项/4个选项", "文字", "跳转", "章节结束", "支线结束", "剧情等待"};
    EXPECT_EQ(commands(editor::BuildPopup(0).front()), all);
    EXPECT_EQ(commands(editor::BuildPopup(7).front()),
              (Labels{all[0], "文字", "跳转", "支线结束", "剧情等待"}));
    EXPECT_EQ(commands(editor::BuildPopup(18).front()),
              (Labels{all[0], "文字", "跳转", "章节结束", "支线结束"}));
    EXPECT_EQ(commands(editor::BuildPopup(17).front()), Labels{"文字"});
    EXPECT_EQ(commands(editor::BuildPopup(12).front()),
              (Labels{"分支/1个选项/2个选项", "文字", "跳转"}));
    EXPECT_EQ(commands(editor::BuildPopup(14).front()), (Labels{"文字", "跳转"}));
    EXPECT_EQ(editor::BuildPopup(0).front().children.front().children.at(3).command,
              Command::AddBranch4);
    EXPECT_TRUE(editor::BuildPopup(8).size() == 1 && editor::BuildPopup(8).front().label == "新建");
}

TEST(ContextMenu, LockedChapterEndOnlyInsertsText) {
    EditorHarness harness(Entry(1, 1, 0, -1));
    harness.Open(kChapters);
    EXPECT_EQ(harness.Engine().ContextMenuFor(3)->popup, 8); // chapter 1's end
    EXPECT_EQ(FirstLabels(*harness.Engine().ContextMenuFor(3)), "新建");
    EXPECT_EQ(harness.Engine().ContextMenuFor(5)->popup, 4);
}

TEST(HasNoSuccessor, FollowsTheAction) {
    const struct {
        const char* book;
        int item;
        bool none;
    } cases[] = {
        {"0t", 0, true},       {"0t>", 0, true},      {"0t>1 1t", 0, false}, {"0t?", 0, true},
        {"0t?1 1o", 0, false}, {"0t@", 0, true},      {"0t@0", 0, false},    {"0t!", 0, true},
        {"0o^", 0, true},      {"0o^1 1t", 0, false},
    };
    for (const auto& c : cases) {
        auto book = MakeBook(c.book);
        EXPECT_EQ(editor::HasNoSuccessor(*book, book->FindItem(c.item)), c.none) << c.book;
    }
}

// The first node of a chapter (bar kind 5) is skipped: a chapter end must
// not follow a chapter end directly.
TEST(AddChapter, ClosesTheLastChapterAtEveryOpenEnd) {
    EditorHarness harness;
    harness.Open("0t>1 1o^2 2t?3,4,5 3o>6 4o>7 5o>8 6t 7t! 8t");
    harness.Engine().AddChapter();
    EXPECT_EQ(harness.Describe(), "0t>1 1o^2 2t?3,4,5 3o>6 4o>7 5o>8 6t>9 7t! 8t>10 9o^ 10o^");
    EXPECT_EQ(harness.Engine().CurrentNode(), 10);
    EXPECT_TRUE(harness.Ui().Transcript().empty());
    EXPECT_EQ(editortest::CheckInvariants(harness.Engine()), "");
}

TEST(AddChapter, RefusesWhileAnEarlierChapterOrAnOptionIsOpen) {
    const struct {
        const char* book;
        std::optional<editor::BookListEntry> entry;
        std::vector<std::string> transcript;
        const char* scroll;
    } cases[] = {
        // Chapter 1 still has an open end at 3 (and 4); chapter 3 would be made.
        {"0t>1 1o^2 2t?3,4 3o 4o>5 5o^6 6t",
         editortest::LongFormEntry(),
         {"message: 无法创建第4章，请先添加完之前章节的结束点！"},
         "scroll 3"},
        {"0t?1,2 1o>3 2o 3t",
         editortest::LongFormEntry(),
         {"message: 无法创建新章节，不能把选项当做章节的结束点！"},
         "scroll 2"},
        // Not for single pieces, nor while under review or published.
        {"0t", editortest::SinglePieceEntry(), {}, nullptr},
        {"0t", Entry(1, 0, 0, -1), {}, nullptr},
        {"0t", Entry(0, -1, 1, 0), {}, nullptr},
        {"0t", std::nullopt, {}, nullptr},
    };
    for (const auto& c : cases) {
        EditorHarness harness(c.entry);
        harness.Open(c.book);
        const std::string before = harness.Xml();
        harness.Ui().ClearEvents();
        harness.Engine().AddChapter();
        EXPECT_EQ(harness.Ui().Transcript(), c.transcript) << c.book;
        EXPECT_EQ(harness.Xml(), before) << c.book;
        if (c.scroll != nullptr) {
            EXPECT_EQ(harness.Ui().Events(), std::vector<std::string>{c.scroll}) << c.book;
        }
    }
}

TEST(AddChapter, IgnoresOpenEndsNobodyCanReach) {
    // 3 and 4 are left behind by a jump that released a story wait.
    EditorHarness harness;
    harness.Open("0t>1 1o^2 2t@0 3w>4 4t");
    harness.Engine().AddChapter();
    EXPECT_TRUE(harness.Ui().Transcript().empty());
    // 10 is an unreached item of chapter 0; the last chapter still closes.
    harness.Open("0t>1 1t?2,3 2o>4 3o>5 4o^6 5o^7 6t>8 7t>9 8t 9t 10t");
    harness.Engine().AddChapter();
    EXPECT_EQ(harness.Describe(),
              "0t>1 1t?2,3 2o>4 3o>5 4o^6 5o^7 6t>8 7t>9 8t>11 9t>12 10t 11o^ 12o^");
}

} // namespace
