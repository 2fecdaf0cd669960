#include "library/CLocalBookStore.h"

#include "book/BookXml.h"
#include "book/LocalCipher.h"
#include "library/WildcardMatch.h"
#include "support/core/Buffer.h"
#include "support/core/FileDescriptor.h"
#include "support/core/Md5.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <stdio.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace library {

namespace {

// A new stamp is taken when a name is already in use (only possible when
// something else writes into the folder).
constexpr int kStampAttempts = 100;

class DirectoryStream {
public:
    explicit DirectoryStream(const std::filesystem::path& folder)
        : m_dir(::opendir(folder.c_str())) {}
    ~DirectoryStream() {
        if (m_dir != nullptr) {
            ::closedir(m_dir);
        }
    }
    DirectoryStream(const DirectoryStream&) = delete;
    DirectoryStream& operator=(const DirectoryStream&) = delete;

    DIR* Get() const { return m_dir; }

private:
    DIR* m_dir;
};

// Flushes a folder's entries. Filesystems that cannot sync folders say so
// with EINVAL; their renames are as durable as they get.
bool SyncFolder(int dirFd) {
    return ::fsync(dirFd) == 0 || errno == EINVAL || errno == ENOTSUP;
}

bool SyncFolder(const std::filesystem::path& folder) {
    core::FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return dir.Valid() && SyncFolder(dir.Get());
}

bool Exists(int dirFd, const std::string& name) {
    struct stat info {};
    return ::fstatat(dirFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

// Renames without ever replacing an existing file. False with errno set.
bool RenameNoReplace(int fromDir, const char* from, int toDir, const char* to) {
    if (::renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // The filesystem lacks the flag: a hard link also refuses to replace.
    if (::linkat(fromDir, from, toDir, to, 0) == 0) {
        ::unlinkat(fromDir, from, 0);
        return true;
    }
    if (errno == EEXIST) {
        return false;
    }
    struct stat info {};
    if (::fstatat(toDir, to, &info, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::renameat(fromDir, from, toDir, to) == 0;
}

bool RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    return RenameNoReplace(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str());
}

// Creates the folder and every missing level above it; each new level is
// made durable in its parent. Only the author may enter them (0700), as the
// saves inside are drafts.
bool MakeFolders(const std::filesystem::path& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0) {
        return S_ISDIR(info.st_mode);
    }
    if (errno != ENOENT) {
        return false;
    }
    const std::filesystem::path parent = folder.parent_path();
    if (parent.empty() || parent == folder || !MakeFolders(parent)) {
        return false;
    }
    if (::mkdir(folder.c_str(), 0700) != 0) {
        // Another thread may have made it in the meantime.
        return errno == EEXIST && ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }
    SyncFolder(parent);
    return true;
}

// A file name as the store's files have them: one path component.
bool IsPlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

bool CopyFile(const std::filesystem::path& from, int toFd) {
    core::FileDescriptor in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.Valid()) {
        return false;
    }
    unsigned char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(in.Get(), chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            return ::fsync(toFd) == 0;
        }
        if (!core::WriteAll(toFd, chunk, static_cast<std::size_t>(got))) {
            return false;
        }
    }
}

} // namespace

CLocalBookStore::CLocalBookStore(std::filesystem::path dataFolder, std::filesystem::path tempFolder)
    : m_dataFolder(std::move(dataFolder)), m_tempFolder(std::move(tempFolder)) {}

std::filesystem::path CLocalBookStore::AccountFolderPath(std::string_view account) const {
    if (account.empty()) {
        return {};
    }
    // Never the account text itself: it may hold anything, and accounts that
    // differ only in case must stay apart on every filesystem.
    return m_dataFolder / core::Md5Hex(account);
}

std::filesystem::path CLocalBookStore::BookFolderPath(std::string_view account,
                                                      std::int64_t bookId) const {
    if (account.empty() || bookId < 0) {
        return {};
    }
    return AccountFolderPath(account) / std::to_string(bookId);
}

std::filesystem::path CLocalBookStore::BookFolder(std::string_view account,
                                                  std::int64_t bookId) const {
    std::filesystem::path folder = BookFolderPath(account, bookId);
    if (folder.empty() || !MakeFolders(folder)) {
        return {};
    }
    return folder;
}

std::string CLocalBookStore::Stamp(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    const auto sinceEpoch = floor<milliseconds>(when.time_since_epoch());
    const auto seconds = floor<std::chrono::seconds>(sinceEpoch);
    const std::time_t time = static_cast<std::time_t>(seconds.count());
    std::tm local{};
    ::localtime_r(&time, &local);
    char text[96]; // room for any int values, though a real date takes 18
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d%04d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>((sinceEpoch - seconds).count()));
    return text;
}

