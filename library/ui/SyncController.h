#pragma once

#include "editor/EditorEngine.h"
#include "library/BookCloud.h"
#include "library/BookSession.h"
#include "library/CLocalBookStore.h"
#include "library/CloudSync.h"
#include "library/ui/CBookListDlg.h"
#include "library/ui/CBookListRollBackDlg.h"
#include "library/ui/CSaveBookTipDlg.h"
#include "publishing/ui/CBookReviewCommitDlg.h"
#include "support/ui/ClickRecorder.h"
#include "support/ui/GuiThread.h"
#include "support/ui/MessageBox.h"

#include <QPointer>
#include <functional>
#include <memory>

class QWidget;

namespace library {

// Everything of the program that keeps books in step with the server, put
// together: the synchronisation dialog (which the editor engine needs
// before it exists), the book list, the version choice and the create form,
// the two background threads and the open / new / save procedures. The
// threads start when the editor is attached and are joined when this object
// goes.
class SyncController {
public:
    // The upload rounds reach the dialogs through `window`.
    SyncController(BookCloud& cloud, CLocalBookStore& store, ui::MessageBox& messages,
                   ui::ClickRecorder& clicks, ui::GuiThread& window, QWidget* dialogParent);
    ~SyncController();
    SyncController(const SyncController&) = delete;
    SyncController& operator=(const SyncController&) = delete;

    // For the editor's environment.
    CSaveBookTipDlg& SyncDialog() { return *m_syncDialog; }

    // Connects the procedures to the editor and starts the threads.
    void Attach(editor::EditorEngine& engine);
    // "新建": the preparation set with SetBeforeCreate, then the create form.
    void NewBook();
    // Whether the program may close now: pending saves checked in mode 2
    // and the open book given up.
    bool MayClose();
    // Asks the background threads to end at their next check.
    void RequestStop() { m_sync.RequestStop(); }

    // Runs before each showing of the create form through "新建" (the
    // program fills its genre and template lists from the catalogues).
    void SetBeforeCreate(std::function<void()> action) { m_beforeCreate = std::move(action); }

    // Runs on the window thread after each upload round, once the
    // synchronisation dialog has seen it.
    void SetAfterRound(std::function<void(const SyncRound&)> action) {
        m_afterRound = std::move(action);
    }

    BookSession& Session() { return *m_session; }
    CloudSync& Sync() { return m_sync; }
    CBookListDlg& BookList() { return *m_bookList; }
    CBookListRollBackDlg& VersionChoice() { return *m_versionChoice; }
    publishing::CBookReviewCommitDlg& CreateDialog() { return *m_createDialog; }

private:
    int CountPending(std::int64_t bookId) const;
    // A conflict round: the author chooses a side (once at a time).
    void SettleConflict(const SyncRound& round);

    BookCloud& m_cloud;
    CLocalBookStore& m_store;
    ui::MessageBox& m_messages;
    ui::ClickRecorder& m_clicks;
    editor::EditorEngine* m_engine = nullptr;
    std::function<void()> m_beforeCreate;
    std::function<void(const SyncRound&)> m_afterRound;
    bool m_settling = false;
    // Rounds posted before this object went find it expired and do nothing.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    // Children of the dialog parent when there is one (so they centre and
    // stay modal over it); whichever of the two goes first deletes them.
    QPointer<CSaveBookTipDlg> m_syncDialog;
    QPointer<CBookListDlg> m_bookList;
    QPointer<CBookListRollBackDlg> m_versionChoice;
    QPointer<publishing::CBookReviewCommitDlg> m_createDialog;
    CloudSync m_sync;
    std::unique_ptr<BookSession> m_session;
};

} // namespace library
