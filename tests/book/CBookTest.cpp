/*
 * Exercises CBook, a store of story items linked into a tree by next links, branch options,
 * continue links and jumps, through its public calls only. Items are made with CreateItem and then
 * linked with SetNext, AddSelect, SetJump and SetContinue. The tests check that parents, the jump
 * map and its reverse, chapters and the structure revision follow every link change and deletion.
 * Table-driven tests build a fresh book per case so no change leaks into the next, and the last
 * tests cover Walk's results and very long or looping chains.
 */
#include "book/CBook.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace book;

namespace {

// root → a → branch(b) with options o1, o2, o3; o1 → x, o2 → y; y jumps to a.
struct SmallBook : ::testing::Test {
    // Fields initialize in declaration order, so with -1 (no requested index) the items get
    // indices 0 to 7 from root through y; later tests rely on this, e.g. x sits at list position 5
    // once o2 and y are gone.
    CBook book{7, "书", "作者"};
    BookItem* root = book.CreateItem("开启剧情", kItemText, -1, 0);
    BookItem* a = book.CreateItem("a", kItemText, -1, 0);
    BookItem* b = book.CreateItem("b", kItemText, -1, 0);
    BookItem* o1 = book.CreateItem("o1", kItemOption, -1, 0);
    BookItem* o2 = book.CreateItem("o2", kItemOption, -1, 0);
    BookItem* o3 = book.CreateItem("o3", kItemOption, -1, 0);
    BookItem* x = book.CreateItem("x", kItemText, -1, 0);
    BookItem* y = book.CreateItem("y", kItemText, -1, 0);

    // Each link is asserted so that a refused link fails the fixture at once; y's jump makes a a
    // jump target while a keeps root as its parent.
    void SetUp() override {
        ASSERT_TRUE(book.SetNext(root, a));
        ASSERT_TRUE(book.SetNext(a, b));
        ASSERT_TRUE(book.AddSelect(b, o1));
        ASSERT_TRUE(book.AddSelect(b, o2));
        ASSERT_TRUE(book.AddSelect(b, o3));
        ASSERT_TRUE(book.SetNext(o1, x));
        ASSERT_TRUE(book.SetNext(o2, y));
        ASSERT_TRUE(book.SetJump(y, a));
    }
};

} // namespace

// CreateItem takes a requested index only up to the next id: 0 and 2 equal the next id at their
// turn and are taken, while 99 lies above next id 3 and gets 3, leaving next id 4.
TEST(CBookCreate, AllocatesFromNextIdUnlessRequestedIndexIsFree) {
    CBook book(1, "n", "a");
    EXPECT_EQ(book.GetIndex(book.CreateItem("first", kItemText, 0, 0)), 0);
    EXPECT_EQ(book.GetNextId(), 1);
    EXPECT_EQ(book.GetIndex(book.CreateItem("", kItemText, -1, 0)), 1);
    EXPECT_EQ(book.GetIndex(book.CreateItem("", kItemText, 2, 0)), 2); // == next id
    EXPECT_EQ(book.GetIndex(book.CreateItem("", kItemText, 99, 0)), 3);
    EXPECT_EQ(book.GetNextId(), 4);

    // A requested index below next id replaces the mapped item; both stay listed.
    BookItem* old = book.FindItem(1);
    // Reusing index 1 remaps it to the new item without moving next id; the old item stays listed,
    // so the count is 4 + 1 = 5, but GetIndex no longer finds it.
    BookItem* replacement = book.CreateItem("again", kItemText, 1, 0);
    EXPECT_EQ(book.GetIndex(replacement), 1);
    EXPECT_EQ(book.FindItem(1), replacement);
    EXPECT_EQ(book.GetIndex(old), -1); // no longer belongs
    EXPECT_EQ(book.GetItemCount(), 5);
    EXPECT_EQ(book.GetNextId(), 4);
}

TEST(CBookCreate, NewBookDefaults) {
    CBook book(-5, "名", "者");
    EXPECT_EQ(book.GetId(), -5);
    EXPECT_FALSE(book.GetComplete());
    EXPECT_EQ(book.GetFirstIndex(), -1);
    EXPECT_EQ(book.GetChapterCount(), 0);
    EXPECT_EQ(book.GetItemCount(), 0);
    EXPECT_EQ(book.GetItemAt(0), nullptr);
    EXPECT_EQ(book.GetExtendInfo(), "");
}