std::int64_t CLocalBookStore::StampOf(std::string_view fileName) {
    constexpr std::size_t kDigits = 18;
    const std::size_t underscore = fileName.find('_');
    if (underscore == std::string_view::npos || fileName.size() - underscore - 1 < kDigits) {
        return -1;
    }
    const std::string_view digits = fileName.substr(underscore + 1, kDigits);
    if (fileName.size() > underscore + 1 + kDigits && fileName[underscore + 1 + kDigits] != '.') {
        return -1;
    }
    std::int64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return -1;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

void CLocalBookStore::SetClock(Clock clock) {
    std::lock_guard lock(m_stampMutex);
    m_clock = std::move(clock);
}

std::string CLocalBookStore::NextStamp(const std::filesystem::path& folder, int dirFd) {
    std::lock_guard lock(m_stampMutex);
    auto last = m_lastStamps.find(folder);
    if (last == m_lastStamps.end()) {
        std::int64_t greatest = -1;
        // The stream takes a duplicate descriptor and closes it.
        const int copy = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
        DIR* dir = copy >= 0 ? ::fdopendir(copy) : nullptr;
        if (dir != nullptr) {
            ::rewinddir(dir);
            while (const dirent* entry = ::readdir(dir)) {
                greatest = std::max(greatest, StampOf(entry->d_name));
            }
            ::closedir(dir);
        } else if (copy >= 0) {
            ::close(copy);
        }
        last = m_lastStamps.emplace(folder, greatest).first;
    }
    const std::string clockStamp = Stamp(m_clock ? m_clock() : std::chrono::system_clock::now());
    std::int64_t stamp = StampOf("_" + clockStamp);
    // A clock set back (or two saves within one millisecond) would give a
    // stamp that does not come after the folder's newest save.
    if (stamp <= last->second) {
        stamp = last->second + 1;
    }
    last->second = stamp;
    char text[24];
    std::snprintf(text, sizeof text, "%018lld", static_cast<long long>(stamp));
    return text;
}

bool CLocalBookStore::SaveLocal(std::string_view account, std::int64_t bookId,
                                const book::CBook* book, std::string* savedName) {
    if (account.empty() || bookId < 0 || book == nullptr) {
        return false;
    }
    return SaveLocalText(account, bookId, book::BookToXml(book), savedName);
}

bool CLocalBookStore::SaveLocalText(std::string_view account, std::int64_t bookId,
                                    std::string_view xml, std::string* savedName) {
    return WriteStamped(account, bookId, xml, ".pbf", savedName);
}

bool CLocalBookStore::KeepServerCopy(std::string_view account, std::int64_t bookId,
                                     std::string_view xml, std::string* savedName) {
    return WriteStamped(account, bookId, xml, ".cloud", savedName);
}

bool CLocalBookStore::WriteStamped(std::string_view account, std::int64_t bookId,
                                   std::string_view xml, std::string_view suffix,
                                   std::string* savedName) {
    if (account.empty() || bookId < 0) {
        return false;
    }
    const std::filesystem::path folder = BookFolder(account, bookId);
    if (folder.empty()) {
        return false;
    }
    core::Buffer bytes;
    if (!book::EncryptLocalText(xml, bytes)) {
        return false;
    }
    core::FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.Valid()) {
        return false;
    }
    for (int attempt = 0; attempt < kStampAttempts; ++attempt) {
        const std::string bare = std::to_string(bookId) + "_" + NextStamp(folder, dir.Get());
        const std::string pending = bare + std::string(suffix);
        // The later states of a save with this stamp must not exist either,
        // or a later rename would have to replace them.
        if (Exists(dir.Get(), pending) || Exists(dir.Get(), pending + ".ok") ||
            Exists(dir.Get(), pending + ".skip") || Exists(dir.Get(), pending + ".ok.skip")) {
            continue;
        }
        core::FileDescriptor file(
            ::openat(dir.Get(), bare.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!file.Valid()) {
            if (errno == EEXIST) {
                continue;
            }
            return false;
        }
        const bool written =
            core::WriteAll(file.Get(), bytes.Data(), bytes.Length()) && ::fsync(file.Get()) == 0;
        if (!file.Close() || !written) {
            ::unlinkat(dir.Get(), bare.c_str(), 0);
            return false;
        }
        if (!RenameNoReplace(dir.Get(), bare.c_str(), dir.Get(), pending.c_str())) {
            const bool taken = errno == EEXIST;
            ::unlinkat(dir.Get(), bare.c_str(), 0);
            if (taken) {
                continue;
            }
            return false;
        }
        if (!SyncFolder(dir.Get())) {
            // The new name may not survive a crash; report the save as failed
            // so that the caller retries, rather than trust it.
            ::unlinkat(dir.Get(), pending.c_str(), 0);
            return false;
        }
        if (savedName != nullptr) {
            *savedName = pending;
        }
        return true;
    }
    return false;
}

std::vector<LocalBookFile>
CLocalBookStore::ListFolder(const std::filesystem::path& folder, std::string_view account,
                            std::int64_t bookId, std::string_view pattern, bool sortNewestFirst) {
    std::vector<LocalBookFile> files;
    DirectoryStream dir(folder);
    if (dir.Get() == nullptr) {
        return files;
    }
    const int dirFd = ::dirfd(dir.Get());
    while (const dirent* entry = ::readdir(dir.Get())) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == ".." || !MatchWildcard(pattern, name)) {
            continue;
        }
        struct stat info {};
        // A file renamed or deleted since the folder was read is simply not
        // part of this listing.
        if (::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode)) {
            continue;
        }
        LocalBookFile file;
        file.account = std::string(account);
        file.bookId = bookId;
        file.fileName = std::string(name);
        file.modified = static_cast<std::int64_t>(info.st_mtim.tv_sec);
        file.modifiedNs = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 +
                          static_cast<std::int64_t>(info.st_mtim.tv_nsec);
        files.push_back(std::move(file));
    }
    if (sortNewestFirst) {
        SortNewestFirst(files);
    }
    return files;
}

