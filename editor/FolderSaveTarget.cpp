/*
 * Stores each local save of a book's XML as an encrypted file in a folder per account and book,
 * and counts the saves waiting there. BookFolder builds the path as root, the MD5 hex of the
 * account, then the book id. SaveLocal encrypts, writes under a unique stamped name, renames the
 * file to ".pbf" and syncs the folder. CountPendingSaves counts those ".pbf" files. m_lastStamp is
 * shared by all saves of one target, so names stay distinct across calls.
 */
#include "editor/FolderSaveTarget.h"

#include "book/FileAccess.h"
#include "book/LocalCipher.h"
#include "support/core/Md5.h"

#include <cstdio>
#include <ctime>
#include <system_error>

namespace editor {

namespace {

// Local time as "%04d%02d%02d%02d%02d%02d%04d" (milliseconds in four digits).
std::string Stamp(std::chrono::milliseconds sinceEpoch) {
    const std::time_t seconds = static_cast<std::time_t>(sinceEpoch.count() / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[96];
    // The millisecond part is padded to four digits, so a remainder of 123 prints as "0123".
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d%04d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(sinceEpoch.count() % 1000));
    return text;
}

} // namespace

FolderSaveTarget::FolderSaveTarget(std::filesystem::path folder) : m_folder(std::move(folder)) {}

std::filesystem::path FolderSaveTarget::BookFolder(std::string_view account,
                                                   std::int64_t bookId) const {
    // An empty path stands for "no folder": SaveLocal then fails and CountPendingSaves reports 0.
    if (account.empty() || bookId < 0) {
        return {};
    }
    return m_folder / core::Md5Hex(account) / std::to_string(bookId);
}

bool FolderSaveTarget::SaveLocal(std::string_view account, std::int64_t bookId, const book::CBook&,
                                 std::string_view xml) {
    const std::filesystem::path folder = BookFolder(account, bookId);
    if (folder.empty()) {
        return false;
    }
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        return false;
    }
    core::Buffer bytes(xml.data(), xml.size());
    if (!book::EncryptLocalData(bytes)) {
        return false;
    }
    // Every save gets a name of its own, even within one millisecond.
    auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    // A clock that repeats or steps back still gives a later stamp: last 5000 ms and now 5000 ms
    // becomes 5001 ms.
    if (now <= m_lastStamp) {
        now = m_lastStamp + std::chrono::milliseconds(1);
    }
    m_lastStamp = now;
    const std::filesystem::path bare = folder / (std::to_string(bookId) + "_" + Stamp(now));
    // Writing under the bare name first and renaming only afterwards means a partly written file
    // never carries ".pbf" and is never counted.
    if (!book::WriteWholeFile(bare, bytes.Data(), bytes.Length(), 0600)) {
        return false;
    }
    std::filesystem::path pending = bare;
    pending += ".pbf";
    std::filesystem::rename(bare, pending, error);
    // A failed rename or folder sync reports failure even though the bytes were written.
    return !error && book::SyncDirectory(folder);
}

int FolderSaveTarget::CountPendingSaves(std::string_view account, std::int64_t bookId) {
    const std::filesystem::path folder = BookFolder(account, bookId);
    std::error_code error;
    int count = 0;
    if (folder.empty() || !std::filesystem::is_directory(folder, error)) {
        return 0;
    }
    // An error while iterating ends the loop and returns the count reached so far.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (it->path().extension() == ".pbf" && it->is_regular_file(error)) {
            ++count;
        }
    }
    return count;
}

} // namespace editor
