#pragma once

#include "library/CloudSync.h"
#include "support/ui/SyncDialog.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>

class QLabel;
class QPushButton;

namespace library {

// The synchronisation dialog "正在同步...": shown while local saves wait for
// the server, it shows how many are left after each upload round (RoundDone)
// and ends by itself with 1142 once none is left; its text counts the
// seconds. "下次提醒我" (mode 0) or "直接关闭" (mode 2) lets the operation
// go ahead anyway; mode 1 offers no way past the wait. "重试" is enabled
// after five seconds and only changes the text: the upload thread keeps
// trying on its own. Esc or the close box abandon the operation (2).
//
// The rounds also tell what is going on: saves going up, a server that does
// not answer (the saves are safe on disk), or a conflict the author settles
// in the version choice. A server that has not answered for the give-up
// time ends the wait: the dialog says the saves are kept on disk and go up
// when the server answers, and closes a few seconds later (the operation
// goes ahead, except in mode 1, whose operations need the server to hold
// the latest text and are abandoned).
class CSaveBookTipDlg final : public QDialog, public ui::SyncDialog {
    Q_OBJECT
public:
    // Counts the pending saves of a book (once, as the dialog opens).
    using PendingCounter = std::function<int(std::int64_t bookId)>;
    // Where a book's saves stand when the dialog opens.
    using StateReader = std::function<SyncState(std::int64_t bookId)>;

    static constexpr int kRetry = 1143;
    static constexpr int kAbandon = 2;

    static constexpr std::chrono::milliseconds kDefaultGiveUpAfter{60000};
    static constexpr std::chrono::milliseconds kClosingDelay{3000};

    explicit CSaveBookTipDlg(PendingCounter counter, StateReader state = {},
                             QWidget* parent = nullptr);

    // ui::SyncDialog: shows the dialog modally; 1142 or 2.
    int Run(int mode, std::int64_t bookId) override;

    // An upload round of `bookId` ended with `pending` saves left, counted
    // at `counted`: the count shown follows, and none left ends the dialog.
    // A round counted before the dialog opened (still queued when it did)
    // changes nothing: the dialog's own count is newer.
    void RoundDone(std::int64_t bookId, int pending, std::chrono::steady_clock::time_point counted,
                   SyncState state = SyncState::Saving);
    // How long a server that does not answer is waited for.
    void SetGiveUpAfter(std::chrono::milliseconds span) { m_giveUpAfter = span; }

    // What the author sees (tests read them).
    QString Text() const;
    QPushButton* GoAheadButton() const { return m_goAhead; }
    QPushButton* RetryButton() const { return m_retry; }
    int Mode() const { return m_mode; }
    SyncState State() const { return m_state; }

private:
    void OnSecond();
    void OnRetryEnabled();
    void OnRetry();
    void ShowProgress(int pending);
    void EnterState(SyncState state);
    // The server has not answered for the give-up time: say so and close.
    void GiveUp();

    PendingCounter m_counter;
    StateReader m_stateReader;
    SyncState m_state = SyncState::Saving;
    std::chrono::milliseconds m_giveUpAfter = kDefaultGiveUpAfter;
    bool m_givingUp = false;
    QElapsedTimer m_waitingSince;
    QTimer m_closing;
    int m_mode = 0;
    std::int64_t m_bookId = -1;
    int m_pending = 0;
    std::chrono::steady_clock::time_point m_counted;
    bool m_retrying = false;
    QElapsedTimer m_start;
    QElapsedTimer m_retryStart;
    QTimer m_second;
    QTimer m_retryDelay;
    QLabel* m_text = nullptr;
    QPushButton* m_goAhead = nullptr;
    QPushButton* m_retry = nullptr;
};

} // namespace library
