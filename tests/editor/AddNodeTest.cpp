// Adding nodes: branches, texts, jumps, story waits, chapter ends and branch
// ends, with every refusal text and what each addition relinks.

#include "editor/EditScript.h"
#include "editor/WaitSettings.h"
#include "tests/editor/BookNotation.h"
#include "tests/editor/EditorHarness.h"
#include "tests/editor/ScriptCase.h"

#include <gtest/gtest.h>

using editortest::ScriptCase;

namespace {

// This text is shared by both refusals to put a branch in front of a branch end or a chapter end.
// The continue case that follows such a refusal uses it too.
const char* const kBranchAfterEnd =
    "message: 添加分支失败，“分支”节点后面，不能接“支线结束”和“后续”两种类型的节点";
// The same refusal covers a branch end, a plain next link and a branch point, so any existing
// child blocks a jump.
const char* const kHasChildren = "message: 当前节点有子节点，不能添加跳转！";
const char* const kNoTarget = "message: 跳转的目标节点不存在！";
// The harness records this prompt followed by what was typed, or "cancel". Cases with input append
// the input to it, and the empty-input case uses the prompt alone.
const char* const kJumpPrompt = "input: 请输入指定跳转节点: -> ";

// The fixture is empty. Every ScriptCase array below is instantiated against it, so the Branch,
// Text, Jump, Ends, Wait and Continue suites all share the single test body.
class AddNode : public ::testing::TestWithParam<ScriptCase> {};

// RunScriptCase gets the whole case. Every case whose commands leave the book unchanged gives an
// empty string as its expected book.
TEST_P(AddNode, FollowsTheTreeRules) {
    editortest::RunScriptCase(GetParam());
}

// Each case reads as name, starting book, command script, expected output lines and expected book.
// Trace of BranchTakesOverTheNext: the new keys are 2 and 3, and node 0 lists them as its options.
// Option 2 inherits node 0's old link to 1, so the existing text continues under option one. After
// a branch the current node stays on node 0. Three options plus two is refused and three plus one
// is accepted, so four options is the most shown.
const ScriptCase kBranchCases[] = {
    {"BranchTakesOverTheNext",
     "0t>1 1t",
     "current 0\nadd-branch 2",
     {"current: 0"},
     "0t?2,3 1t 2o>1 3o"},
    {"BranchBeforeBranchEndRefused",
     "0t>1 1t!",
     "current 0\nadd-branch 1",
     {kBranchAfterEnd, "current: 0"},
     ""},
    {"BranchBeforeChapterEndRefused",
     "0t>1 1o^2 2t",
     "current 0\nadd-branch 4",
     {kBranchAfterEnd, "current: 0"},
     ""},
    {"ThreePlusTwoOptionsRefused",
     "0t?1,2,3 1o 2o 3o",
     "current 0\nadd-branch 2",
     {"message: 添加分支失败，当前节点中已存在3个分支", "current: 0"},
     ""},
    {"ThreePlusOneOptionFits",
     "0t?1,2,3 1o 2o 3o",
     "current 0\nadd-branch 1",
     {"current: 0"},
     "0t?1,2,3,4 1o 2o 3o 4o"},
    {"BranchOnChapterEndRefused",
     "0t>1 1o^2 2t",
     "current 1\nadd-branch 1",
     {"message: 当前节点为章节结点，禁止添加!", "current: 1"},
     ""},
    {"FirstOptionTakesOverTheJump",
     "0t>1 1t@0",
     "current 1\nadd-branch 3",
     {"current: 1"},
     "0t>1 1t?2,3,4 2o@0 3o 4o"},
    {"BranchEndBecomesBranch",
     "0t>1 1t!",
     "current 1\nadd-branch 1",
     {"current: 1"},
     "0t>1 1t?2 2o"},
    {"ProxyKeyWorksOnTheTarget",
     "0t>1 1t>2 2t@1",
     "current 1000000002\nadd-branch 1",
     {"current: 1000000002"},
     "0t>1 1t?3 2t@1 3o>2"},
    {"NoCurrentNodeDoesNothing", "0t>1 1t", "current -1\nadd-branch 1", {"current: -1"}, ""},
    {"MissingCurrentNodeDoesNothing",
     "0t>1 1t",
     "current 9\nadd-branch 1\nadd-text",
     {"current: 9", "current: 9"},
     ""},
};
// ProxyKeyWorksOnTheTarget uses key 1000000002, which is 1000000000 plus node 2's key. Node 2
// jumps to node 1, and the expected book shows the branch added to node 1, with option 3 taking
// over node 1's link to 2. Unlike the other branch cases, FirstOptionTakesOverTheJump keeps node 1
// current and moves its jump onto option 2.
INSTANTIATE_TEST_SUITE_P(Branch, AddNode, ::testing::ValuesIn(kBranchCases));

// The new text gets the next free key, takes over the current node's outgoing link, and becomes
// the current node. On a chapter end it inherits the chapter link: 1o^2 becomes 1o^3 with 3t>2. On
// a branch point it takes all the options, 0t?1,2 becoming 0t>3 with 3t?1,2. When the current node
// is itself the branch end, the end mark moves off it and the new text simply follows.
const ScriptCase kTextCases[] = {
    {"TextIsInsertedAfterTheNode",
     "0t>1 1t",
     "current 0\nadd-text",
     {"current: 2"},
     "0t>2 1t 2t>1"},
    {"TextBeforeBranchEnd", "0t>1 1t!", "current 0\nadd-text", {"current: 2"}, "0t>2 1t! 2t>1"},
    {"TextOnChapterEndStartsTheNextChapter",
     "0t>1 1o^2 2t",
     "current 1\nadd-text",
     {"current: 3"},
     "0t>1 1o^3 2t 3t>2"},
    {"TextOnBranchPointTakesAllOptions",
     "0t?1,2 1o 2o",
     "current 0\nadd-text",
     {"current: 3"},
     "0t>3 1o 2o 3t?1,2"},
    {"TextTakesOverTheJump", "0t>1 1t@0", "current 1\nadd-text", {"current: 2"}, "0t>1 1t>2 2t@0"},
    {"TextAfterBranchEndEndsIt", "0t>1 1t!", "current 1\nadd-text", {"current: 2"}, "0t>1 1t>2 2t"},
    {"EditDialogStoresTheTypedText",
     "0t",
     "current 0\nedit-text 雨停了\nadd-text",
     {"edit: 2 -> 雨停了", "current: 1"},
     "0t>1 1t"},
    {"EditDialogRefusesEmptyText",
     "0t",
     "current 0\nedit-text \nedit-cancel\nadd-text",
     {"edit: 2 -> ", "message: 不允许为空！", "edit: 2 -> cancel", "current: 1"},
     "0t>1 1t"},
};
// In the edit-dialog cases an empty text brings a refusal and the dialog stays open until it is
// cancelled. The expected book still gains node 1 after the cancel, so cancelling the edit does
// not undo the addition.
INSTANTIATE_TEST_SUITE_P(Text, AddNode, ::testing::ValuesIn(kTextCases));

// The typed number is one more than the target's key. Input 1 gives @0. Input 2 from node 1 names
// node 1 itself. Input 4 names node 3. Input 0, empty input, text and 3 in a two-node book all end
// in kNoTarget. Only a node with no next, no options and no end mark may jump, and the current
// node never moves.
const ScriptCase kJumpCases[] = {
    {"JumpFromBranchEndRefused",
     "0t>1 1t!",
     "current 1\nadd-jump",
     {kHasChildren, "current: 1"},
     ""},
    {"JumpFromNodeWithNextRefused",
     "0t>1 1t",
     "current 0\nadd-jump",
     {kHasChildren, "current: 0"},
     ""},
    {"JumpFromBranchRefused", "0t?1 1o", "current 0\nadd-jump", {kHasChildren, "current: 0"}, ""},
    {"JumpFromChapterEndRefused",
     "0t>1 1o^2 2t",
     "current 1\nadd-jump",
     {"message: 当前节点为章节点节，不能添加跳转！", "current: 1"},
     ""},
    {"ZeroNamesNoNode",
     "0t>1 1t",
     "current 1\ninput 0\nadd-jump",
     {std::string(kJumpPrompt) + "0", kNoTarget, "current: 1"},
     ""},
    {"EmptyNamesNoNode",
     "0t>1 1t",
     "current 1\ninput \nadd-jump",
     {kJumpPrompt, kNoTarget, "current: 1"},
     ""},
    {"UnreadableNamesNoNode",
     "0t>1 1t",
     "current 1\ninput abc\nadd-jump",
     {std::string(kJumpPrompt) + "abc", kNoTarget, "current: 1"},
     ""},
    {"UnknownSentenceNamesNoNode",
     "0t>1 1t",
     "current 1\ninput 3\nadd-jump",
     {std::string(kJumpPrompt) + "3", kNoTarget, "current: 1"},
     ""},
    {"JumpToItselfRefused",
     "0t>1 1t",
     "current 1\ninput 2\nadd-jump",
     {std::string(kJumpPrompt) + "2",
      "message: 添加跳转失败，目标节点与跳转节点指向同一个结点，不能添加跳转！", "current: 1"},
     ""},
    {"JumpToBranchEndRefused",
     "0t?1,2 1o>3 2o 3t!",
     "current 2\ninput 4\nadd-jump",
     {std::string(kJumpPrompt) + "4",
      "message: 添加跳转失败，目标节点为支线结束节点，不能添加跳转！", "current: 2"},
     ""},
    {"JumpToChapterEndRefused",
     "0t?1,2 1o>3 2o 3o^4 4t",
     "current 2\ninput 4\nadd-jump",
     {std::string(kJumpPrompt) + "4", "message: 添加跳转失败，目标节点为章节节点，不能添加跳转！",
      "current: 2"},
     ""},
    {"JumpToStoryWaitRefused",
     "0t?1,2 1o>3 2o 3w",
     "current 2\ninput 4\nadd-jump",
     {std::string(kJumpPrompt) + "4",
      "message: 添加跳转失败，目标节点为剧情等待设置项，不能添加跳转！", "current: 2"},
     ""},
    {"JumpAccepted",
     "0t>1 1t",
     "current 1\ninput 1\nadd-jump",
     {std::string(kJumpPrompt) + "1", "current: 1"},
     "0t>1 1t@0"},
    {"JumpToANodeWithJumpersAccepted",
     "0t?1,2 1o@0 2o",
     "current 2\ninput 1\nadd-jump",
     {std::string(kJumpPrompt) + "1", "current: 2"},
     "0t?1,2 1o@0 2o@0"},
    {"JumpReleasesAFollowingStoryWait",
     "0t>1 1t>2 2w",
     "current 1\ninput 1\nadd-jump",
     {std::string(kJumpPrompt) + "1", "current: 1"},
     "0t>1 1t@0 2w"},
    {"JumpRetargets",
     "0t>1 1t>2 2t@0",
     "current 2\ninput 2\nadd-jump",
     {std::string(kJumpPrompt) + "2", "current: 2"},
     "0t>1 1t>2 2t@1"},
    {"JumpCancelled",
     "0t>1 1t",
     "current 1\ninput-cancel\nadd-jump",
     {std::string(kJumpPrompt) + "cancel", "current: 1"},
     ""},
};
// An accepted jump may share a target with other jumpers. It unlinks a following story wait: 1t>2
// 2w becomes 1t@0 with node 2 left in the book. It replaces an existing target, as in @0 becoming
// @1. A cancelled prompt changes nothing.
INSTANTIATE_TEST_SUITE_P(Jump, AddNode, ::testing::ValuesIn(kJumpCases));

// A chapter end is inserted after the current node and takes that node's next as its chapter link,
// so 0t>1 1t gives 2o^1. At an open end the link stays empty. It replaces an empty jump (@) but is
// refused before a jump with a target. In each accepted case the current node moves to the new
// end.
const ScriptCase kEndCases[] = {
    {"ChapterEndMakesTheNextTheNextChapter",
     "0t>1 1t",
     "current 0\nadd-chapter-end",
     {"current: 2"},
     "0t>2 1t 2o^1"},
    {"ChapterEndAtAnOpenEnd", "0t", "current 0\nadd-chapter-end", {"current: 1"}, "0t>1 1o^"},
    {"ChapterEndBeforeChapterEndRefused",
     "0t>1 1o^2 2t",
     "current 0\nadd-chapter-end",
     {"message: 添加后续节点失败，当前节点的子节点为后续节点！", "current: 0"},
     ""},
    {"ChapterEndBeforeJumpRefused",
     "0t>1 1t@0",
     "current 1\nadd-chapter-end",
     {"message: 不能在跳转节点前添加支线结束点！", "current: 1"},
     ""},
    {"ChapterEndOnBranchRefused",
     "0t?1 1o",
     "current 0\nadd-chapter-end",
     {"message: 不能在分支节点，添加章节支线结束节点", "current: 0"},
     ""},
    {"ChapterEndOnChapterEndRefused",
     "0t>1 1o^2 2t",
     "current 1\nadd-chapter-end",
     {"message: 当前节点为章节结点，禁止添加!", "current: 1"},
     ""},
    {"ChapterEndReplacesAnEmptyJump",
     "0t>1 1t@",
     "current 1\nadd-chapter-end",
     {"current: 2"},
     "0t>1 1t>2 2o^"},
    {"BranchEndAtAnOpenEnd", "0t", "current 0\nadd-branch-end", {"current: 1"}, "0t>1 1t!"},
    {"BranchEndReplacesAJump",
     "0t>1 1t@0",
     "current 1\nadd-branch-end",
     {"current: 2"},
     "0t>1 1t>2 2t!"},
    {"BranchEndAfterNextRefused",
     "0t>1 1t",
     "current 0\nadd-branch-end",
     {"message: 当前节点有子节点，添加支线结束点失败！", "current: 0"},
     ""},
    {"BranchEndOnBranchRefused",
     "0t?1 1o",
     "current 0\nadd-branch-end",
     {"message: 当前节点有子节点，添加支线结束点失败！", "current: 0"},
     ""},
    {"BranchEndOnBranchEndRefused",
     "0t>1 1t!",
     "current 1\nadd-branch-end",
     {"message: 当前节点为支线结束结点，禁止添加!", "current: 1"},
     ""},
    {"BranchEndOnChapterEndRefused",
     "0t>1 1o^",
     "current 1\nadd-branch-end",
     {"message: 当前节点为支线结束结点，禁止添加!", "current: 1"},
     ""},
};
// A branch end is added only at an open end or in place of a jump, where @0 disappears. It is
// refused when a next or options exist. An existing branch end and a chapter end get the same
// refusal.
INSTANTIATE_TEST_SUITE_P(Ends, AddNode, ::testing::ValuesIn(kEndCases));

// The harness records these opening values followed by the values given, or "cancel".
const char* const kWaitOpened = "wait: 0 0 0   -> "; // zeros and two empty texts
// The dialog checks in this order and stays open after each refusal. Hours over 24 are refused. An
// all-zero time is refused. A display text of 14 characters is refused. An empty finish text is
// refused. 24 59 59 with 13 characters is accepted, giving node 1 and making it current.
const ScriptCase kWaitCases[] = {
    {"WaitIsInsertedLikeText",
     "0t>1 1t",
     "current 0\nwait-values 0 30 0 等一等 到了\nadd-wait",
     {std::string(kWaitOpened) + "0 30 0 等一等 到了", "current: 2"},
     "0t>2 1t 2w>1"},
    {"WaitDialogRefusesBadValuesAndStaysOpen",
     "0t",
     "current 0\nwait-values 25 0 0 a b\nwait-values 0 0 0 a b\nwait-values 1 0 0 "
     "一二三四五六七八九十一二三四 b\n"
     "wait-values 1 0 0 a \nwait-values 24 59 59 一二三四五六七八九十一二三 b\nadd-wait",
     {std::string(kWaitOpened) + "25 0 0 a b",
      "message: 时间格式错误！\\r\\n时间范围：0~24小时\\r\\n               0~59分钟\\r\\n"
      "               0~59秒",
      std::string(kWaitOpened) + "0 0 0 a b", "message: 请设置剧情等待时间！",
      std::string(kWaitOpened) + "1 0 0 一二三四五六七八九十一二三四 b",
      "message: 等待显示文字请输入1~13个汉字、英文或数字", std::string(kWaitOpened) + "1 0 0 a ",
      "message: 等待结束推送文字请输入1~13个汉字、英文或数字",
      std::string(kWaitOpened) + "24 59 59 一二三四五六七八九十一二三 b", "current: 1"},
     "0t>1 1w"},
    {"WaitCancelled",
     "0t",
     "current 0\nwait-cancel\nadd-wait",
     {std::string(kWaitOpened) + "cancel", "current: 0"},
     ""},
    {"WaitDialogOpensWithoutCurrentNode",
     "0t",
     "current -1\nwait-values 0 0 5 a b\nadd-wait",
     {std::string(kWaitOpened) + "0 0 5 a b", "current: -1"},
     ""},
};
// WaitDialogOpensWithoutCurrentNode shows that the dialog opens and records its values even when
// the current node is -1, yet nothing is added.
INSTANTIATE_TEST_SUITE_P(Wait, AddNode, ::testing::ValuesIn(kWaitCases));

// The continue command writes one text after the last addition. After a branch it writes under the
// first new option (1o>3), and after a chapter end it writes as the linked chapter start (1o^2).
// After a jump, a branch end or a refused command it changes nothing and keeps the current node.
const ScriptCase kContinueCases[] = {
    {"ContinueAfterBranchWritesUnderOptionOne",
     "0t",
     "current 0\nadd-branch 2\ncontinue",
     {"current: 0", "current: 3"},
     "0t?1,2 1o>3 2o 3t"},
    {"ContinueAfterTextWritesOn",
     "0t",
     "current 0\nadd-text\ncontinue",
     {"current: 1", "current: 2"},
     "0t>1 1t>2 2t"},
    {"ContinueAfterChapterEndStartsTheChapter",
     "0t",
     "current 0\nadd-chapter-end\ncontinue",
     {"current: 1", "current: 2"},
     "0t>1 1o^2 2t"},
    {"ContinueAfterJumpDoesNothing",
     "0t>1 1t",
     "current 1\ninput 1\nadd-jump\ncontinue",
     {std::string(kJumpPrompt) + "1", "current: 1", "current: 1"},
     "0t>1 1t@0"},
    {"ContinueAfterBranchEndDoesNothing",
     "0t",
     "current 0\nadd-branch-end\ncontinue",
     {"current: 1", "current: 1"},
     "0t>1 1t!"},
    {"ContinueAfterRefusalDoesNothing",
     "0t>1 1t!",
     "current 0\nadd-branch 1\ncontinue",
     {kBranchAfterEnd, "current: 0", "current: 0"},
     ""},
};
INSTANTIATE_TEST_SUITE_P(Continue, AddNode, ::testing::ValuesIn(kContinueCases));

// What new nodes hold, beyond the links.
TEST(AddNodeContent, NewItemsCarryTheirTexts) {
    editortest::EditorHarness harness;
    harness.Open("0t?1,2,3 1o 2o 3o");
    // This adds one option to a three-option branch. The new key is 4 and its text ends in 1, so
    // option numbering counts within one command rather than the branch's position.
    harness.Run(0, Command::AddBranch1);
    EXPECT_EQ(harness.Book().FindItem(4)->Context(), "“双击添加选项文字”1");
    // Only the new node's key appears in the highlight map after each addition checked here.
    EXPECT_EQ(harness.Engine().HighlightMap(), (std::map<int, int>{{4, 2}}));

    harness.Open("0t>1 1t");
    // Four options on node 1 take keys 2 to 5, and their texts end in 1 to 4 as checked in the
    // loop.
    harness.Run(1, Command::AddBranch4);
    for (int k = 1; k <= 4; ++k) {
        EXPECT_EQ(harness.Book().FindItem(1 + k)->Context(),
                  "“双击添加选项文字”" + std::to_string(k));
        EXPECT_EQ(harness.Book().FindItem(1 + k)->Type(), book::kItemOption);
    }
    harness.Run(1, Command::AddChapterEnd); // refused: a branch with options
    // Option 2 has no next, so the chapter end is accepted and gets key 6, the next free key after
    // the refused call.
    harness.Run(2, Command::AddChapterEnd);
    EXPECT_EQ(harness.Book().FindItem(6)->Context(), "第1章结束！");
    // A chapter end with nothing after it opens no chapter yet.
    EXPECT_EQ(harness.Book().GetChapterCount(), 1);
    EXPECT_EQ(harness.Engine().HighlightMap(), (std::map<int, int>{{6, 3}}));
    // Option 3 is an open end, so the branch end is accepted as key 7.
    harness.Run(3, Command::AddBranchEnd);
    EXPECT_EQ(harness.Book().FindItem(7)->Context(), "END！\r\n（支线结束）");
    EXPECT_EQ(harness.Engine().HighlightMap(), (std::map<int, int>{{7, 0}}));
}

TEST(AddNodeContent, NewTextFollowsTheIndentSetting) {
    const struct {
        const char* extendInfo;
        const char* text;
    } cases[] = {
        {"", "　　未命名"},
        {R"({"text_indent":"1"})", "　　未命名"},
        {R"({"text_indent":"0"})", "未命名"},
        {R"({"align_center":"1","text_indent":"1"})", "未命名"},
        {R"({"align_center":"0","text_indent":"yes"})", "　　未命名"},
    };
    // This covers the indent settings. An empty extend info, text_indent "1" and even "yes" keep
    // the indent. text_indent "0" drops it, and align_center "1" drops it even when text_indent is
    // "1".
    for (const auto& c : cases) {
        editortest::EditorHarness harness;
        auto book = editortest::MakeBook("0t");
        book->SetExtendInfo(c.extendInfo);
        harness.Open(std::move(book));
        harness.Run(0, Command::AddText);
        EXPECT_EQ(harness.Book().FindItem(1)->Context(), c.text) << c.extendInfo;
        EXPECT_EQ(harness.Engine().HighlightMap(), (std::map<int, int>{{1, 1}}));
    }
}

TEST(AddNodeContent, StoryWaitGetsItsExtendAndDisplayText) {
    editortest::EditorHarness harness;
    harness.Open("0t");
    // The three numbers are given as 1, 0 and 30. The extend stores the middle one under "time",
    // and its keys appear in sorted order.
    harness.Ui().QueueWait(editor::ScriptedUi::WaitInput{"1", "0", "30", "稍候", "好了"});
    harness.Run(0, Command::AddStoryWait);
    const book::BookItem* wait = harness.Book().FindItem(1);
    EXPECT_EQ(wait->Extend(), R"({"finishtext":"好了","hour":"1","second":"30","text":"稍候",)"
                              R"("time":"0","type":"wait"})");
    // The display text puts the two texts in brackets and mentions the hour value 1 but not the 30
    // seconds. The new wait becomes the current node.
    EXPECT_EQ(wait->Context(), "【稍候】\r\n\r\n1小时过后...\r\n\r\n【好了】");
    EXPECT_EQ(harness.Engine().CurrentNode(), 1);
}

TEST(AddNodeContent, EachCommandRecordsItsUsageEvent) {
    const struct {
        Command command;
        editor::CommandSource source;
        const char* click;
    } cases[] = {
        {Command::AddText, editor::CommandSource::Menu, "btn_menu_text 77"},
        {Command::AddText, editor::CommandSource::QuickAddBar, "btn_shortcut_text 77"},
        {Command::AddBranch3, editor::CommandSource::Menu, "btn_menu_select3 77"},
        {Command::AddBranch4, editor::CommandSource::QuickAddBar, "btn_shortcut_select4 77"},
        {Command::AddChapterEnd, editor::CommandSource::Menu, "btn_menu_continue 77"},
        {Command::AddBranchEnd, editor::CommandSource::QuickAddBar, "btn_shortcut_break 77"},
        {Command::AddStoryWait, editor::CommandSource::Menu, "btn_menu_wait 77"},
        {Command::DeleteNode, editor::CommandSource::Menu, "btn_menu_delete 77"},
    };
    // Each command and source records exactly one usage event. Menu gives a btn_menu_ prefix and
    // the quick-add bar gives btn_shortcut_, both followed by the same suffix.
    for (const auto& c : cases) {
        editortest::EditorHarness harness;
        harness.Open("0t>1 1t");
        harness.Engine().SetCurrentNode(1);
        harness.Engine().OnCommand(c.command, c.source);
        EXPECT_EQ(harness.Ui().Clicks(), std::vector<std::string>{c.click}) << c.click;
    }
    // The jump records its outcome too.
    editortest::EditorHarness harness;
    harness.Open("0t>1 1t");
    harness.Engine().SetCurrentNode(1);
    // A cancelled prompt records btn_jump_cancel before the source event. The second call passes
    // no source and records btn_menu_jump, so the call without a source is recorded as a menu
    // command.
    harness.Ui().QueueInput(std::nullopt);
    harness.Engine().OnCommand(Command::AddJump, editor::CommandSource::QuickAddBar);
    harness.Ui().QueueInput("1");
    harness.Engine().OnCommand(Command::AddJump);
    EXPECT_EQ(harness.Ui().Clicks(),
              (std::vector<std::string>{"btn_jump_cancel 77", "btn_shortcut_jump 77",
                                        "btn_jump_ok 77", "btn_menu_jump 77"}));
}

TEST(AddNodeContent, RevealsTheNewNodeOrTheSecondOfManyOptions) {
    const struct {
        Command command;
        const char* reveal;
    } cases[] = {
        {Command::AddBranch1, "reveal 2"}, {Command::AddBranch2, "reveal 2"},
        {Command::AddBranch3, "reveal 3"}, {Command::AddBranch4, "reveal 3"},
        {Command::AddText, "reveal 2"},
    };
    for (const auto& c : cases) {
        editortest::EditorHarness harness;
        harness.Open("0t>1 1t");
        // Events from Open are cleared so that only the addition's reveal is counted, and it must
        // appear exactly once. With one or two options the revealed key is 2. With three or four
        // options it is 3, the second new option.
        harness.Ui().ClearEvents();
        harness.Run(1, c.command);
        const auto& events = harness.Ui().Events();
        EXPECT_EQ(std::count(events.begin(), events.end(), std::string(c.reveal)), 1) << c.reveal;
    }
}

// The gate before every tree command: three pending saves let it through, a
// fourth opens the synchronisation dialog, and only its 1142 goes ahead.
TEST(PendingSaveGate, MoreThanThreePendingSavesAskTheSyncDialog) {
    const struct {
        int pending;
        int syncCode;
        int syncRuns;
        bool added;
    } cases[] = {{3, 2, 0, true}, {4, 2, 1, false}, {4, 1142, 1, true}, {6, 1143, 1, false}};
    // Three pending saves pass without the dialog. With four or more the dialog runs once, and
    // only code 1142 lets the text be added. A blocked command adds no item and records no usage
    // event, so the click count stays 0.
    for (const auto& c : cases) {
        editortest::EditorHarness harness;
        harness.Open("0t");
        harness.AddPendingSaves(c.pending);
        harness.Ui().SetSyncCode(c.syncCode);
        harness.Run(0, Command::AddText);
        EXPECT_EQ(harness.Ui().SyncRuns(), c.syncRuns) << c.pending << " " << c.syncCode;
        EXPECT_EQ(harness.Book().GetItemCount(), c.added ? 2 : 1);
        EXPECT_EQ(harness.Ui().Clicks().size(), c.added ? 1U : 0U);
    }
}

} // namespace
