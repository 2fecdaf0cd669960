#pragma once

#include <functional>
#include <string>

namespace core {

// Diagnostics that the program writes for a developer only (never shown to
// the author, never kept in a file of its own). By default a line goes to
// stderr when the environment variable TALELOOM_DEBUG_OUTPUT is set and
// nowhere otherwise; a sink installed with SetDebugOutputSink receives every
// line instead (tests, or a debugging session). The last lines are also kept
// in memory for a crash report (RecentLog). Safe from any thread.
void DebugOutput(const std::string& line);

// Whether a line would go anywhere: callers skip building lines that nobody
// reads.
bool DebugOutputEnabled();

using DebugOutputSink = std::function<void(const std::string& line)>;
// Installs `sink` (an empty function restores the default).
void SetDebugOutputSink(DebugOutputSink sink);

} // namespace core
