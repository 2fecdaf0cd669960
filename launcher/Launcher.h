#pragma once

#include <filesystem>
#include <string>

namespace launcher {

// The folder of the running program (from /proc/self/exe).
std::filesystem::path OwnFolder();

// Starts `program` with the argument list exactly {"runfromlaunch"} (no
// program path in front), the current environment and folder, and neither
// waits for it nor watches it. False, with a reason, when it cannot be
// started (missing, not executable, damaged).
bool StartEditor(const std::filesystem::path& program, std::string& reason);

} // namespace launcher
