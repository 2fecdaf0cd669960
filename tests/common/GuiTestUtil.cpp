/*
 * Helpers that let a test drive Qt dialogs from inside the event loop while the code under test is
 * blocked in exec(). OnNextModal polls every 10 ms for an active modal widget and fires once.
 * WhenShown re-arms that hook until the wanted dialog is the active one. WaitFor spins the event
 * loop on a condition, and Screenshot does anything only when its environment variable is set.
 */
#include "tests/common/GuiTestUtil.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>

namespace testkit {

void Screenshot(QWidget& widget, const QString& name) {
    const QString folder = qEnvironmentVariable("TALELOOM_SCREENSHOT_DIR");
    if (folder.isEmpty()) {
        return;
    }
    QDir().mkpath(folder);
    widget.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

void OnNextModal(std::function<void(QWidget& modal)> action) {
    // Owned by the application: a hook still waiting when the tests end (its
    // dialog never came) goes with it.
    auto* timer = new QTimer(qApp);
    // The timer is stopped and scheduled for deletion before the action runs. An action that opens
    // another modal and registers a new hook therefore does not see this one fire again.
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            action(*modal);
        }
    });
    timer->start(10);
}

void WhenShown(QWidget& dialog, std::function<void()> action) {
    OnNextModal([&dialog, action](QWidget& modal) {
        if (&modal == &dialog) {
            action();
        } else {
            // While another modal is active this re-arms on every 10 ms tick, until `dialog`
            // becomes the active modal.
            WhenShown(dialog, action);
        }
    });
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs) {
        // Each round handles events for up to 20 ms, so the check runs at least that often.
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // `done` is checked once more, so a condition met during the last round still counts after the
    // timeout.
    return done();
}

} // namespace testkit
