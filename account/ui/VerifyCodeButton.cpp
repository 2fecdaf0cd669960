/*
 * A QTimer, one second unless SetTickMs changes it, drives the countdown. StartCountdown disables
 * the button and starts the timer, and each Tick lowers the count and relabels the button.
 */
#include "account/ui/VerifyCodeButton.h"

#include <QTimer>

namespace account {

VerifyCodeButton::VerifyCodeButton(const QString& caption, QWidget* parent)
    : QPushButton(caption, parent) {
    m_timer = new QTimer(this);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &VerifyCodeButton::Tick);
}

void VerifyCodeButton::SetTickMs(int ms) {
    m_timer->setInterval(ms);
}

void VerifyCodeButton::StartCountdown(int seconds) {
    if (seconds <= 0) {
        return;
    }
    m_left = seconds;
    setEnabled(false);
    m_timer->start();
}

void VerifyCodeButton::Tick() {
    --m_left;
    // Example: StartCountdown(3) shows "2秒", then "1秒", and on the third tick it stops, re-enables
    // and reads "点击获取".
    if (m_left <= 0) {
        m_left = 0;
        m_timer->stop();
        setEnabled(true);
        setText(QStringLiteral("点击获取"));
        return;
    }
    setText(QStringLiteral("%1秒").arg(m_left));
}

} // namespace account