TEST_F(SmallBook, QueriesFailOnForeignAndNullItems) {
    CBook other(8, "", "");
    BookItem* foreign = other.CreateItem("f", kItemText, -1, 0);
    // A null pointer and an item owned by another book must fail each getter alike, with -1, empty
    // text, null or false.
    for (const BookItem* item :
         {static_cast<const BookItem*>(nullptr), static_cast<const BookItem*>(foreign)}) {
        EXPECT_EQ(book.GetIndex(item), -1);
        EXPECT_EQ(book.GetChapter(item), -1);
        EXPECT_EQ(book.GetType(item), -1);
        EXPECT_EQ(book.GetText(item), "");
        EXPECT_EQ(book.GetParent(item), nullptr);
        EXPECT_EQ(book.GetActionType(item), -1);
        EXPECT_EQ(book.GetSelectCount(item), -1);
        EXPECT_FALSE(book.IsJumpTarget(item));
    }
    // Setters refuse a foreign item on either side of a link, and the refused SetNext leaves a's
    // next b in place.
    EXPECT_FALSE(book.SetText(foreign, "x"));
    EXPECT_FALSE(book.SetNext(foreign, a));
    EXPECT_FALSE(book.SetNext(a, foreign));
    EXPECT_FALSE(book.AddSelect(b, foreign));
    EXPECT_FALSE(book.SetJump(a, foreign));
    EXPECT_EQ(book.GetNext(a), b);
}

// Next links and option lists set parents; b's action is a selection, so GetNext on it gives null.
TEST_F(SmallBook, LinksAndParents) {
    EXPECT_EQ(book.GetParent(a), root);
    EXPECT_EQ(book.GetParent(o2), b);
    EXPECT_EQ(book.GetParent(root), nullptr);
    EXPECT_EQ(book.GetSelectCount(b), 3);
    EXPECT_EQ(book.FindSelect(b, o3), 2);
    EXPECT_EQ(book.GetSelect(b, 3), nullptr);
    EXPECT_EQ(book.GetNext(b), nullptr); // not action 1
    EXPECT_EQ(book.GetJump(y), a);
    EXPECT_EQ(book.GetParent(a), root) << "jumps never set parents";
    EXPECT_TRUE(book.IsJumpTarget(a));
    EXPECT_EQ(book.GetFirstIndex(), 0);
}

// A branch holds at most four options and refuses one it already has; a refused option gets no
// parent.
TEST_F(SmallBook, FifthOrRepeatedOptionFails) {
    EXPECT_FALSE(book.AddSelect(b, o1));
    BookItem* o4 = book.CreateItem("o4", kItemOption, -1, 0);
    BookItem* o5 = book.CreateItem("o5", kItemOption, -1, 0);
    EXPECT_TRUE(book.AddSelect(b, o4));
    EXPECT_FALSE(book.AddSelect(b, o5));
    EXPECT_EQ(book.GetSelectCount(b), 4);
    EXPECT_EQ(book.GetParent(o5), nullptr);
}

// Removing o2 shifts o3 down to slot 1, keeping options packed from 0; removing the last one
// leaves b a selection with zero options.
TEST_F(SmallBook, RemoveMiddleOptionPacksTheRest) {
    EXPECT_TRUE(book.RemoveSelect(b, o2));
    EXPECT_EQ(book.GetSelectCount(b), 2);
    EXPECT_EQ(book.GetSelect(b, 0), o1);
    EXPECT_EQ(book.GetSelect(b, 1), o3);
    EXPECT_EQ(book.GetParent(o2), nullptr);
    EXPECT_FALSE(book.RemoveSelect(b, o2));
    EXPECT_TRUE(book.RemoveSelect(b, o1));
    EXPECT_TRUE(book.RemoveSelect(b, o3));
    EXPECT_EQ(book.GetActionType(b), kActionSelect) << "stays a branch at count 0";
    EXPECT_EQ(book.GetSelectCount(b), 0);
}

