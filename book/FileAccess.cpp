/*
 * Whole-file reads and writes over POSIX descriptors held by core::FileDescriptor. ReadWholeFile
 * sizes its buffer from fstat and loops on read. WriteWholeFile writes a uniquely named sibling
 * file, flushes it, renames it over the target and then syncs the folder through SyncDirectory so
 * that the rename itself reaches the disk.
 */
#include "book/FileAccess.h"

#include "support/core/FileDescriptor.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace book {

namespace {} // namespace

bool ReadWholeFile(const std::filesystem::path& path, core::Buffer& buffer) {
    core::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.Valid()) {
        return false;
    }
    struct stat info {};
    // Only a regular file is read; a folder, pipe or device gives false.
    if (::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    core::Buffer content;
    // The size seen by fstat fixes how much is read: a file that shrinks meanwhile makes read
    // return 0 and gives false, and an empty file skips the loop and gives true.
    content.Resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < content.Length()) {
        const ssize_t got = ::read(file.Get(), content.Data() + done, content.Length() - done);
        // A read cut short by a signal is retried; any other error or an early end fails.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    // Only a complete read reaches the caller's buffer, so it stays unchanged on every false.
    buffer = std::move(content);
    return true;
}

bool SyncDirectory(const std::filesystem::path& folder) {
    // An empty folder comes from a path with no parent part, so the current folder is synced.
    core::FileDescriptor dir(
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return dir.Valid() && ::fsync(dir.Get()) == 0;
}

bool WriteWholeFile(const std::filesystem::path& path, const void* bytes, std::size_t count,
                    mode_t mode) {
    if (bytes == nullptr && count != 0) {
        return false;
    }
    static std::atomic<unsigned> counter{0};
    std::filesystem::path temp = path;
    // The process id and a counter make the name unique. For example, the third write of process
    // 4321 to book.xml uses book.xml.tmp4321-2, and O_EXCL fails rather than reuse a leftover
    // file.
    temp += ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);

    core::FileDescriptor file(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (!file.Valid()) {
        return false;
    }
    // The data is flushed before the rename, so the name never points at bytes still only in the
    // cache.
    const bool written =
        core::WriteAll(file.Get(), static_cast<const unsigned char*>(bytes), count) &&
        ::fsync(file.Get()) == 0;
    // A failing close also counts as failure; the temporary file is then unlinked and the target
    // keeps its old content.
    if (!file.Close() || !written || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    // The rename has already taken effect, so the folder sync's result does not change the answer.
    SyncDirectory(path.parent_path());
    return true;
}

} // namespace book
