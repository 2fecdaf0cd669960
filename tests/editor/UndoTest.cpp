// The undo history: whole-book snapshots after every successful save, at most
// 100, restored newest first, and its part in saves that fail.

#include "book/BookXml.h"
#include "editor/UndoHistory.h"
#include "tests/common/BookGenerator.h"
#include "tests/editor/BookNotation.h"
#include "tests/editor/EditorHarness.h"

#include <random>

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

// The history shares the unchanged parts of its texts; whatever an edit
// does, each text must come back byte for byte. Random edits (inserts,
// removals, replacements, line ends added and taken away, at the ends too)
// on texts of several shapes, with undos between them.
TEST(UndoHistory, RestoresEveryTextExactly) {
    std::string book = book::BookToXml(testkit::GenerateBook(600, 5).get());
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"one line longer than a piece", std::string(150000, 'a')},
        {"short lines",
         [] {
             std::string text;
             for (int i = 0; i < 20000; ++i) {
                 text += std::to_string(i % 97) + "\n";
             }
             return text;
         }()},
        {"CRLF lines",
         [] {
             std::string text;
             for (int i = 0; i < 3000; ++i) {
                 text += "<item index=\"" + std::to_string(i) + "\" />\r\n";
             }
             return text;
         }()},
        {"a book", book},
    };
    std::mt19937 random(8);
    auto roll = [&](std::size_t top) {
        return std::uniform_int_distribution<std::size_t>(0, top)(random);
    };
    for (const auto& c : cases) {
        editor::UndoHistory history;
        history.Reset(c.text);
        std::vector<std::string> texts{c.text}; // texts[i] is stack entry i - 1 ... last
        std::string text = c.text;
        for (int step = 0; step < 300; ++step) {
            if (roll(9) < 2 && texts.size() > 1) {
                ASSERT_EQ(history.Newest(), texts[texts.size() - 2]) << c.name << " " << step;
                history.PopNewest();
                texts.pop_back();
                text = texts.back();
                ASSERT_EQ(history.LastSnapshot(), text) << c.name << " " << step;
                continue;
            }
            const std::size_t at =
                roll(3) == 0 ? (roll(1) == 0 ? 0 : text.size()) : roll(text.size());
            const std::size_t length = std::min(roll(roll(3) == 0 ? 9000 : 40), text.size() - at);
            switch (roll(3)) {
            case 0:
                text.insert(at, std::string(roll(200), static_cast<char>('a' + roll(25))));
                break;
            case 1:
                text.erase(at, length);
                break;
            case 2:
                text.replace(at, length, roll(1) == 0 ? "\n" : "x\ny\n");
                break;
            default:
                text.insert(at, texts[roll(texts.size() - 1)].substr(0, roll(5000)));
                break;
            }
            history.Push(text);
            texts.push_back(text);
            if (texts.size() > editor::UndoHistory::kLimit + 1) {
                texts.erase(texts.begin());
            }
            ASSERT_EQ(history.Size(), texts.size() - 1) << c.name;
        }
        while (!history.Empty()) {
            ASSERT_EQ(history.Newest(), texts[texts.size() - 2]) << c.name;
            history.PopNewest();
            texts.pop_back();
        }
        EXPECT_EQ(history.LastSnapshot(), texts.front()) << c.name;
    }
}

// Edits all over a book share the text they leave alone.
TEST(UndoHistory, EditsShareTheTextTheyLeaveAlone) {
    EditorHarness harness;
    harness.Open(testkit::GenerateBook(1500, 2));
    const std::size_t textSize = harness.Xml().size();
    // Texts added after nodes all over the book (some nodes refuse one).
    for (int i = 0; i < 100; ++i) {
        harness.Run(i * 37 % 1500, Command::AddText);
    }
    ASSERT_GE(harness.Engine().History().Size(), 60U);
    // Each edit adds a few pieces of some kilobytes: together far less than a
    // tenth of the copies they stand for.
    const std::size_t snapshots = harness.Engine().History().Size() + 1;
    EXPECT_LT(harness.Engine().History().StoredBytes(), snapshots * textSize / 10);
    EXPECT_EQ(harness.Engine().History().LastSnapshot(), harness.Xml());
}

// A failed save: the author may retry once; giving up takes back only the
// change that failed to save, so the book is again exactly what the store
// holds, and earlier saved edits stay.
TEST(FailedSave, GivingUpAfterGoodSavesTakesBackOnlyTheFailedChange) {
    EditorHarness harness;
    harness.Open("0t");
    AddTexts(harness, 2); // saved: 0t>1 1t>2 2t
    const std::string onDisk = harness.NewestSaveText();
    const int saves = harness.PendingSaves();
    harness.FailNextSaves(1);
    harness.Ui().QueueAnswer(ui::Answer::No);
    harness.Run(2, Command::AddText);
    EXPECT_EQ(harness.Ui().Transcript(), std::vector<std::string>{std::string(kRetry) + " -> no"});
    EXPECT_EQ(harness.Describe(), "0t>1 1t>2 2t");
    EXPECT_EQ(harness.Xml(), onDisk) << "the book is what the store holds";
    EXPECT_EQ(harness.PendingSaves(), saves) << "nothing older is saved over the last save";
    EXPECT_EQ(harness.Engine().History().Size(), 2U);
    EXPECT_FALSE(harness.Engine().IsModified());
    EXPECT_TRUE(harness.Engine().HighlightMap().empty());
    EXPECT_EQ(harness.Engine().CurrentNode(), 2) << "the new node was never selected";
    EXPECT_EQ(editortest::CheckInvariants(harness.Engine()), "");
    // The history is intact: undo still walks back through the saved edits.
    harness.Engine().OnCommand(Command::Undo);
    EXPECT_EQ(harness.Describe(), "0t>1 1t");
}