TEST_F(SmallBook, SetNextNullKeepsActionType) {
    EXPECT_TRUE(book.SetNext(o1, nullptr));
    EXPECT_EQ(book.GetActionType(o1), kActionNext);
    EXPECT_EQ(book.GetNext(o1), nullptr);
    EXPECT_EQ(book.GetParent(x), nullptr);
}

// Leaving kActionSelect frees all three options, and leaving kActionJump drops y from the jump
// map, so a stops being a target.
TEST_F(SmallBook, ChangingActionTypeUndoesLinks) {
    EXPECT_TRUE(book.SetActionType(b, kActionBranchEnd));
    for (BookItem* option : {o1, o2, o3}) {
        EXPECT_EQ(book.GetParent(option), nullptr);
    }
    EXPECT_TRUE(book.SetActionType(y, kActionNone));
    EXPECT_FALSE(book.IsJumpTarget(a));
    EXPECT_TRUE(book.GetJumpMap().empty());
}

// Re-pointing y moves its registration in both maps, leaving no reverse entry for a; clearing the
// target keeps y a jump item.
TEST_F(SmallBook, RepointingAJumpMovesItsRegistration) {
    EXPECT_TRUE(book.SetJump(y, root));
    EXPECT_FALSE(book.IsJumpTarget(a));
    EXPECT_TRUE(book.IsJumpTarget(root));
    EXPECT_EQ(book.GetReverseJumpMap().count(book.GetIndex(a)), 0u);
    EXPECT_TRUE(book.SetJump(y, nullptr));
    EXPECT_FALSE(book.IsJumpTarget(root));
    EXPECT_EQ(book.GetActionType(y), kActionJump);
}

// Deleting o1 removes o1 and x, 8 - 2 = 6 items, and b keeps its other two options.
TEST_F(SmallBook, DeleteOptionSubtreeLeavesBranchAndOutsideJumpers) {
    const int xIndex = book.GetIndex(x);
    book.DeleteSubtree(book.GetIndex(o1));
    EXPECT_EQ(book.FindItem(xIndex), nullptr);
    EXPECT_EQ(book.GetActionType(b), kActionSelect);
    EXPECT_EQ(book.GetSelectCount(b), 2);
    EXPECT_EQ(book.GetSelect(b, 0), o2);
    EXPECT_EQ(book.GetItemCount(), 6);

    // Deleting a's subtree removes y, whose jump targets a itself.
    book.DeleteSubtree(book.GetIndex(a));
    // Of 6 items only root is left: root keeps kActionNext with no target, and with y gone both
    // jump maps are empty.
    EXPECT_EQ(book.GetItemCount(), 1);
    EXPECT_EQ(book.GetActionType(root), kActionNext);
    EXPECT_EQ(book.GetNext(root), nullptr);
    EXPECT_TRUE(book.GetJumpMap().empty());
    EXPECT_TRUE(book.GetReverseJumpMap().empty());
}

// z lies outside the deleted subtree but jumps into it at x, so it keeps its jump action with no
// target and no map entry.
TEST_F(SmallBook, DeletingAJumpTargetLeavesOutsideJumpersWithoutTarget) {
    BookItem* z = book.CreateItem("z", kItemText, -1, 0);
    ASSERT_TRUE(book.SetNext(o3, z));
    ASSERT_TRUE(book.SetJump(z, x));
    book.DeleteSubtree(book.GetIndex(o1));
    EXPECT_EQ(book.GetActionType(z), kActionJump);
    EXPECT_EQ(book.GetJump(z), nullptr);
    EXPECT_EQ(book.GetJumpMap().count(book.GetIndex(z)), 0u);
}

// The list left is root, a, b, o1, o3, x, so position 5 holds x; the stale y pointer is detected
// rather than used.
TEST_F(SmallBook, StalePointersStaySafeAfterRemoval) {
    book.DeleteSubtree(book.GetIndex(o2));
    EXPECT_EQ(book.GetIndex(y), -1);
    EXPECT_FALSE(book.SetText(y, "gone"));
    EXPECT_EQ(book.GetItemAt(5), x);
    book.RemoveItem(12345); // unknown: nothing happens
    EXPECT_EQ(book.GetItemCount(), 6);
}

