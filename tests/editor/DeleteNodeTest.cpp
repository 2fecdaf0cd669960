// Deleting nodes and jump relations: the order of the checks, every refusal
// text, and how followers are handed on.

#include "editor/NodeKey.h"
#include "tests/editor/BookNotation.h"
#include "tests/editor/EditorHarness.h"
#include "tests/editor/ScriptCase.h"

#include <gtest/gtest.h>

using editortest::ScriptCase;

namespace {

// The transcript line for a plain yes/no question. The number is the sentence number, one more
// than the index (deleting node 1 asks about 2), and the answer defaults to yes.
std::string Ask(int sentence, const char* answer = "yes") {
    return "ask: 请确认是否要删除节点，索引：" + std::to_string(sentence) + " -> " + answer;
}

// The transcript line for the dialog used for options that have followers. The answer records both
// the button and the tick, and the tick decides whether the followers are deleted as well.
std::string Confirm(int sentence, const char* answer) {
    return "confirm: 请确认是否要删除节点，索引：" + std::to_string(sentence) + " -> " + answer;
}

// This exact text is also expected when the deletion would leave a jump to an option
// (JumpToAnOptionStays), not only near waits.
const char* const kWaitRule = "message: 剧情等待的前一节点和后一节点必须是文本节点";
const char* const kChapterStart = "message: 删除失败，“章节结束”节点必须连接“普通”节点";
const char* const kNoInherit = "message: 删除失败，“普通”节点和“跳转”节点，不能被“分支”节点继承";

// Each ScriptCase opens a book from notation, plays a script of current-node, answer and delete
// lines, and compares the transcript and the resulting book.
class DeleteNode : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(DeleteNode, FollowsTheTreeRules) {
    editortest::RunScriptCase(GetParam());
}

// For the root, the question comes first and the refusal after it. A root that jumps or is a
// chapter end is refused as the root, and a root followed by a branch or a branch end is refused
// as the current node.
const ScriptCase kRootDeleteCases[] = {
    {"RootWithTextAfterHandsOverTheFirstPlace",
     "0t>1 1t",
     "current 0\nanswer yes\ndelete",
     {Ask(1), "current: 0"},
     "1t"},
    {"OnlyNodeStays",
     "0t",
     "current 0\nanswer yes\ndelete",
     {Ask(1), "message: 不能删除唯一节点", "current: 0"},
     ""},
    {"RootThatJumpsStays",
     "0t@1 1t",
     "current 0\nanswer yes\ndelete",
     {Ask(1), "message: 根节点不能删除", "current: 0"},
     ""},
    {"RootBeforeBranchEndStays",
     "0t>1 1t!",
     "current 0\nanswer yes\ndelete",
     {Ask(1), "message: 当前节点不能删除", "current: 0"},
     ""},
    {"RootBranchStays",
     "0t?1 1o",
     "current 0\nanswer yes\ndelete",
     {Ask(1), "message: 当前节点不能删除", "current: 0"},
     ""},
    {"RootChapterEndStays",
     "0o^1 1t",
     "current 0\nanswer yes\ndelete",
     {Ask(1), "message: 根节点不能删除", "current: 0"},
     ""},
    {"UnreachedNodeLeavesTheRootAlone",
     "0t 1t>2 2t",
     "current 1\nanswer yes\ndelete",
     {Ask(2), "current: 1"},
     "0t 2t"},
    {"AnswerNoKeepsTheNode",
     "0t>1 1t",
     "current 1\nanswer no\ndelete",
     {Ask(2, "no"), "current: 1"},
     ""},
    {"NoAnswerKeepsTheNode",
     "0t>1 1t",
     "current 1\ndelete",
     {Ask(2, "no (no answer queued)"), "current: 1"},
     ""},
    {"UnknownNodeDoesNothing", "0t>1 1t", "current 5\ndelete", {"current: 5"}, ""},
};
// UnreachedNodeLeavesTheRootAlone shows that deleting a node no link reaches removes only that
// node. Item 0 keeps no link because it had none.
INSTANTIATE_TEST_SUITE_P(Root, DeleteNode, ::testing::ValuesIn(kRootDeleteCases));

// A jump target is refused before any question. Jumpers are listed by sentence number, three at
// most, and a fourth shows only as "等". Deleting the box under a jump asks about the relation
// itself.
const ScriptCase kJumpTargetCases[] = {
    {"ThreeJumpersAreListed",
     "0t>1 1t?2,3,4 2o@1 3o@1 4o@1",
     "current 1\ndelete",
     {"message: 不允许删除，该节点是3、4、5节点的跳转节点，如欲删除，请取消跳转关系", "current: 1"},
     ""},
    {"FourJumpersEndWithEtc",
     "0t>1 1t?2,3,4,5 2o@1 3o@1 4o@1 5o@1",
     "current 1\ndelete",
     {"message: 不允许删除，该节点是3、4、5等节点的跳转节点，如欲删除，请取消跳转关系",
      "current: 1"},
     ""},
    {"ProxyBoxDeletesOnlyTheRelation",
     "0t>1 1t?2,3 2o@7 3o>4 4t>5 5t>6 6t>7 7t",
     "current 1000000002\nanswer yes\ndelete",
     {"ask: 请确认是否要删除跳转节点，跳转关系：3 -> 8 -> yes", "current: 1000000002"},
     "0t>1 1t?2,3 2o@ 3o>4 4t>5 5t>6 6t>7 7t"},
    {"ProxyBoxKeptOnNo",
     "0t>1 1t@0",
     "current 1000000001\nanswer no\ndelete",
     {"ask: 请确认是否要删除跳转节点，跳转关系：2 -> 1 -> no", "current: 1000000001"},
     ""},
    {"StaleProxyKeyDoesNothing",
     "0t>1 1t@",
     "current 1000000001\ndelete",
     {"current: 1000000001"},
     ""},
};
// ProxyBoxDeletesOnlyTheRelation turns "2o@7" into "2o@": the option stays, without a target, and
// item 7 stays too.
INSTANTIATE_TEST_SUITE_P(JumpTarget, DeleteNode, ::testing::ValuesIn(kJumpTargetCases));

// Options with followers go through the ticked dialog. Without the tick, the followers must be
// handed to the branch point, which is refused when other options are present; with the tick, they
// go with the option.
const ScriptCase kBranchDeleteCases[] = {
    {"OptionWithFollowersNeedsTheTick",
     "0t?1,2 1o>3 2o 3t",
     "current 1\nconfirm ok unchecked\ndelete",
     {Confirm(2, "ok unchecked"), kNoInherit, "current: 1"},
     ""},
    {"OptionWithFollowersGoesWithTheTick",
     "0t?1,2 1o>3 2o 3t",
     "current 1\nconfirm ok checked\ndelete",
     {Confirm(2, "ok checked"), "current: 1"},
     "0t?2 2o"},
    {"CancelledDialogKeepsTheOption",
     "0t?1,2 1o>3 2o 3t",
     "current 1\nconfirm cancel checked\ndelete",
     {Confirm(2, "cancel checked"), "current: 1"},
     ""},
    {"OnlyOptionHandsItsNextToTheBranchPoint",
     "0t?1 1o>2 2t",
     "current 1\nconfirm ok unchecked\ndelete",
     {Confirm(2, "ok unchecked"), "current: 1"},
     "0t>2 2t"},
    {"OnlyOptionWithTickTakesItsFollowers",
     "0t?1 1o>2 2t",
     "current 1\nconfirm ok checked\ndelete",
     {Confirm(2, "ok checked"), "current: 1"},
     "0t?"},
    {"EmptyOptionIsTakenOff",
     "0t?1,2 1o 2o",
     "current 2\nanswer yes\ndelete",
     {Ask(3), "current: 2"},
     "0t?1 1o"},
    {"ThreePlusThreeMinusOneIsTooMany",
     "0t?1,2,3 1o?4,5,6 2o 3o 4o 5o 6o",
     "current 1\nconfirm ok unchecked\ndelete",
     {Confirm(2, "ok unchecked"), "message: 节点删除失败，子节点数量过多，不能被父节点继承",
      "current: 1"},
     ""},
    {"ThreePlusTwoMinusOneFits",
     "0t?1,2,3 1o?4,5 2o 3o 4o 5o",
     "current 1\nconfirm ok unchecked\ndelete",
     {Confirm(2, "ok unchecked"), "current: 1"},
     "0t?2,3,4,5 2o 3o 4o 5o"},
    {"NestedBranchWithTickTakesEverything",
     "0t?1,2 1o?3,4 2o 3o>5 4o 5t",
     "current 1\nconfirm ok checked\ndelete",
     {Confirm(2, "ok checked"), "current: 1"},
     "0t?2 2o"},
    {"BranchUnderTextHandsItsOptionsUp",
     "0t>1 1t?2,3 2o 3o",
     "current 1\nanswer yes\ndelete",
     {Ask(2), "current: 1"},
     "0t?2,3 2o 3o"},
    {"JumpOptionAmongTwoNeverGoesWithTick",
     "0t?1,2 1o@0 2o",
     "current 1\nconfirm ok checked\ndelete",
     {Confirm(2, "ok checked"),
      "message: 无法删除，后续节点中有被跳转节点，如欲删除，请先取消跳转关系！", "current: 1"},
     ""},
    {"JumpOptionAmongTwoNeverGoesWithoutTick",
     "0t?1,2 1o@0 2o",
     "current 1\nconfirm ok unchecked\ndelete",
     {Confirm(2, "ok unchecked"), kNoInherit, "current: 1"},
     ""},
    {"OptionBeforeJumpTargetNeverGoes",
     "0t?1,2 1o>3 2o@3 3t",
     "current 1\nconfirm ok checked\ndelete",
     {Confirm(2, "ok checked"),
      "message: 无法删除，后续节点中有被跳转节点，如欲删除，请先取消跳转关系！", "current: 1"},
     ""},
    {"OnlyJumpOptionHandsTheJumpToTheBranchPoint",
     "0t>1 1t?2 2o@0",
     "current 2\nconfirm ok unchecked\ndelete",
     {Confirm(3, "ok unchecked"), "current: 2"},
     "0t>1 1t@0"},
    {"OnlyJumpOptionWithTickGoesAlone",
     "0t>1 1t?2 2o@0",
     "current 2\nconfirm ok checked\ndelete",
     {Confirm(3, "ok checked"), "current: 2"},
     "0t>1 1t?"},
    {"TextOptionWithoutNextAmongTwoIsWrong",
     "0t?1,2 1o> 2o",
     "current 1\nanswer yes\ndelete",
     {Ask(2), "message: 错误的操作！", "current: 1"},
     ""},
};
INSTANTIATE_TEST_SUITE_P(Branch, DeleteNode, ::testing::ValuesIn(kBranchDeleteCases));

// Deleting a chapter end joins its chapter to the next one. The first node after a chapter end can
// only go if a plain node follows it, and that check refuses before any question is asked.
const ScriptCase kChapterDeleteCases[] = {
    {"ChapterEndJoinsTheChapters",
     "0t>1 1o^2 2t",
     "current 1\nanswer yes\ndelete",
     {Ask(2), "current: 1"},
     "0t>2 2t"},
    {"LastChapterEndLeavesAnOpenNext",
     "0t>1 1o^",
     "current 1\nanswer yes\ndelete",
     {Ask(2), "current: 1"},
     "0t>"},
    {"ChapterStartBeforeBranchEndStays",
     "0t>1 1o^2 2t>3 3t!",
     "current 2\ndelete",
     {kChapterStart, "current: 2"},
     ""},
    {"ChapterStartBeforeChapterEndStays",
     "0t>1 1o^2 2t>3 3o^4 4t",
     "current 2\ndelete",
     {kChapterStart, "current: 2"},
     ""},
    {"ChapterStartBeforeWaitStays",
     "0t>1 1o^2 2t>3 3w",
     "current 2\ndelete",
     {kChapterStart, "current: 2"},
     ""},
    {"ChapterStartBranchStays",
     "0t>1 1o^2 2t?3 3o",
     "current 2\ndelete",
     {kChapterStart, "current: 2"},
     ""},
    {"ChapterStartJumpStays",
     "0t>1 1o^2 2t@0",
     "current 2\ndelete",
     {kChapterStart, "current: 2"},
     ""},
    {"ChapterStartHandsOverToItsNext",
     "0t>1 1o^2 2t>3 3t",
     "current 2\nanswer yes\ndelete",
     {Ask(3), "current: 2"},
     "0t>1 1o^3 3t"},
    {"LoneChapterStartLeavesTheChapterEndOpen",
     "0t>1 1o^2 2t",
     "current 2\nanswer yes\ndelete",
     {Ask(3), "current: 2"},
     "0t>1 1o^"},
    {"OptionCannotInheritAChapterEnd",
     "0t?1 1o>2 2t>3 3o^4 4t",
     "current 2\nanswer yes\ndelete",
     {Ask(3), "message: 删除失败，“分支”结点后不可以继承“后续”和“支线结束”两种结点!", "current: 2"},
     ""},
    {"OptionCannotInheritABranchEnd",
     "0t?1 1o>2 2t>3 3t!",
     "current 2\nanswer yes\ndelete",
     {Ask(3), "message: 删除失败，“分支”结点后不可以继承“后续”和“支线结束”两种结点!", "current: 2"},
     ""},
};
INSTANTIATE_TEST_SUITE_P(Chapter, DeleteNode, ::testing::ValuesIn(kChapterDeleteCases));

// A story wait must have text nodes on both sides. Any deletion that would put a branch end, the
// book's start, another wait, an option or a branch next to it is refused after the question.
const ScriptCase kWaitAndJumpCases[] = {
    {"WaitMayNotBeFollowedByBranchEnd",
     "0t>1 1w>2 2t>3 3t!",
     "current 2\nanswer yes\ndelete",
     {Ask(3), kWaitRule, "current: 2"},
     ""},
    {"WaitMayNotStartTheBook",
     "0t>1 1w>2 2t",
     "current 0\nanswer yes\ndelete",
     {Ask(1), kWaitRule, "current: 0"},
     ""},
    {"WaitMayNotFollowWait",
     "0t>1 1w>2 2t>3 3w",
     "current 2\nanswer yes\ndelete",
     {Ask(3), kWaitRule, "current: 2"},
     ""},
    {"WaitMayNotFollowAnOption",
     "0t?1 1o>2 2t>3 3w",
     "current 2\nanswer yes\ndelete",
     {Ask(3), kWaitRule, "current: 2"},
     ""},
    {"TextBeforeWaitGoesAfterText",
     "0t>1 1t>2 2t>3 3w",
     "current 2\nanswer yes\ndelete",
     {Ask(3), "current: 2"},
     "0t>1 1t>3 3w"},
    {"BranchAfterWaitStays",
     "0t>1 1w>2 2t?3 3o",
     "current 2\nanswer yes\ndelete",
     {Ask(3), kWaitRule, "current: 2"},
     ""},
    {"WaitItselfGoes",
     "0t>1 1w>2 2t",
     "current 1\nanswer yes\ndelete",
     {Ask(2), "current: 1"},
     "0t>2 2t"},
    {"JumpHandsItsTargetToTheParent",
     "0t>1 1t>2 2t>3 3t@1",
     "current 3\nanswer yes\ndelete",
     {Ask(4), "current: 3"},
     "0t>1 1t>2 2t@1"},
    {"JumpToAnOptionStays",
     "0t?1,2 1o 2o>3 3t@1",
     "current 3\nanswer yes\ndelete",
     {Ask(4), kWaitRule, "current: 3"},
     ""},
    {"EmptyJumpIsTakenOff",
     "0t>1 1t@",
     "current 1\nanswer yes\ndelete",
     {Ask(2), "current: 1"},
     "0t"},
    {"BranchEndIsTakenOff",
     "0t>1 1t!",
     "current 1\nanswer yes\ndelete",
     {Ask(2), "current: 1"},
     "0t"},
    {"MiddleTextIsTakenOut",
     "0t>1 1t>2 2t",
     "current 1\nanswer yes\ndelete",
     {Ask(2), "current: 1"},
     "0t>2 2t"},
};
INSTANTIATE_TEST_SUITE_P(WaitAndJump, DeleteNode, ::testing::ValuesIn(kWaitAndJumpCases));

// Deleting the chapter end at index 3 lowers the count from 3 to 2, and item 4 moves into chapter
// 1.
TEST(DeleteNodeEffects, ChapterCountDropsWithTheChapterEnd) {
    editortest::EditorHarness harness;
    harness.Open("0t>1 1o^2 2t>3 3o^4 4t");
    EXPECT_EQ(harness.Book().GetChapterCount(), 3);
    harness.Ui().QueueAnswer(ui::Answer::Yes);
    harness.Run(3, Command::DeleteNode);
    EXPECT_EQ(harness.Book().GetChapterCount(), 2);
    EXPECT_EQ(harness.Book().FindItem(4)->Chapter(), 1);
}

// Deleting only the relation shows the jump node, and the current key stays on the proxy. Deleting
// node 1 then shows its parent 0, keeps 1 current although the node is gone, and clears the
// highlights.
TEST(DeleteNodeEffects, ShowsTheParentOrTheJumpNodeAndKeepsTheCurrentNode) {
    editortest::EditorHarness harness;
    harness.Open("0t>1 1t>2 2t@0");
    harness.Ui().ClearEvents();
    harness.Ui().QueueAnswer(ui::Answer::Yes);
    harness.Run(editor::ProxyKey(2), Command::DeleteNode);
    EXPECT_EQ(harness.Ui().Events().back(), "show 2");
    EXPECT_EQ(harness.Engine().CurrentNode(), editor::ProxyKey(2));
    // The jump node is now an open end with a full bar.
    EXPECT_EQ(harness.Engine().OpenEnds().KindOf(2), 1);

    harness.Ui().QueueAnswer(ui::Answer::Yes);
    harness.Run(1, Command::DeleteNode);
    EXPECT_NE(std::find(harness.Ui().Events().begin(), harness.Ui().Events().end(), "show 0"),
              harness.Ui().Events().end());
    EXPECT_EQ(harness.Engine().CurrentNode(), 1);
    EXPECT_TRUE(harness.Engine().HighlightMap().empty());
}

// The silent form the chapter list uses: no plain confirmation, and a jump
// target is still refused, without its message.
TEST(DeleteNodeEffects, SilentDeletionAsksNothing) {
    // Deleting the chapter end at 1 passes silently. Node 2 is refused because option 5 jumps to
    // it, yet the transcript stays empty.
    editortest::EditorHarness harness;
    harness.Open("0t>1 1o^2 2t>3 3o^4 4t?5 5o@2");
    EXPECT_TRUE(harness.Engine().DeleteNode(1, true));
    EXPECT_FALSE(harness.Engine().DeleteNode(2, true));
    EXPECT_TRUE(harness.Ui().Transcript().empty());
    EXPECT_EQ(editortest::Describe(harness.Book()), "0t>2 2t>3 3o^4 4t?5 5o@2");
}

// The reverse jump map must follow the handover: after 3 goes, only 2 jumps to 1, and removing
// that relation frees 1 to be deleted.
TEST(DeleteNodeEffects, DeletedJumpLeavesNoTraceInTheJumpMaps) {
    editortest::EditorHarness harness;
    harness.Open("0t>1 1t>2 2t>3 3t@1");
    harness.Ui().QueueAnswer(ui::Answer::Yes);
    harness.Run(3, Command::DeleteNode); // 2 now jumps to 1 instead
    ASSERT_EQ(harness.Describe(), "0t>1 1t>2 2t@1");
    EXPECT_EQ(harness.Book().GetReverseJumpMap().at(1), std::set<int>{2});
    // Once that relation goes too, 1 is no jump target and may be deleted.
    harness.Ui().QueueAnswer(ui::Answer::Yes);
    harness.Run(editor::ProxyKey(2), Command::DeleteNode);
    harness.Ui().QueueAnswer(ui::Answer::Yes);
    harness.Run(1, Command::DeleteNode);
    EXPECT_EQ(harness.Describe(), "0t>2 2t@");
    EXPECT_EQ(editortest::CheckInvariants(harness.Engine()), "");
}

} // namespace
