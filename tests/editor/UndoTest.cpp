// The undo history: whole-book snapshots after every successful save, at most
// 100, restored newest first, and its part in saves that fail.

#include "book/BookXml.h"
#include "tests/editor/BookNotation.h"
#include "tests/editor/EditorHarness.h"

#include <gtest/gtest.h>

using editortest::EditorHarness;

namespace {

const char* const kRetry = "ask: 保存书籍失败，是否重试?";

// Adds a text after the last item of a line, `count` times.
void AddTexts(EditorHarness& harness, int count) {
    for (int i = 0; i < count; ++i) {
        harness.Run(harness.Book().GetNextId() - 1, Command::AddText);
    }
}

TEST(Undo, ThreeUndosBringBackTheOpenedBook) {
    EditorHarness harness;
    harness.Open("0t");
    const std::string opened = harness.Xml();
    EXPECT_FALSE(harness.Ui().UndoIsEnabled());
    AddTexts(harness, 3);
    EXPECT_TRUE(harness.Ui().UndoIsEnabled());
    EXPECT_EQ(harness.Describe(), "0t>1 1t>2 2t>3 3t");
    harness.Engine().OnCommand(Command::Undo);
    EXPECT_EQ(harness.Describe(), "0t>1 1t>2 2t");
    harness.Engine().OnCommand(Command::Undo);
    harness.Engine().OnCommand(Command::Undo);
    EXPECT_EQ(harness.Xml(), opened);
    EXPECT_FALSE(harness.Ui().UndoIsEnabled());
    EXPECT_FALSE(harness.Engine().IsUndoEnabled());
    const int saves = harness.PendingSaves();
    harness.Engine().OnCommand(Command::Undo); // nothing left
    EXPECT_EQ(harness.Xml(), opened);
    EXPECT_EQ(harness.PendingSaves(), saves);
    EXPECT_EQ(editortest::CheckInvariants(harness.Engine()), "");
}

TEST(Undo, KeepsTheLastHundredStates) {
    EditorHarness harness;
    harness.Open("0t");
    std::vector<std::string> states{harness.Xml()};
    for (int i = 0; i < 101; ++i) {
        AddTexts(harness, 1);
        states.push_back(harness.Xml());
    }
    EXPECT_EQ(harness.Engine().History().Size(), 100U);
    for (int i = 100; i >= 1; --i) {
        harness.Engine().OnCommand(Command::Undo);
        ASSERT_EQ(harness.Xml(), states[static_cast<std::size_t>(i)]) << i;
    }
    EXPECT_FALSE(harness.Engine().IsUndoEnabled());
    harness.Engine().OnCommand(Command::Undo);
    EXPECT_EQ(harness.Xml(), states[1]) << "the opened state is beyond the limit";
}

TEST(Undo, NewBookCannotGoBackBeforeItsFirstSave) {
    EditorHarness harness;
    harness.Engine().OpenBook(editortest::MakeBook("0t"), nullptr, 1, "");
    AddTexts(harness, 1);
    const std::string edited = harness.Xml();
    harness.Engine().OnCommand(Command::Undo);
    EXPECT_EQ(harness.Ui().Transcript(), std::vector<std::string>{"message: 操作失败！"});
    EXPECT_EQ(harness.Xml(), edited);
    EXPECT_TRUE(harness.Engine().IsUndoEnabled());
    EXPECT_EQ(harness.Engine().History().Size(), 1U);
}

TEST(Undo, RedoDoesNothing) {
    EditorHarness harness;
    harness.Open("0t");
    AddTexts(harness, 2);
    const std::string xml = harness.Xml();
    harness.Engine().OnCommand(Command::Redo);
    EXPECT_EQ(harness.Xml(), xml);
    EXPECT_EQ(harness.Engine().History().Size(), 2U);
}

TEST(Undo, WaitsForPendingSavesFirst) {
    for (const int code : {2, 1142}) {
        EditorHarness harness;
        harness.Open("0t");
        AddTexts(harness, 1);
        harness.AddPendingSaves(3); // four in all
        harness.Ui().SetSyncCode(code);
        harness.Engine().OnCommand(Command::Undo);
        EXPECT_EQ(harness.Ui().SyncRuns(), 1);
        EXPECT_EQ(harness.Describe(), code == 1142 ? "0t" : "0t>1 1t");
        EXPECT_EQ(harness.Ui().Clicks().back(), "btn_undo -1");
    }
}

TEST(Undo, RestoredStateIsSavedQuietly) {
    EditorHarness harness;
    harness.Open("0t");
    AddTexts(harness, 2);
    const int saves = harness.PendingSaves();
    harness.Engine().OnCommand(Command::Undo);
    EXPECT_EQ(harness.PendingSaves(), saves + 1);
    EXPECT_EQ(harness.Engine().History().Size(), 1U) << "no snapshot for the restored state";
    EXPECT_FALSE(harness.Engine().IsModified());
}

// A failed save: the author may retry once; giving up takes the change back
// with Undo, which restores the newest snapshot, the state before the last
// saved edit, so the last saved edit goes too.
TEST(FailedSave, GivingUpTakesBackTwoSteps) {
    EditorHarness harness;
    harness.Open("0t");
    AddTexts(harness, 2); // saved: 0t>1 1t>2 2t
    harness.FailNextSaves(1);
    harness.Ui().QueueAnswer(ui::Answer::No);
    harness.Run(2, Command::AddText);
    EXPECT_EQ(harness.Ui().Transcript(), std::vector<std::string>{std::string(kRetry) + " -> no"});
    EXPECT_EQ(harness.Describe(), "0t>1 1t");
    EXPECT_EQ(harness.Engine().History().Size(), 1U);
    EXPECT_FALSE(harness.Engine().IsModified());
    EXPECT_TRUE(harness.Engine().HighlightMap().empty());
    EXPECT_EQ(harness.Engine().CurrentNode(), 2) << "the new node was never selected";
    EXPECT_EQ(editortest::CheckInvariants(harness.Engine()), "");
}

TEST(FailedSave, OneRetryThatWorksKeepsTheChange) {
    EditorHarness harness;
    harness.Open("0t");
    harness.FailNextSaves(1);
    harness.Ui().QueueAnswer(ui::Answer::Yes);
    harness.Run(0, Command::AddText);
    EXPECT_EQ(harness.Ui().Transcript(), std::vector<std::string>{std::string(kRetry) + " -> yes"});
    EXPECT_EQ(harness.Describe(), "0t>1 1t");
    EXPECT_EQ(harness.Engine().History().Size(), 1U);
    EXPECT_EQ(harness.Engine().CurrentNode(), 1);
}

TEST(FailedSave, SecondFailureIsReportedAndUndone) {
    EditorHarness harness;
    harness.Open("0t");
    AddTexts(harness, 1);
    harness.FailNextSaves(2);
    harness.Ui().QueueAnswer(ui::Answer::Yes);
    harness.Run(1, Command::AddBranch2);
    EXPECT_EQ(harness.Ui().Transcript(), (std::vector<std::string>{std::string(kRetry) + " -> yes",
                                                                   "message: 再次保存书籍失败"}));
    EXPECT_EQ(harness.Describe(), "0t");
}

// Each further failure of the quiet save inside Undo takes one more step,
// until the history is empty.
TEST(FailedSave, FailingUndoSavesWalkBackUntilTheHistoryIsEmpty) {
    const struct {
        int failures;
        const char* after;
        std::size_t history;
    } cases[] = {
        {1, "0t>1 1t>2 2t", 2}, // the edit and the last saved edit
        {2, "0t>1 1t", 1},
        {3, "0t", 0},
        {9, "0t", 0}, // nothing left to take back: the book stays as opened
    };
    for (const auto& c : cases) {
        EditorHarness harness;
        harness.Open("0t");
        AddTexts(harness, 3);
        harness.FailNextSaves(c.failures);
        harness.Run(3, Command::AddText);
        EXPECT_EQ(harness.Describe(), c.after) << c.failures;
        EXPECT_EQ(harness.Engine().History().Size(), c.history) << c.failures;
        EXPECT_EQ(editortest::CheckInvariants(harness.Engine()), "");
    }
}

TEST(FailedSave, BlockedStoreFolderTakesTheDeletionBack) {
    EditorHarness harness;
    harness.Open("0t>1 1t>2 2t");
    harness.BlockSaves(true);
    harness.Ui().QueueAnswer(ui::Answer::Yes); // delete?
    harness.Run(2, Command::DeleteNode);
    // No snapshot was ever saved after opening, so nothing can be undone and
    // the deletion stays in memory, unsaved.
    EXPECT_EQ(harness.Describe(), "0t>1 1t");
    EXPECT_TRUE(harness.Engine().IsModified());
    EXPECT_EQ(editortest::CheckInvariants(harness.Engine()), "") << "the layout shows item 2";
    harness.BlockSaves(false);

    harness.Open("0t>1 1t>2 2t");
    AddTexts(harness, 1); // one saved edit
    harness.BlockSaves(true);
    harness.Ui().QueueAnswer(ui::Answer::Yes); // delete?
    harness.Run(1, Command::DeleteNode);
    EXPECT_EQ(harness.Describe(), "0t>1 1t>2 2t");
    EXPECT_EQ(harness.Ui().Transcript().back(), std::string(kRetry) + " -> no (no answer queued)");
}

// Found by the random sessions: a deletion whose save was given up while the
// history was still empty stayed in memory, but the layout still showed the
// deleted node.
TEST(FailedSave, DeletionThatCannotBeUndoneIsStillLaidOut) {
    EditorHarness harness;
    harness.Open("0t>1 1t?2,3 2o>4 3o 4t");
    harness.FailNextSaves(2);
    harness.Ui().QueueConfirm(true, true);
    harness.Ui().QueueAnswer(ui::Answer::Yes); // retry
    harness.Run(2, Command::DeleteNode);
    EXPECT_EQ(harness.Ui().Transcript().back(), "message: 再次保存书籍失败");
    EXPECT_EQ(harness.Describe(), "0t>1 1t?3 3o");
    EXPECT_EQ(harness.Engine().Layout().FindBox(2), nullptr);
    EXPECT_EQ(editortest::CheckInvariants(harness.Engine()), "");
}

} // namespace
