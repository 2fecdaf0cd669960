#pragma once

#include <QString>
#include <QWidget>
#include <functional>

namespace testkit {

// Saves a picture of the widget as NAME.png into the folder named by the
// environment variable TALELOOM_SCREENSHOT_DIR, when it is set.
void Screenshot(QWidget& widget, const QString& name);

// Runs `action` on the next modal dialog or message box that opens (from
// the event loop, while the code under test waits in exec()).
void OnNextModal(std::function<void(QWidget& modal)> action);

// Runs `action` once `dialog` is the modal widget on screen; other modal
// widgets that open first (one it opens over) are passed by.
void WhenShown(QWidget& dialog, std::function<void()> action);

// Processes events until `done` holds or `timeoutMs` passes; returns `done`.
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 5000);

} // namespace testkit
