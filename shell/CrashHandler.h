#pragma once

#include <filesystem>
#include <vector>

namespace shell {

// The crash handler: installed first at start-up and removed last. On
// SIGSEGV, SIGBUS, SIGFPE, SIGILL or SIGABRT it writes a crash report (a
// dump, see CMiniDumper) and lets the signal end the process as it would
// have. Under AddressSanitizer the sanitizer keeps the signals and nothing
// is installed. A second call does nothing. True when the handler is in place.
bool InstallCrashHandler();
// Puts the signals' previous actions back.
void RemoveCrashHandler();

// The folders the handler writes dumps to: the executable's folder, and the
// data folder it falls back to. The upload at the next start looks there.
std::vector<std::filesystem::path> CrashDumpFolders();

} // namespace shell
