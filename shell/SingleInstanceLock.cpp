/*
 * Takes a non-blocking exclusive flock on a file in the chosen folder and keeps the descriptor
 * while the object lives; closing it in the destructor releases the lock.
 */
#include "shell/SingleInstanceLock.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace shell {

SingleInstanceLock::SingleInstanceLock(const std::string& name,
                                       const std::filesystem::path& folder) {
    const std::filesystem::path path = folder / name;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    // LOCK_NB makes the call fail at once when another process holds the lock, instead of waiting,
    // and m_fd then stays -1.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return;
    }
    m_fd = fd;
}

SingleInstanceLock::~SingleInstanceLock() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

std::filesystem::path SingleInstanceLock::DefaultFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime != '\0' && std::filesystem::is_directory(runtime)) {
        return runtime;
    }
    return std::filesystem::temp_directory_path();
}

} // namespace shell
