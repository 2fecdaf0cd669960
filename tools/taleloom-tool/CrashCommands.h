#pragma once

#include <string>
#include <vector>

namespace tool {

// "crash-report DUMP [--symbols BINARY]": prints a crash dump of the editor
// readably; with the crashed program's binary, names each of its frames
// (function and source line, through addr2line). Returns the exit status.
int CrashReport(const std::vector<std::string>& args);

} // namespace tool
