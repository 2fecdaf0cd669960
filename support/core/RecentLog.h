#pragma once

#include <cstddef>
#include <string_view>

namespace core {

// The last diagnostics lines of the process, kept in a fixed buffer so that a
// crash report can carry them: DebugOutput appends every line it is given.
// Append is safe from any thread; WriteTo is for the crash handler and makes
// only async-signal-safe calls (it takes no lock, so a line being appended
// at that moment may come out cut).
class RecentLog {
public:
    static constexpr std::size_t kCapacity = 16384;

    static void Append(std::string_view line);
    // Writes the kept lines, oldest first, each ending in "\n", to `fd`.
    static void WriteTo(int fd);
    // Forgets every kept line (tests).
    static void Clear();
};

} // namespace core
