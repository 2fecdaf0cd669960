#pragma once

#include "book/CBook.h"
#include "library/LocalBookFile.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace library {

// The local book store: every save of a book lands here first as a new,
// enciphered, time-stamped file, and the file's name records its state:
//
//   <bookId>_<stamp>            being written (or cut short by a crash)
//   <bookId>_<stamp>.pbf        a complete save the server has not confirmed
//   <pending>.ok                confirmed by the server (or given up for it)
//   <pending>.skip              superseded by a newer confirmed save
//   <confirmed>.skip            beyond the number of confirmed saves kept
//   <pending>.bad               damaged: set aside, kept for recovery
//   <pending>.kept              the local side of a conflict the author
//                               settled for the server's copy, kept
//   <bookId>_<stamp>.cloud      the server's copy of a conflict the author
//                               settled for the local side, kept
//
// Files live in <data folder>/<md5 of account>/<bookId>/. The stamp is the
// local time with milliseconds, 18 digits ("%04d%02d%02d%02d%02d%02d%04d").
// Stamps order a book's saves: a new save's stamp is greater than every stamp
// in its folder, read as an 18-digit number, even when the clock was set back
// (it is then the greatest one plus one), and lists are ordered by stamp,
// never by file time.
//
// Thread safety: every member may be called from any thread at the same time.
// Saves never share a name (each takes its own stamp), renames and deletions
// only touch the files they were given, and the failure count has its own
// lock. Errors are return values; listing, renaming and deleting ignore
// failures and leave a file where it was.
class CLocalBookStore {
public:
    static constexpr int kDefaultConfirmedToKeep = 300;

    // `dataFolder` is the root of all account folders (DefaultDataFolder() in
    // the program, a temp folder in tests). `tempFolder` receives files that
    // cannot be deleted; empty means the system's temp folder.
    explicit CLocalBookStore(std::filesystem::path dataFolder,
                             std::filesystem::path tempFolder = {});
    CLocalBookStore(const CLocalBookStore&) = delete;
    CLocalBookStore& operator=(const CLocalBookStore&) = delete;

    const std::filesystem::path& DataFolder() const { return m_dataFolder; }

    // Where an account's or a book's files live. Only computes the path;
    // empty for an empty account or a negative book id.
    std::filesystem::path AccountFolderPath(std::string_view account) const;
    std::filesystem::path BookFolderPath(std::string_view account, std::int64_t bookId) const;

    // The book folder, with every missing level created. Empty when the
    // arguments are invalid or the folder cannot be created.
    std::filesystem::path BookFolder(std::string_view account, std::int64_t bookId) const;

    // Writes the book as a new pending save. The enciphered XML goes to the
    // bare stamped name, is flushed to disk, is renamed to ".pbf" and the
    // folder is flushed, so a ".pbf" is always complete, even after a crash.
    // False for an empty account, a negative id, a null book, or when any
    // step fails; nothing is left under a ".pbf" name then. `savedName`, when
    // given, receives the new file's name.
    bool SaveLocal(std::string_view account, std::int64_t bookId, const book::CBook* book,
                   std::string* savedName = nullptr);
    // The same for a book's XML text that the caller has already made (the
    // editor keeps it as its undo snapshot), so it is not made twice.
    bool SaveLocalText(std::string_view account, std::int64_t bookId, std::string_view xml,
                       std::string* savedName = nullptr);
    // Keeps the server's copy of a book (the side the author did not choose
    // after a conflict) as "<bookId>_<stamp>.cloud", written as safely as a
    // save and never uploaded.
    bool KeepServerCopy(std::string_view account, std::int64_t bookId, std::string_view xml,
                        std::string* savedName = nullptr);

    // The files of a book folder whose names match the wildcard `pattern`
    // ("*.pbf", "*.ok", "*.skip"). Creates the folder when missing; an
    // unreadable folder lists nothing. Sorted newest first on request (saves
    // of the same instant by name, newest stamp first); otherwise in no
    // particular order.
    std::vector<LocalBookFile> ListFiles(std::string_view account, std::int64_t bookId,
                                         std::string_view pattern, bool sortNewestFirst) const;

    // Renames each file from its name to its name + `suffix`. A failing
    // rename, or one whose new name is already taken, leaves the file as it
    // was.
    void AddSuffix(const std::vector<LocalBookFile>& files, std::string_view suffix) const;

    // Deletes each file. One that cannot be deleted is moved into the temp
    // folder under a fresh name beginning with "QuentaBook_" (by rename, else
    // by copying); when that fails too it stays where it is.
    void DeleteFiles(const std::vector<LocalBookFile>& files) const;

    // Sets a save that can never be uploaded (it does not decipher or load)
    // aside: it is renamed with ".bad" appended and kept for recovery, so it
    // no longer counts as pending. Its path is remembered until taken.
    void SetAside(const LocalBookFile& file);
    // The paths of the saves set aside since the last call, each reported
    // once.
    std::vector<std::filesystem::path> TakeSetAside();

    // Keeps the newest confirmed saves: when a book has more ".ok" files than
    // the number to keep, every older one gets ".skip" appended.
    void PruneConfirmed(std::string_view account, std::int64_t bookId) const;

    // The number of confirmed saves kept per book (the cloud setting
    // "deleteokbook" "count"); 300 until set. Negative values count as 0.
    void SetConfirmedToKeep(int count);
    int GetConfirmedToKeep() const;

    // The number of failed uploads since the last success or reset.
    int GetFailureCount() const;
    void ResetFailureCount();
    void AddFailure();

    // Reads a folder without creating or changing anything (for tools):
    // the regular files whose names match `pattern`, tagged with the given
    // account and book id.
    static std::vector<LocalBookFile> ListFolder(const std::filesystem::path& folder,
                                                 std::string_view account, std::int64_t bookId,
                                                 std::string_view pattern, bool sortNewestFirst);

    // Orders files newest first: by the stamp in the name, then (for names
    // without one) by last-write time, then by name.
    static void SortNewestFirst(std::vector<LocalBookFile>& files);

    // The 18-digit stamp of a moment in local time.
    static std::string Stamp(std::chrono::system_clock::time_point when);
    // The stamp of a store file's name ("<bookId>_<stamp>[.suffixes]") as a
    // number; -1 when the name carries none.
    static std::int64_t StampOf(std::string_view fileName);

    // The clock new saves are stamped from (tests step it back); the
    // system clock until set.
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    void SetClock(Clock clock);

private:
    // Writes a new stamped file whose final name ends in `suffix`.
    bool WriteStamped(std::string_view account, std::int64_t bookId, std::string_view xml,
                      std::string_view suffix, std::string* savedName);
    // The stamp of the next save into `folder` (whose open descriptor is
    // `dirFd`): the clock's, or one more than the greatest stamp the folder
    // has seen when that is not greater.
    std::string NextStamp(const std::filesystem::path& folder, int dirFd);

    std::filesystem::path m_dataFolder;
    std::filesystem::path m_tempFolder;

    mutable std::mutex m_stampMutex; // guards the two below
    Clock m_clock;
    // The greatest stamp of each book folder saved into in this run, read
    // from the folder at the first save.
    std::map<std::filesystem::path, std::int64_t> m_lastStamps;

    mutable std::mutex m_countMutex; // guards the two below
    int m_failureCount = 0;
    std::vector<std::filesystem::path> m_setAside;

    std::atomic<int> m_confirmedToKeep{kDefaultConfirmedToKeep};
};

} // namespace library
