/*
 * Runs a modal wait over one book's pending cloud saves. Run counts them with the injected
 * counter, takes the starting state from the state reader and enters exec. While the dialog is
 * open, a one-second timer redraws the text and rechecks the queue, and RoundDone feeds in each
 * upload round's count and state. The dialog closes when nothing is pending, when the user presses
 * a button, or after the give-up span of unbroken Waiting; that last case goes through GiveUp and
 * the single-shot closing timer.
 */
#include "library/ui/CSaveBookTipDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace library {

namespace {

const char* const kClosingNote = "\r\n\r\n选择直接关闭将暂存在本地，再次启动可选择继续同步";

} // namespace

CSaveBookTipDlg::CSaveBookTipDlg(PendingCounter counter, StateReader state, QWidget* parent)
    : QDialog(parent), m_counter(std::move(counter)), m_stateReader(std::move(state)) {
    setWindowTitle(QStringLiteral("正在同步..."));
    setModal(true);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("syncText"));
    m_text->setWordWrap(true);
    m_text->setMinimumWidth(320);
    m_goAhead = new QPushButton(this);
    m_goAhead->setObjectName(QStringLiteral("button1142"));
    m_retry = new QPushButton(this);
    m_retry->setObjectName(QStringLiteral("button1143"));
    // Neither button auto-defaults, so a focused button does not become the default and Enter does
    // not press it.
    m_retry->setAutoDefault(false);
    m_goAhead->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_goAhead);
    buttons->addWidget(m_retry);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addLayout(buttons);

    m_second.setInterval(1000);
    m_retryDelay.setInterval(5000);
    connect(&m_second, &QTimer::timeout, this, &CSaveBookTipDlg::OnSecond);
    connect(&m_retryDelay, &QTimer::timeout, this, &CSaveBookTipDlg::OnRetryEnabled);
    connect(m_retry, &QPushButton::clicked, this, &CSaveBookTipDlg::OnRetry);
    connect(m_goAhead, &QPushButton::clicked, this, [this] { done(kGoAhead); });
    // GiveUp arms this timer once. On timeout, mode 1 abandons and the other modes go ahead.
    m_closing.setSingleShot(true);
    connect(&m_closing, &QTimer::timeout, this,
            [this] { done(m_mode == 1 ? kAbandon : kGoAhead); });
}

int CSaveBookTipDlg::Run(int mode, std::int64_t bookId) {
    // One dialog object serves every showing, so all per-run state is reset here before anything
    // is shown.
    m_mode = mode;
    m_bookId = bookId;
    m_retrying = false;
    m_goAhead->setText(mode == 2 ? QStringLiteral("直接关闭") : QStringLiteral("下次提醒我"));
    m_retry->setText(QStringLiteral("重试"));
    m_retry->setEnabled(false);
    // Mode 1 has no way past the wait: the retry button stands alone, centred.
    m_goAhead->setVisible(mode != 1);
    m_start.start();
    m_retryStart.start();
    // Marks when the dialog's own count is taken. RoundDone drops rounds counted earlier, so a
    // round counted before Run, still reporting 5 pending, cannot overwrite the fresh count.
    m_counted = std::chrono::steady_clock::now();
    // Without a counter nothing counts as pending, and Run returns go-ahead without showing the
    // dialog.
    m_pending = m_counter ? m_counter(bookId) : 0;
    if (m_pending <= 0) {
        return kGoAhead; // nothing left to wait for: no round would end the wait
    }
    m_givingUp = false;
    // Forcing Saving and clearing the waiting clock first makes a Waiting state from the reader
    // start the give-up clock afresh instead of keeping the last run's start.
    m_state = SyncState::Saving;
    m_waitingSince.invalidate();
    EnterState(m_stateReader ? m_stateReader(bookId) : SyncState::Saving);
    ShowProgress(m_pending);
    m_second.start();
    m_retryDelay.start();
    adjustSize();
    // Placed after adjustSize, so rect() already has its final size when the dialog is centred on
    // the owner.
    if (QWidget* owner = parentWidget()) {
        move(owner->geometry().center() - rect().center());
    }
    const int result = exec();
    m_second.stop();
    m_retryDelay.stop();
    m_closing.stop();
    // Esc and the close box reject the dialog: the operation is abandoned.
    return result == kGoAhead ? kGoAhead : kAbandon;
}

QString CSaveBookTipDlg::Text() const {
    return m_text->text();
}