// The take-back opens no synchronisation dialog: with more than three saves
// pending, a Cancel there used to leave the unsaved change on screen.
TEST(FailedSave, TakeBackDoesNotWaitForPendingSaves) {
    EditorHarness harness;
    harness.Open("0t");
    AddTexts(harness, 1);
    harness.AddPendingSaves(2);  // three in all: the edit below still goes ahead
    harness.Ui().SetSyncCode(2); // Cancel, were the dialog asked
    harness.FailNextSaves(2);
    harness.Ui().QueueAnswer(ui::Answer::Yes);
    harness.Run(1, Command::AddText);
    EXPECT_EQ(harness.Ui().SyncRuns(), 0);
    EXPECT_EQ(harness.Describe(), "0t>1 1t");
    EXPECT_FALSE(harness.Engine().IsModified());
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

TEST(FailedSave, SecondFailureIsReportedAndTakenBack) {
    EditorHarness harness;
    harness.Open("0t");
    AddTexts(harness, 1);
    harness.FailNextSaves(2);
    harness.Ui().QueueAnswer(ui::Answer::Yes);
    harness.Run(1, Command::AddBranch2);
    EXPECT_EQ(harness.Ui().Transcript(), (std::vector<std::string>{std::string(kRetry) + " -> yes",
                                                                   "message: 再次保存书籍失败"}));
    EXPECT_EQ(harness.Describe(), "0t>1 1t");
}

// A failing save of the state Undo restored leaves the book as saved, with
// the history entry kept, however often it fails.
TEST(FailedSave, FailingUndoSaveKeepsTheSavedStateAndItsHistory) {
    const struct {
        int failures;
        ui::Answer retry;
    } cases[] = {{1, ui::Answer::No}, {2, ui::Answer::Yes}, {9, ui::Answer::Yes}};
    for (const auto& c : cases) {
        EditorHarness harness;
        harness.Open("0t");
        AddTexts(harness, 3);
        const std::string onDisk = harness.Xml();
        harness.FailNextSaves(c.failures);
        harness.Ui().QueueAnswer(c.retry);
        harness.Engine().OnCommand(Command::Undo);
        EXPECT_EQ(harness.Xml(), onDisk) << c.failures;
        EXPECT_EQ(harness.Engine().History().Size(), 3U) << c.failures;
        EXPECT_TRUE(harness.Engine().IsUndoEnabled());
        EXPECT_FALSE(harness.Engine().IsModified());
        EXPECT_EQ(editortest::CheckInvariants(harness.Engine()), "");
        harness.FailNextSaves(0);
        harness.Engine().OnCommand(Command::Undo);
        EXPECT_EQ(harness.Describe(), "0t>1 1t>2 2t") << "the entry was kept";
    }
}

TEST(FailedSave, BlockedStoreFolderTakesTheDeletionBack) {
    EditorHarness harness;
    harness.Open("0t>1 1t>2 2t");
    harness.BlockSaves(true);
    harness.Ui().QueueAnswer(ui::Answer::Yes); // delete?
    harness.Run(2, Command::DeleteNode);
    // The book returns to the text it was opened from.
    EXPECT_EQ(harness.Describe(), "0t>1 1t>2 2t");
    EXPECT_FALSE(harness.Engine().IsModified());
    EXPECT_EQ(editortest::CheckInvariants(harness.Engine()), "");
    harness.BlockSaves(false);

    harness.Open("0t>1 1t>2 2t");
    AddTexts(harness, 1); // one saved edit
    harness.BlockSaves(true);
    harness.Ui().QueueAnswer(ui::Answer::Yes); // delete?
    harness.Run(1, Command::DeleteNode);
    EXPECT_EQ(harness.Describe(), "0t>1 1t>2 2t>3 3t") << "the saved edit stays";
    EXPECT_EQ(harness.Ui().Transcript().back(), std::string(kRetry) + " -> no (no answer queued)");
}

// Found by the random sessions: a deletion whose save was given up on a book
// that was never saved (no text to return to) stayed in memory, but the
// layout still showed the deleted node.
TEST(FailedSave, DeletionThatCannotBeTakenBackIsStillLaidOut) {
    EditorHarness harness;
    harness.Engine().OpenBook(editortest::MakeBook("0t>1 1t?2,3 2o>4 3o 4t"), nullptr, 1, "");
    harness.FailNextSaves(2);
    harness.Ui().QueueConfirm(true, true);
    harness.Ui().QueueAnswer(ui::Answer::Yes); // retry
    harness.Run(2, Command::DeleteNode);
    EXPECT_EQ(harness.Ui().Transcript().back(), "message: 再次保存书籍失败");
    EXPECT_EQ(harness.Describe(), "0t>1 1t?3 3o");
    EXPECT_TRUE(harness.Engine().IsModified()) << "closing asks before dropping it";
    EXPECT_EQ(harness.Engine().Layout().FindBox(2), nullptr);
    EXPECT_EQ(editortest::CheckInvariants(harness.Engine()), "");
}

} // namespace
