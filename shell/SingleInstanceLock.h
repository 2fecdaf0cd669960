#pragma once

#include <filesystem>
#include <string>

namespace shell {

// Holds the program's single-instance lock for its own lifetime: an flock()ed
// file in $XDG_RUNTIME_DIR (else the temp folder). The kernel drops the lock
// when the process ends, however it ends, so a crash never leaves it stale.
class SingleInstanceLock {
public:
    // Tries to take the lock named `name`. Check Acquired() afterwards.
    explicit SingleInstanceLock(const std::string& name,
                                const std::filesystem::path& folder = DefaultFolder());
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    // False when another process holds it (or the file cannot be made).
    bool Acquired() const { return m_fd >= 0; }

    static std::filesystem::path DefaultFolder();

private:
    int m_fd = -1;
};

} // namespace shell
