// The editor's saves in the real local book store.

#include "library/StoreSaveTarget.h"

#include "book/BookXml.h"
#include "book/FileAccess.h"
#include "book/LocalCipher.h"
#include "editor/EditorEngine.h"
#include "editor/FixedBookList.h"
#include "library/CLocalBookStore.h"
#include "tests/common/TempDir.h"
#include "tests/editor/BookNotation.h"
#include "tests/editor/EditorHarness.h"

#include <gtest/gtest.h>

namespace {

// Each test gets a fresh store with data and trash folders, the real save target over it, and an
// engine whose UI roles are all the scripted UI; SetUp opens a two-item book, passing its XML as
// the opening text.
struct StoreFixture : ::testing::Test {
    testkit::TempDir dir;
    library::CLocalBookStore store{dir / "data", dir / "trash"};
    library::StoreSaveTarget target{store};
    editor::ScriptedUi ui;
    editor::FixedBookList bookList{editortest::LongFormEntry()};
    // Members are built in declaration order, so everything the engine is constructed from is
    // declared above it.
    editor::EditorEngine engine{{ui, ui, ui, ui, ui, ui, ui, ui, target, bookList},
                                editortest::kMeasures};
    const std::string account = "作者@example.com";

    void SetUp() override {
        engine.SetAccount(account);
        engine.SetClientRect(editortest::kClient);
        auto book = editortest::MakeBook("0t>1 1t");
        std::string xml = book::BookToXml(book.get());
        engine.OpenBook(std::move(book), nullptr, 1, std::move(xml));
    }

    // Book 77 is where this fixture's edits are expected to be saved.
    std::vector<library::LocalBookFile> Pending() {
        return store.ListFiles(account, 77, "*.pbf", true);
    }
};

TEST_F(StoreFixture, EachEditBecomesAPendingSaveHoldingTheBook) {
    engine.SetCurrentNode(1);
    engine.OnCommand(Command::AddText);
    engine.OnCommand(Command::AddBranch2);
    const auto pending = Pending();
    // Two commands give two pending files: each edit writes its own save.
    ASSERT_EQ(pending.size(), 2U);
    core::Buffer bytes;
    ASSERT_TRUE(
        book::ReadWholeFile(store.BookFolderPath(account, 77) / pending.front().fileName, bytes));
    // The file is enciphered on disk, so it is decrypted before its text is compared with the book
    // and with the history's last snapshot.
    ASSERT_TRUE(book::DecryptLocalData(bytes));
    EXPECT_EQ(book::PlainText(bytes), book::BookToXml(engine.Book()));
    EXPECT_EQ(book::PlainText(bytes), engine.History().LastSnapshot());
}

TEST_F(StoreFixture, OnlyUnconfirmedSavesHoldCommandsBack) {
    for (int i = 0; i < 4; ++i) {
        engine.SetCurrentNode(engine.Book()->GetNextId() - 1);
        engine.OnCommand(Command::AddText);
    }
    EXPECT_EQ(ui.SyncRuns(), 0);
    ui.SetSyncCode(2);
    engine.OnCommand(Command::AddText); // four pending: the dialog, abandoned
    EXPECT_EQ(ui.SyncRuns(), 1);
    // Two items from SetUp plus four added give 6, so the fifth AddText was held back once the
    // dialog was abandoned with code 2.
    EXPECT_EQ(engine.Book()->GetItemCount(), 6);
    // The server confirmed the newest; the others were superseded.
    auto pending = Pending();
    // The newest save comes first in the list; marking it .ok and the rest .skip leaves nothing
    // unconfirmed, so the next command runs without the dialog and adds a seventh item.
    store.AddSuffix({pending.front()}, ".ok");
    store.AddSuffix({pending.begin() + 1, pending.end()}, ".skip");
    engine.OnCommand(Command::AddText);
    EXPECT_EQ(ui.SyncRuns(), 1);
    EXPECT_EQ(engine.Book()->GetItemCount(), 7);
}

TEST_F(StoreFixture, NothingIsSavedWithoutAnAccount) {
    engine.SetAccount("");
    // Without an account the save fails and the engine asks whether to retry; answering No takes
    // the edit back.
    ui.QueueAnswer(ui::Answer::No);
    engine.SetCurrentNode(1);
    engine.OnCommand(Command::AddText);
    EXPECT_EQ(ui.Transcript(), std::vector<std::string>{"ask: 保存书籍失败，是否重试? -> no"});
    EXPECT_EQ(editortest::Describe(*engine.Book()), "0t>1 1t") << "the change is taken back";
    EXPECT_FALSE(engine.IsModified());
    // With an account but book id -1, the target's SaveLocal returns false as well.
    EXPECT_FALSE(target.SaveLocal("a", -1, *engine.Book(), "x"));
}

} // namespace
