#pragma once

#include "support/ui/GuiThread.h"

class QObject;

namespace editor {

// ui::GuiThread on Qt: actions are queued to the thread of `context`, and Qt
// drops those still queued when `context` is deleted. The threads that post
// must be stopped before `context` goes.
class QtGuiThread final : public ui::GuiThread {
public:
    explicit QtGuiThread(QObject* context) : m_context(context) {}

    void Post(std::function<void()> action) override;

private:
    QObject* m_context;
};

} // namespace editor