void CLocalBookStore::SortNewestFirst(std::vector<LocalBookFile>& files) {
    // File times follow the clock, which can be set back between two saves;
    // the stamps never go back.
    std::vector<std::pair<std::int64_t, LocalBookFile>> keyed;
    keyed.reserve(files.size());
    for (LocalBookFile& file : files) {
        const std::int64_t stamp = StampOf(file.fileName);
        keyed.emplace_back(stamp, std::move(file));
    }
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) {
            return a.first > b.first;
        }
        if (a.second.modifiedNs != b.second.modifiedNs) {
            return a.second.modifiedNs > b.second.modifiedNs;
        }
        return a.second.fileName > b.second.fileName;
    });
    for (std::size_t i = 0; i < files.size(); ++i) {
        files[i] = std::move(keyed[i].second);
    }
}

std::vector<LocalBookFile> CLocalBookStore::ListFiles(std::string_view account, std::int64_t bookId,
                                                      std::string_view pattern,
                                                      bool sortNewestFirst) const {
    const std::filesystem::path folder = BookFolder(account, bookId);
    if (folder.empty()) {
        return {};
    }
    return ListFolder(folder, account, bookId, pattern, sortNewestFirst);
}

void CLocalBookStore::AddSuffix(const std::vector<LocalBookFile>& files,
                                std::string_view suffix) const {
    if (suffix.empty() || !IsPlainName(suffix)) {
        return;
    }
    std::set<std::filesystem::path> changed;
    for (const LocalBookFile& file : files) {
        const std::filesystem::path folder = BookFolderPath(file.account, file.bookId);
        if (folder.empty() || !IsPlainName(file.fileName)) {
            continue;
        }
        std::string renamed = file.fileName;
        renamed += suffix;
        if (RenameNoReplace(folder / file.fileName, folder / renamed)) {
            changed.insert(folder);
        }
    }
    // The state of a save is its name: make the new names durable.
    for (const std::filesystem::path& folder : changed) {
        SyncFolder(folder);
    }
}

