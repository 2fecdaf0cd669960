#include "shell/PackageStarter.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace shell {

namespace {

// Writes all of `size` bytes, retrying on interruption.
void WriteAll(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
}

} // namespace

bool StartPackageDetached(const std::string& path, std::string& error) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        error = "the package is missing: " + path;
        return false;
    }
    if (::chmod(path.c_str(), (info.st_mode & 07777) | S_IRUSR | S_IXUSR) != 0) {
        error = std::string("cannot make the package executable: ") + std::strerror(errno);
        return false;
    }
    // The grandchild reports a failed exec through this pipe; a successful
    // exec closes it (close-on-exec), which the parent reads as end of file.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        error = std::string("cannot start the package: ") + std::strerror(errno);
        return false;
    }
    // Everything the children need is made before fork: a multithreaded
    // process may only make async-signal-safe calls in the child.
    char* const argv[] = {const_cast<char*>(path.c_str()), nullptr};
    const pid_t child = ::fork();
    if (child < 0) {
        const int saved = errno;
        ::close(report[0]);
        ::close(report[1]);
        error = std::string("cannot start the package: ") + std::strerror(saved);
        return false;
    }
    if (child == 0) {
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild != 0) {
            if (grandchild < 0) {
                const int failure = errno;
                WriteAll(report[1], &failure, sizeof failure);
            }
            ::_exit(0);
        }
        // No descriptor of the editor beyond the standard three survives
        // the exec (the report pipe is already close-on-exec).
        ::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
        ::execv(path.c_str(), argv);
        const int failure = errno;
        WriteAll(report[1], &failure, sizeof failure);
        ::_exit(127);
    }
    ::close(report[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int failure = 0;
    ssize_t got = 0;
    do {
        got = ::read(report[0], &failure, sizeof failure);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    if (got == static_cast<ssize_t>(sizeof failure)) {
        error = std::string("cannot start the package: ") + std::strerror(failure);
        return false;
    }
    return true;
}

} // namespace shell
