#include "library/ui/CSaveBookTipDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace library {

namespace {

const char* const kClosingNote = "\r\n\r\n选择直接关闭将暂存在本地，再次启动可选择继续同步";

} // namespace

CSaveBookTipDlg::CSaveBookTipDlg(PendingCounter counter, QWidget* parent)
    : QDialog(parent), m_counter(std::move(counter)) {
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
}

int CSaveBookTipDlg::Run(int mode, std::int64_t bookId) {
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
    m_counted = std::chrono::steady_clock::now();
    m_pending = m_counter ? m_counter(bookId) : 0;
    if (m_pending <= 0) {
        return kGoAhead; // nothing left to wait for: no round would end the wait
    }
    ShowProgress(m_pending);
    m_second.start();
    m_retryDelay.start();
    adjustSize();
    if (QWidget* owner = parentWidget()) {
        move(owner->geometry().center() - rect().center());
    }
    const int result = exec();
    m_second.stop();
    m_retryDelay.stop();
    // Esc and the close box reject the dialog: the operation is abandoned.
    return result == kGoAhead ? kGoAhead : kAbandon;
}

QString CSaveBookTipDlg::Text() const {
    return m_text->text();
}

void CSaveBookTipDlg::ShowProgress(int pending) {
    QString text;
    if (m_retrying) {
        text = QStringLiteral("网络环境不佳上传云端失败\r\n正在重新上传(%1s)...")
                   .arg(m_retryStart.elapsed() / 1000);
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

void CSaveBookTipDlg::OnSecond() {
    // Rounds end the wait as the queue drains; a queue nobody will send any
    // more (the book closed while the dialog waited, or the session ended)
    // ends it too.
    if (m_counter && m_counter(m_bookId) <= 0) {
        done(kGoAhead);
        return;
    }
    ShowProgress(m_pending);
}

void CSaveBookTipDlg::RoundDone(std::int64_t bookId, int pending,
                                std::chrono::steady_clock::time_point counted) {
    if (!isVisible() || bookId != m_bookId || counted < m_counted) {
        return;
    }
    m_counted = counted;
    m_pending = pending;
    if (pending <= 0) {
        done(kGoAhead);
        return;
    }
    ShowProgress(pending);
}

void CSaveBookTipDlg::OnRetryEnabled() {
    m_retry->setEnabled(true);
    m_retryDelay.stop();
}

void CSaveBookTipDlg::OnRetry() {
    m_retryStart.start();
    m_retry->setEnabled(false);
    m_retryDelay.start();
    m_retrying = true;
}

} // namespace library