void CLocalBookStore::DeleteFiles(const std::vector<LocalBookFile>& files) const {
    std::error_code error;
    std::filesystem::path tempFolder = m_tempFolder;
    if (tempFolder.empty()) {
        tempFolder = std::filesystem::temp_directory_path(error);
    }
    for (const LocalBookFile& file : files) {
        const std::filesystem::path folder = BookFolderPath(file.account, file.bookId);
        if (folder.empty() || !IsPlainName(file.fileName)) {
            continue;
        }
        const std::filesystem::path path = folder / file.fileName;
        if (::unlink(path.c_str()) == 0 || errno == ENOENT || tempFolder.empty()) {
            continue;
        }
        // It cannot be deleted where it is: move it out of the book folder so
        // that it is not listed again.
        std::string aside = (tempFolder / "QuentaBook_XXXXXX").string();
        core::FileDescriptor target(::mkostemp(aside.data(), O_CLOEXEC));
        if (!target.Valid()) {
            continue;
        }
        if (::rename(path.c_str(), aside.c_str()) == 0) {
            continue;
        }
        // Another filesystem: copy, then remove the original. When the
        // original stays, so must nothing else.
        if (!CopyFile(path, target.Get()) || ::unlink(path.c_str()) != 0) {
            ::unlink(aside.c_str());
        }
    }
}

void CLocalBookStore::SetAside(const LocalBookFile& file) {
    const std::filesystem::path folder = BookFolderPath(file.account, file.bookId);
    if (folder.empty() || !IsPlainName(file.fileName)) {
        return;
    }
    const std::filesystem::path aside = folder / (file.fileName + ".bad");
    // Noted before the new name can be seen: whoever finds the save no
    // longer pending also finds it to report.
    {
        std::lock_guard lock(m_countMutex);
        m_setAside.push_back(aside);
    }
    if (!RenameNoReplace(folder / file.fileName, aside)) {
        std::lock_guard lock(m_countMutex);
        std::erase(m_setAside, aside);
        return;
    }
    SyncFolder(folder);
}

std::vector<std::filesystem::path> CLocalBookStore::TakeSetAside() {
    std::lock_guard lock(m_countMutex);
    return std::exchange(m_setAside, {});
}

void CLocalBookStore::PruneConfirmed(std::string_view account, std::int64_t bookId) const {
    std::vector<LocalBookFile> confirmed = ListFiles(account, bookId, "*.ok", false);
    const auto keep = static_cast<std::size_t>(std::max(0, GetConfirmedToKeep()));
    if (confirmed.size() <= keep) {
        return;
    }
    SortNewestFirst(confirmed);
    confirmed.erase(confirmed.begin(), confirmed.begin() + static_cast<std::ptrdiff_t>(keep));
    AddSuffix(confirmed, ".skip");
}

void CLocalBookStore::SetConfirmedToKeep(int count) {
    m_confirmedToKeep = std::max(0, count);
}

int CLocalBookStore::GetConfirmedToKeep() const {
    return m_confirmedToKeep;
}

int CLocalBookStore::GetFailureCount() const {
    std::lock_guard lock(m_countMutex);
    return m_failureCount;
}

void CLocalBookStore::ResetFailureCount() {
    std::lock_guard lock(m_countMutex);
    m_failureCount = 0;
}

void CLocalBookStore::AddFailure() {
    std::lock_guard lock(m_countMutex);
    ++m_failureCount;
}

} // namespace library