// What is worked out from the tree's shape (the layout, the open ends) is
// kept while the structure revision stays: every change of the shape must
// move it, and a change of texts alone must not.
TEST(CBookRevision, MovesWithTheShapeOnly) {
    // root → a → branch b with options o1, o2; o1 jumps to a; x unlinked.
    struct Book {
        // Like SmallBook without o3 and y; New makes an item outside the tree.
        CBook book{7, "书", "作者"};
        BookItem* root = book.CreateItem("开启剧情", kItemText, -1, 0);
        BookItem* a = book.CreateItem("a", kItemText, -1, 0);
        BookItem* b = book.CreateItem("b", kItemText, -1, 0);
        BookItem* o1 = book.CreateItem("o1", kItemOption, -1, 0);
        BookItem* o2 = book.CreateItem("o2", kItemOption, -1, 0);
        BookItem* x = book.CreateItem("x", kItemText, -1, 0);
        Book() {
            book.SetNext(root, a);
            book.SetNext(a, b);
            book.AddSelect(b, o1);
            book.AddSelect(b, o2);
            book.SetJump(o1, a);
        }
        BookItem* New(int type) { return book.CreateItem("n", type, -1, 0); }
    };
    struct Case {
        const char* what;
        std::function<void(Book&)> change;
        bool shape;
    };
    const std::vector<Case> cases = {
        {"text", [](Book& f) { f.book.SetText(f.x, "新的"); }, false},
        {"extend", [](Book& f) { f.book.SetExtend(f.x, "{}"); }, false},
        {"book name", [](Book& f) { f.book.SetName("另一本"); }, false},
        {"extendinfo", [](Book& f) { f.book.SetExtendInfo("{}"); }, false},
        {"chapter name", [](Book& f) { f.book.SetChapterName(0, "第一章"); }, false},
        {"create", [](Book& f) { f.New(kItemText); }, true},
        {"chapter", [](Book& f) { f.book.SetChapter(f.x, 3); }, true},
        {"action type", [](Book& f) { f.book.SetActionType(f.x, kActionBranchEnd); }, true},
        {"next", [](Book& f) { f.book.SetNext(f.o2, f.x); }, true},
        {"next cleared", [](Book& f) { f.book.SetNext(f.a, nullptr); }, true},
        {"option added", [](Book& f) { f.book.AddSelect(f.b, f.New(kItemOption)); }, true},
        {"option removed", [](Book& f) { f.book.RemoveSelect(f.b, f.o2); }, true},
        {"jump", [](Book& f) { f.book.SetJump(f.o2, f.root); }, true},
        {"jump cleared", [](Book& f) { f.book.SetJump(f.o1, nullptr); }, true},
        {"continue", [](Book& f) { f.book.SetContinue(f.o2, f.x); }, true},
        {"subtree deleted", [](Book& f) { f.book.DeleteSubtree(f.b->Index()); }, true},
        {"item removed", [](Book& f) { f.book.RemoveItem(f.x->Index()); }, true},
        {"first index", [](Book& f) { f.book.SetFirstIndex(f.a->Index()); }, true},
        {"chapters renumbered", [](Book& f) { f.book.RenumberChapters(); }, true},
        {"chapter count", [](Book& f) { f.book.SetChapterCount(5); }, true},
    };
    for (const Case& c : cases) {
        Book fixture;
        // One chapter is set before the baseline so chapter 0 exists to be renamed and setting 5
        // chapters is a real change.
        fixture.book.SetChapterCount(1);
        const std::uint64_t before = fixture.book.GetStructureRevision();
        c.change(fixture);
        // Comparing the inequality with the flag catches both a shape change that keeps the
        // revision and a text change that moves it.
        EXPECT_EQ(fixture.book.GetStructureRevision() != before, c.shape) << c.what;
    }
    // Two books are never taken for each other, whatever their contents.
    EXPECT_NE(Book().book.GetSerial(), Book().book.GetSerial());
}

