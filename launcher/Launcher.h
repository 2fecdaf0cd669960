#pragma once

#include <filesystem>
#include <string>

namespace launcher {

// The folder of the running program (from /proc/self/exe).
std::filesystem::path OwnFolder();

// Starts `program` with the argument list {program, "runfromlaunch"} (its
// path as the program name, "runfromlaunch" as the one argument), the
// current environment and folder, and neither waits for it nor watches it. False, with a reason,
// when it cannot be started (missing, not executable, damaged).
bool StartEditor(const std::filesystem::path& program, std::string& reason);

} // namespace launcher
