/*
 * Sends each debug line to the installed sink or, when the environment variable is set, to stderr.
 * RecentLog receives the line first in every case.
 */
#include "support/core/DebugOutput.h"

#include "support/core/RecentLog.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace core {

namespace {

std::mutex g_mutex;
DebugOutputSink g_sink;

bool DefaultEnabled() {
    // The environment is read only once, at the first call.
    static const bool enabled = std::getenv("TALELOOM_DEBUG_OUTPUT") != nullptr;
    return enabled;
}

} // namespace

void DebugOutput(const std::string& line) {
    // Kept for a crash report whether or not anyone reads it now.
    RecentLog::Append(line);
    DebugOutputSink sink;
    {
        std::lock_guard lock(g_mutex);
        // The sink is copied under the lock and called outside it, so a sink may itself call
        // SetDebugOutputSink without a deadlock.
        sink = g_sink;
    }
    if (sink) {
        sink(line);
        return;
    }
    if (DefaultEnabled()) {
        std::fwrite(line.data(), 1, line.size(), stderr);
        if (line.empty() || line.back() != '\n') {
            std::fputc('\n', stderr);
        }
    }
}

bool DebugOutputEnabled() {
    if (DefaultEnabled()) {
        return true;
    }
    std::lock_guard lock(g_mutex);
    return static_cast<bool>(g_sink);
}

void SetDebugOutputSink(DebugOutputSink sink) {
    std::lock_guard lock(g_mutex);
    g_sink = std::move(sink);
}

} // namespace core
