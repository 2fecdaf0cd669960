#pragma once

#include <csignal>
#include <filesystem>
#include <string>

namespace shell {

// The crash reporter behind InstallCrashHandler: one process-wide instance of
// state in static storage, set up before the first crash, so that the
// handler itself makes only async-signal-safe calls (no allocation, no
// locks, no stdio). A crash writes one dump named "%s.%ld.dmp" after the
// executable's full path and the time in seconds (low 32 bits, signed),
// beside the executable, or in the data folder when that folder cannot be
// written. The file is written under the same name + ".part" and renamed
// once complete. Dump writing is serialised: a second thread that crashes
// meanwhile waits, and the first one ends the process.
//
// The dump is a text of "key value" lines (CrashReport reads it): version,
// executable, time, pid, thread, signal, code, fault address, program
// counter, registers, the backtrace as raw addresses, the loaded modules
// (address range, load bias, GNU build id, path: enough to symbolise offline
// with addr2line or eu-stack) and, last, the newest lines of the program's
// diagnostics (core::RecentLog).
class CMiniDumper {
public:
    // Installs the handler for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT
    // (on an alternate stack for the calling thread, so that a stack
    // overflow there still gets a report). `executable` is the program's full
    // path; `fallbackFolder` the folder for when the executable's cannot be
    // written. False under AddressSanitizer or when already installed.
    static bool Install(const std::filesystem::path& executable,
                        const std::filesystem::path& fallbackFolder);
    // Restores the previous actions of the five signals.
    static void Remove();
    static bool Installed();

    // Writes the report of `signal` to `fd` with plain system calls. Used by
    // the handler; tests call it directly.
    static void WriteDump(int fd, int signal, const siginfo_t* info, const void* context);
    // The dump name for `prefix` (a path) and the time in seconds.
    static std::string DumpName(const std::string& prefix, long long seconds);
};

} // namespace shell
