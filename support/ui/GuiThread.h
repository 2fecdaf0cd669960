#pragma once

#include <functional>

namespace ui {

// The one way from a worker thread to the window thread. Every worker that
// has something for a window (a finished round, a polled message, a logout
// the server forced, progress) posts it here and never touches a widget
// itself. `action` runs later on the window thread, after everything posted
// before it; a post from the window thread itself is queued too. Actions
// still queued when the window side goes are dropped. Any thread may post.
class GuiThread {
public:
    virtual ~GuiThread() = default;
    virtual void Post(std::function<void()> action) = 0;
};

} // namespace ui