// Idle is shown as Saving. The waiting clock starts only on the transition into Waiting, so
// repeated Waiting rounds keep the first start; any other state clears it, which disarms the
// give-up check in OnSecond.
void CSaveBookTipDlg::EnterState(SyncState state) {
    if (state == SyncState::Idle) {
        state = SyncState::Saving;
    }
    if (state == SyncState::Waiting && m_state != SyncState::Waiting) {
        m_waitingSince.start();
    } else if (state != SyncState::Waiting) {
        m_waitingSince.invalidate();
    }
    m_state = state;
}

void CSaveBookTipDlg::GiveUp() {
    // With both periodic timers stopped, OnSecond cannot redraw over this message. With m_givingUp
    // set, RoundDone stops updating the text, though a round reporting zero pending still closes
    // the dialog.
    m_givingUp = true;
    m_second.stop();
    m_retryDelay.stop();
    m_retry->setEnabled(false);
    QString text = QStringLiteral("服务器暂时没有响应，最新的%1个改动已保存在本地，"
                                  "服务器恢复后将自动上传")
                       .arg(m_pending);
    m_text->setText(text);
    m_closing.start(static_cast<int>(kClosingDelay.count()));
}

void CSaveBookTipDlg::ShowProgress(int pending) {
    QString text;
    // A conflict outranks a retry, and a retry outranks Waiting. The retry text counts seconds
    // from the last click; the other texts count from opening.
    if (m_state == SyncState::Conflict) {
        text = QStringLiteral("云端版本已在其他地方修改，请在弹出的窗口中选择书籍的版本");
    } else if (m_retrying) {
        text = QStringLiteral("网络环境不佳上传云端失败\r\n正在重新上传(%1s)...")
                   .arg(m_retryStart.elapsed() / 1000);
    } else if (m_state == SyncState::Waiting) {
        text = QStringLiteral("无法连接服务器，最新的%1个改动已保存在本地\r\n"
                              "服务器恢复后将自动上传(%2s)...")
                   .arg(pending)
                   .arg(m_start.elapsed() / 1000);
    } else {
        text = QStringLiteral("最新的%1个改动正在保存到云端(%2s)...")
                   .arg(pending)
                   .arg(m_start.elapsed() / 1000);
    }
    if (m_mode == 2) {
        text += QString::fromUtf8(kClosingNote);
    }
    m_text->setText(text);
}

// The counter is asked afresh on every tick, unlike m_pending, which only Run and RoundDone set;
// without a counter this check is skipped.
void CSaveBookTipDlg::OnSecond() {
    // Rounds end the wait as the queue drains; a queue nobody will send any
    // more (the book closed while the dialog waited, or the session ended)
    // ends it too.
    if (m_counter && m_counter(m_bookId) <= 0) {
        done(kGoAhead);
        return;
    }
    // With the default 60000 ms, the first tick at or after 60 s of unbroken Waiting calls GiveUp.
    if (m_state == SyncState::Waiting && m_waitingSince.isValid() &&
        m_waitingSince.elapsed() >= m_giveUpAfter.count()) {
        GiveUp();
        return;
    }
    ShowProgress(m_pending);
}

void CSaveBookTipDlg::RoundDone(std::int64_t bookId, int pending,
                                std::chrono::steady_clock::time_point counted, SyncState state) {
    // Rounds that arrive while hidden or for another book are dropped. A round counted at the same
    // moment as the last accepted one still applies.
    if (!isVisible() || bookId != m_bookId || counted < m_counted) {
        return;
    }
    m_counted = counted;
    m_pending = pending;
    if (pending <= 0) {
        done(kGoAhead);
        return;
    }
    // After giving up, only a round reporting that nothing is pending still matters.
    if (m_givingUp) {
        return;
    }
    EnterState(state);
    ShowProgress(pending);
}

// Stopped at its first timeout, so the button stays enabled until the next click restarts the
// delay.
void CSaveBookTipDlg::OnRetryEnabled() {
    m_retry->setEnabled(true);
    m_retryDelay.stop();
}

// Restarts the retry clock and the five-second delay. m_retrying stays set for the rest of this
// showing, so the retry text replaces the Saving and Waiting texts.
void CSaveBookTipDlg::OnRetry() {
    m_retryStart.start();
    m_retry->setEnabled(false);
    m_retryDelay.start();
    m_retrying = true;
}

} // namespace library
