#pragma once

#include <QPushButton>

class QTimer;

namespace account {

// The verify-code button of registration and password reset: while the
// server forbids a new request it is disabled and counts the seconds down
// ("59秒", "58秒", ...), then reads "点击获取" again.
class VerifyCodeButton : public QPushButton {
    Q_OBJECT
public:
    VerifyCodeButton(const QString& caption, QWidget* parent = nullptr);

    // Starts the countdown of `seconds` (nothing for 0 or less).
    void StartCountdown(int seconds);
    int SecondsLeft() const { return m_left; }
    // Tests shorten the tick.
    void SetTickMs(int ms);

private:
    void Tick();

    QTimer* m_timer = nullptr;
    int m_left = 0;
};

} // namespace account
