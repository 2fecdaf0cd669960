#include "library/ui/SyncController.h"

namespace library {

SyncController::SyncController(BookCloud& cloud, CLocalBookStore& store, ui::MessageBox& messages,
                               ui::ClickRecorder& clicks, ui::GuiThread& window,
                               QWidget* dialogParent)
    : m_cloud(cloud), m_store(store), m_messages(messages), m_clicks(clicks), m_sync(store, cloud) {
    m_syncDialog = new CSaveBookTipDlg([this](std::int64_t bookId) { return CountPending(bookId); },
                                       [this](std::int64_t bookId) {
                                           // A wait that only the author's choice can end offers
                                           // the choice again (the author may have put it off
                                           // before).
                                           const SyncState state = m_sync.State(bookId);
                                           if (state == SyncState::Conflict) {
                                               m_sync.RetellConflict(bookId);
                                           }
                                           return state;
                                       },
                                       dialogParent);
    m_bookList = new CBookListDlg(
        cloud, messages,
        [this]() -> std::int64_t {
            return m_engine != nullptr && m_engine->Book() != nullptr ? m_engine->Book()->GetId()
                                                                      : -1;
        },
        [this](std::int64_t bookId) -> std::optional<BookCounts> {
            const std::string account = m_cloud.Account();
            if (account.empty()) {
                return std::nullopt;
            }
            return CountNewestLocalSave(m_store, account, bookId);
        },
        dialogParent);
    m_versionChoice = new CBookListRollBackDlg(cloud, messages, dialogParent);
    m_createDialog = new publishing::CBookReviewCommitDlg(messages, clicks, dialogParent);
    m_sync.SetRoundListener(
        window, [this, alive = std::weak_ptr<int>(m_alive)](const SyncRound& round) {
            if (alive.expired()) {
                return;
            }
            if (m_syncDialog) {
                m_syncDialog->RoundDone(round.bookId, round.pending, round.counted,
                                        m_sync.State(round.bookId));
            }
            if (m_afterRound) {
                m_afterRound(round);
            }
            if (round.outcome == UploadOutcome::Conflict) {
                SettleConflict(round);
            }
        });
}

SyncController::~SyncController() {
    m_sync.Stop();
    // The session refers to the dialogs: it goes first.
    m_session.reset();
    // Without a dialog parent nothing else owns the dialogs; with one, those
    // the parent has not deleted yet go now (QPointer is null for the rest).
    delete m_createDialog.data();
    delete m_versionChoice.data();
    delete m_bookList.data();
    delete m_syncDialog.data();
}

int SyncController::CountPending(std::int64_t bookId) const {
    // Saves of a book the upload thread no longer sends (closed, or the
    // session ended) are not waited for: nothing would ever send them.
    const std::string account = m_cloud.Account();
    if (account.empty() || bookId < 0 || m_sync.OpenBookId() != bookId) {
        return 0;
    }
    return static_cast<int>(m_store.ListFiles(account, bookId, "*.pbf", false).size());
}

void SyncController::Attach(editor::EditorEngine& engine) {
    m_engine = &engine;
    m_session = std::make_unique<BookSession>(
        BookSession::Parts{engine, m_cloud, m_store, m_sync, m_messages, m_clicks, *m_bookList,
                           *m_versionChoice, *m_createDialog});
    m_sync.Start();
}

void SyncController::NewBook() {
    if (m_beforeCreate) {
        m_beforeCreate();
    }
    m_session->NewBook();
}

void SyncController::SettleConflict(const SyncRound& round) {
    // One choice at a time: a round that arrives while the author chooses
    // (inside the dialog's loop) is about the same conflict.
    if (m_session == nullptr || m_settling || round.account != m_cloud.Account()) {
        return;
    }
    m_settling = true;
    const std::weak_ptr<int> alive = m_alive;
    m_session->ResolveConflict(round.bookId, round.serverVersion, round.serverText);
    if (!alive.expired()) {
        m_settling = false;
    }
}

bool SyncController::MayClose() {
    m_engine->SetAccount(m_cloud.Account());
    return m_engine->CheckPendingSaves(2, 2) && m_session->MayDropOpenBook();
}

} // namespace library
