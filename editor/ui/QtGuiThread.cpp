/*
 * Queues each non-empty action to the context's thread; without a context, actions are dropped.
 */
#include "editor/ui/QtGuiThread.h"

#include <QMetaObject>
#include <QObject>

namespace editor {

void QtGuiThread::Post(std::function<void()> action) {
    if (m_context != nullptr && action) {
        QMetaObject::invokeMethod(m_context, std::move(action), Qt::QueuedConnection);
    }
}

} // namespace editor