TEST(CBookChapters, RenumberWithoutChapterEndGivesOneChapter) {
    CBook book(1, "", "");
    BookItem* root = book.CreateItem("r", kItemText, -1, 3);
    BookItem* next = book.CreateItem("n", kItemText, -1, 5);
    book.SetNext(root, next);
    book.SetChapterCount(6);
    ASSERT_TRUE(book.SetChapterName(0, "序章"));
    ASSERT_TRUE(book.SetChapterName(4, "第五章"));
    // With no continue link all items fall into chapter 0: the chapters 3 and 5 given at creation
    // are replaced, the count drops from 6 to 1, and only chapter 0's name survives.
    book.RenumberChapters();
    EXPECT_EQ(book.GetChapterCount(), 1);
    EXPECT_EQ(book.GetChapter(next), 0);
    EXPECT_EQ(book.GetChapterName(0), "序章");
    EXPECT_EQ(book.GetChapterName(4), "");
    // With one chapter, indices 1 and -1 are both out of range.
    EXPECT_FALSE(book.SetChapterName(1, "x"));
    EXPECT_FALSE(book.SetChapterName(-1, "x"));
}

TEST(CBookChapters, ContinueLinksStartNewChaptersAndBranchesShareTheirs) {
    CBook book(1, "", "");
    BookItem* root = book.CreateItem("r", kItemText, -1, 0);
    BookItem* end1 = book.CreateItem("第1章结束！", kItemOption, -1, 0);
    BookItem* c2 = book.CreateItem("c2", kItemText, -1, 0);
    BookItem* opt = book.CreateItem("opt", kItemOption, -1, 0);
    BookItem* end2 = book.CreateItem("第2章结束！", kItemOption, -1, 0);
    BookItem* c3 = book.CreateItem("c3", kItemText, -1, 0);
    BookItem* jumper = book.CreateItem("j", kItemOption, -1, 0);
    book.SetNext(root, end1);
    book.SetContinue(end1, c2);
    book.AddSelect(c2, opt);
    book.AddSelect(c2, jumper);
    book.SetNext(opt, end2);
    book.SetContinue(end2, c3);
    book.SetJump(jumper, root);
    // Each continue link starts a new chapter at its target: root and end1 are 0, c2 and its
    // options 1, c3 2; jumper's jump to root changes neither chapter.
    book.RenumberChapters();
    EXPECT_EQ(book.GetChapterCount(), 3);
    const std::vector<std::pair<BookItem*, int>> expected = {
        {root, 0}, {end1, 0}, {c2, 1}, {opt, 1}, {end2, 1}, {c3, 2}, {jumper, 1}};
    for (const auto& [item, chapter] : expected) {
        EXPECT_EQ(book.GetChapter(item), chapter) << book.GetText(item);
    }
}

TEST(CBookChapters, EmptyBookHasOneChapterAfterRenumbering) {
    CBook book(1, "", "");
    book.RenumberChapters();
    EXPECT_EQ(book.GetChapterCount(), 1);
    EXPECT_EQ(book.GetChapterName(0), "");
}

// Unless set, the first index is the first parentless item in list order: a (0) has parent b, so b
// (1) is chosen; SetFirstIndex refuses 77, which names no item.
TEST(CBookFirstIndex, FirstParentlessItemUnlessSet) {
    CBook book(1, "", "");
    BookItem* a = book.CreateItem("a", kItemText, -1, 0);
    BookItem* b = book.CreateItem("b", kItemText, -1, 0);
    book.SetNext(b, a); // b is the root now, but a comes first in the list
    EXPECT_EQ(book.GetFirstIndex(), 1);
    EXPECT_FALSE(book.SetFirstIndex(77));
    EXPECT_TRUE(book.SetFirstIndex(0));
    EXPECT_EQ(book.GetFirstIndex(), 0);
}

namespace {

// Records (item text, parent text) of every callback and answers from a table.
struct WalkRecorder {
    CBook& book;
    std::map<std::string, int> answers;
    std::vector<std::string> visits;

    // Each visit is keyed as item text, "<", parent text, with nothing after "<" for the start
    // item; the same key looks up the answer, 0 if absent, so a test can act at one exact visit.
    int operator()(BookItem* item, BookItem* parent) {
        visits.push_back(book.GetText(item) + "<" + (parent ? book.GetText(parent) : ""));
        const auto it = answers.find(visits.back());
        return it == answers.end() ? 0 : it->second;
    }
};

} // namespace

