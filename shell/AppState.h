#pragma once

#include <atomic>
#include <ctime>

namespace shell {

// Process-wide state of the program's run, readable from any thread.
struct AppState {
    // Set once the main frame starts to close; background save threads stop.
    static std::atomic<bool>& Closing() {
        static std::atomic<bool> closing{false};
        return closing;
    }
    // When the main frame was created (seconds since the epoch).
    static std::atomic<std::time_t>& StartTime() {
        static std::atomic<std::time_t> start{0};
        return start;
    }
};

} // namespace shell
