#pragma once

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
class CSaveBookTipDlg final : public QDialog, public ui::SyncDialog {
    Q_OBJECT
public:
    // Counts the pending saves of a book (once, as the dialog opens).
    using PendingCounter = std::function<int(std::int64_t bookId)>;

    static constexpr int kRetry = 1143;
    static constexpr int kAbandon = 2;

    explicit CSaveBookTipDlg(PendingCounter counter, QWidget* parent = nullptr);

    // ui::SyncDialog: shows the dialog modally; 1142 or 2.
    int Run(int mode, std::int64_t bookId) override;

    // An upload round of `bookId` ended with `pending` saves left, counted
    // at `counted`: the count shown follows, and none left ends the dialog.
    // A round counted before the dialog opened (still queued when it did)
    // changes nothing: the dialog's own count is newer.
    void RoundDone(std::int64_t bookId, int pending, std::chrono::steady_clock::time_point counted);

    // What the author sees (tests read them).
    QString Text() const;
    QPushButton* GoAheadButton() const { return m_goAhead; }
    QPushButton* RetryButton() const { return m_retry; }
    int Mode() const { return m_mode; }

private:
    void OnSecond();
    void OnRetryEnabled();
    void OnRetry();
    void ShowProgress(int pending);

    PendingCounter m_counter;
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