TEST_F(SmallBook, WalkResults) {
    struct Case {
        const char* name;
        std::map<std::string, int> answers;
        int result;
        std::vector<std::string> visits;
    };
    // Depth-first: each option's chain ends before the next option starts, and y's jump target a
    // is visited with y as parent but not walked again, so o3 follows.
    const std::vector<std::string> all = {"开启剧情<", "a<开启剧情", "b<a", "o1<b", "x<o1",
                                          "o2<b",      "y<o2",       "a<y", "o3<b"};
    // Answer 1 stops the walk with 1, an answer of 7 aborts it with -1, and a full walk returns 0.
    const Case cases[] = {
        {"full walk ends after the branch's options", {}, 0, all},
        {"stop in an option ends with 1",
         {{"x<o1", 1}},
         1,
         {"开启剧情<", "a<开启剧情", "b<a", "o1<b", "x<o1"}},
        {"abort in an option ends with -1",
         {{"o2<b", 7}},
         -1,
         {"开启剧情<", "a<开启剧情", "b<a", "o1<b", "x<o1", "o2<b"}},
        {"the jump target's answer is ignored", {{"a<y", 1}}, 0, all},
        {"stop before a branch", {{"a<开启剧情", 1}}, 1, {"开启剧情<", "a<开启剧情"}},
    };
    for (const Case& c : cases) {
        WalkRecorder recorder{book, c.answers, {}};
        EXPECT_EQ(book.Walk(root, std::ref(recorder)), c.result) << c.name;
        EXPECT_EQ(recorder.visits, c.visits) << c.name;
    }
    WalkRecorder chain{book, {}, {}};
    // From o1 the walk visits o1 then x, which has no next, so it returns 2.
    EXPECT_EQ(book.Walk(o1, std::ref(chain)), 2) << "a chain ending in an open end gives 2";
    EXPECT_EQ(book.Walk(nullptr, std::ref(chain)), -1);
    EXPECT_EQ(book.Walk(root, CBook::WalkCallback()), -1);
}

TEST(CBookScale, LongChainsNeedNoDeepStack) {
    // A single line of 200 000 passages: recursion would overflow the stack.
    CBook book(1, "", "");
    BookItem* previous = book.CreateItem("0", kItemText, -1, 0);
    for (int i = 1; i < 200000; ++i) {
        BookItem* item = book.CreateItem("", kItemText, -1, 0);
        book.SetNext(previous, item);
        previous = item;
    }
    int visited = 0;
    // The comma expression counts the visit and answers 0, so the walk reaches the open end and
    // returns 2.
    EXPECT_EQ(book.Walk(book.FindItem(0), [&](BookItem*, BookItem*) { return ++visited, 0; }), 2);
    EXPECT_EQ(visited, 200000);
    book.RenumberChapters();
    EXPECT_EQ(book.GetChapterCount(), 1);
    // Indices run 0 to 199999 in creation order, so this removes all but item 0 and clears its
    // next link.
    book.DeleteSubtree(1);
    EXPECT_EQ(book.GetItemCount(), 1);
    EXPECT_EQ(book.GetNext(book.FindItem(0)), nullptr);
}

TEST(CBookScale, LoopingLinksDoNotHang) {
    CBook book(1, "", "");
    BookItem* a = book.CreateItem("a", kItemText, -1, 0);
    BookItem* b = book.CreateItem("b", kItemText, -1, 0);
    book.SetNext(a, b);
    book.SetNext(b, a); // only damaged input produces this
    int visited = 0;
    // a and b form a cycle; each is visited once and the walk returns 2, and DeleteSubtree(0) then
    // removes both.
    EXPECT_EQ(book.Walk(a, [&](BookItem*, BookItem*) { return ++visited, 0; }), 2);
    EXPECT_EQ(visited, 2);
    book.RenumberChapters();
    book.DeleteSubtree(0);
    EXPECT_EQ(book.GetItemCount(), 0);
}
