// The checks before operations that depend on the server, and the editor's
// side of saving straight to the server.

#include "book/BookXml.h"
#include "editor/Command.h"
#include "tests/editor/EditorHarness.h"

#include <gtest/gtest.h>

using editortest::EditorHarness;

namespace {

TEST(PendingCheck, OperationCodesWaitForEveryPendingSaveOthersForMoreThanThree) {
    struct Case {
        int code;
        int mode;
        int pending;
        bool dialog;
    };
    const Case cases[] = {
        {1, 1, 0, false}, {1, 1, 1, true}, {2, 2, 1, true},  {3, 1, 1, true},
        {4, 1, 1, true},  {5, 0, 1, true}, {6, 1, 1, true},  {8, 1, 1, true},
        {9, 0, 3, false}, {9, 0, 4, true}, {0, 0, 3, false}, {-1, 0, 4, true},
    };
    for (const Case& c : cases) {
        EditorHarness h;
        h.Open("0t");
        h.AddPendingSaves(c.pending);
        h.Ui().SetSyncCode(2);
        const bool goesAhead = h.Engine().CheckPendingSaves(c.code, c.mode);
        SCOPED_TRACE("code " + std::to_string(c.code) + ", pending " + std::to_string(c.pending));
        EXPECT_EQ(h.Ui().SyncRuns(), c.dialog ? 1 : 0);
        EXPECT_EQ(goesAhead, !c.dialog);
        if (c.dialog) {
            EXPECT_EQ(h.Ui().LastSyncMode(), c.mode);
            h.Ui().SetSyncCode(ui::SyncDialog::kGoAhead);
            EXPECT_TRUE(h.Engine().CheckPendingSaves(c.code, c.mode));
        }
    }
}

TEST(ServerSave, MarkingSavedAndRevertingToTheSavedText) {
    EditorHarness h;
    h.Open("0t");
    const std::string loaded = h.Engine().SavedText();
    ASSERT_FALSE(loaded.empty());

    // An edit that reached only the local store.
    h.Run(0, Command::AddText);
    ASSERT_EQ(h.Book().GetItemCount(), 2);
    const std::string afterEdit = h.Engine().SavedText();
    EXPECT_NE(afterEdit, loaded);

    // A quiet server save keeps the saved text; a full one makes the book's
    // text the saved text with an undo step before it.
    h.Book().SetName("改名");
    const std::size_t steps = h.Engine().History().Size();
    h.Engine().MarkSavedToServer(book::BookToXml(&h.Book()), true);
    EXPECT_EQ(h.Engine().SavedText(), afterEdit);
    EXPECT_EQ(h.Engine().History().Size(), steps);
    EXPECT_FALSE(h.Engine().IsModified());

    // Giving a save up goes back to the saved text: the name change is gone,
    // the edit before it stays.
    EXPECT_TRUE(h.Engine().RevertToSavedText());
    EXPECT_EQ(h.Book().GetName(), book::BookFromXml(afterEdit)->GetName());
    EXPECT_EQ(h.Book().GetItemCount(), 2);
    EXPECT_EQ(editortest::CheckInvariants(h.Engine()), "");

    h.Book().SetName("又改名");
    h.Engine().MarkSavedToServer(book::BookToXml(&h.Book()), false);
    EXPECT_EQ(h.Engine().History().Size(), steps + 1);
    EXPECT_EQ(book::BookFromXml(h.Engine().SavedText())->GetName(), "又改名");

    h.Engine().ClearHistory();
    EXPECT_TRUE(h.Engine().SavedText().empty());
    EXPECT_FALSE(h.Engine().IsUndoEnabled());
    EXPECT_FALSE(h.Engine().RevertToSavedText());
}

} // namespace
