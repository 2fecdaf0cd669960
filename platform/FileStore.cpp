/*
 * Maps the remote names clients upload to random file names on disk, with a database that holds
 * assignments and the name mapping. Assign clears expired rows, checks the peer's open slots and
 * records a random fid under the database lock. Store checks the assignment, peer and duplicates
 * under that lock, writes the file with the lock released, then records the mapping under the lock
 * again. Read resolves a checked remote name to its stored name and reads the file; StoreNew and
 * StoreNewGroup chain Assign and Store with an empty peer.
 */
#include "platform/FileStore.h"

#include "book/FileAccess.h"
#include "platform/SecureRandom.h"
#include "support/core/Md5.h"

#include <charconv>

namespace platform {

namespace {

using Step = SqliteStatement::Step;

// Empty text is not a number.
bool AllDigits(std::string_view text) {
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return !text.empty();
}

// Uppercase hex is refused, so each fid has a single spelling.
bool AllLowerHex(std::string_view text) {
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return !text.empty();
}

} // namespace

std::optional<FileStore::RemoteName> FileStore::ParseRemoteName(const std::string& text) {
    const std::size_t comma = text.find(',');
    // Needs a comma and at most 64 characters before any part is looked at.
    if (comma == std::string::npos || text.size() > 64) {
        return std::nullopt;
    }
    const std::string_view volume(text.data(), comma);
    // The volume is the text before the first comma; rest is the hex key, with any "_n" suffix.
    std::string_view rest(text.data() + comma + 1, text.size() - comma - 1);
    RemoteName name;
    const std::size_t underscore = rest.find('_');
    if (underscore != std::string_view::npos) {
        const std::string_view index = rest.substr(underscore + 1);
        // The suffix must be 1 to 4 digits without a leading zero, so "_0" is refused and index 0
        // belongs to the bare fid: "3,9f2c0a41_12" gives index 12 and key "9f2c0a41".
        if (!AllDigits(index) || index.size() > 4 || index[0] == '0') {
            return std::nullopt;
        }
        // Cannot fail after the checks above, since four digits fit an int.
        std::from_chars(index.data(), index.data() + index.size(), name.index);
        rest = rest.substr(0, underscore);
    }
    // The volume is 1 to 4 digits without a leading zero, and the key 8 to 32 lowercase hex
    // digits; a second comma or underscore fails the hex check.
    if (!AllDigits(volume) || volume.size() > 4 || volume[0] == '0' || !AllLowerHex(rest) ||
        rest.size() < 8 || rest.size() > 32) {
        return std::nullopt;
    }
    // Rebuilt without the suffix, as the key of the assignment row.
    name.fid = std::string(volume) + "," + std::string(rest);
    return name;
}

namespace {

// True when a file was stored under the assignment's fid or one of its fid_n
// names (a range over the files' key, never a scan).
constexpr const char* kUsed = "EXISTS (SELECT 1 FROM files WHERE files.remote_name = "
                              "file_assignments.fid OR (files.remote_name > file_assignments.fid "
                              "|| '_' AND files.remote_name < file_assignments.fid || '`'))";

} // namespace

void FileStore::ClearExpired(std::int64_t now) {
    // Past its hour an assignment can no longer be completed; the files
    // stored under it live on in their own table.
    auto& db = m_storage.Db();
    // Called with the database lock already held by Assign.
    auto clear = db.Prepare("DELETE FROM file_assignments WHERE assigned < ?1");
    clear.Bind(1, now - kAssignmentSeconds).Run();
}

std::optional<FileStore::Assignment> FileStore::Assign(int count, const std::string& peer) {
    if (count < 1 || count > kMaxAssignCount) {
        return std::nullopt;
    }
    Assignment assignment;
    assignment.count = count;
    // The volume digit is drawn from 1 to 9, so it never starts with zero, which ParseRemoteName
    // would refuse.
    assignment.fid = std::to_string(SecureRandom::Between(1, 9)) + "," + SecureRandom::Hex(6);
    auto& db = m_storage.Db();
    // One lock spans clearing, the slot count and the insert, so two Assigns for one peer cannot
    // both pass the count.
    auto lock = db.Lock();
    const std::int64_t now = NowSeconds();
    ClearExpired(now);
    if (!peer.empty()) {
        // Sums the counts of the peer's live assignments that have no stored file under fid or any
        // fid_n; kUsed's range works because '`' follows '_', so every "fid_..." name sorts
        // between them. An assignment with any file counts as wholly used. Holding 250 open slots,
        // asking for 60 gives 310 > 300 and is refused.
        auto open = db.Prepare(std::string("SELECT COALESCE(SUM(count), 0) FROM file_assignments "
                                           "WHERE peer = ?1 AND assigned >= ?2 AND NOT ") +
                               kUsed);
        open.Bind(1, peer).Bind(2, now - kAssignmentSeconds);
        // No row at all is also a refusal.
        if (open.Next() != Step::Row || open.Int(0) + count > kMaxOpenSlotsPerPeer) {
            return std::nullopt;
        }
    }
    auto insert = db.Prepare(
        "INSERT INTO file_assignments(fid, count, assigned, peer) VALUES(?1, ?2, ?3, ?4)");
    if (!insert.Bind(1, assignment.fid).Bind(2, count).Bind(3, now).Bind(4, peer).Run()) {
        return std::nullopt;
    }
    return assignment;
}

FileStore::StoreResult FileStore::Store(const std::string& remoteName, const std::string& bytes,
                                        const std::string& peer) {
    const auto name = ParseRemoteName(remoteName);
    if (!name) {
        return StoreResult::BadName;
    }
    if (bytes.size() > kMaxFileBytes) {
        return StoreResult::TooLarge;
    }
    auto& db = m_storage.Db();
    {
        auto lock = db.Lock();
        auto assigned =
            db.Prepare("SELECT count, assigned, peer FROM file_assignments WHERE fid = ?1");
        assigned.Bind(1, name->fid);
        // Count 3 allows fid, fid_1 and fid_2; fid_3 is refused. Age is checked again, as expired
        // rows are only deleted when Assign runs.
        if (assigned.Next() != Step::Row || name->index >= assigned.Int(0) ||
            assigned.Int(1) < NowSeconds() - kAssignmentSeconds) {
            return StoreResult::NotAssigned;
        }
        // An assignment made with an empty peer may be completed from any address.
        if (!assigned.Text(2).empty() && assigned.Text(2) != peer) {
            return StoreResult::OtherPeer;
        }
        auto stored = db.Prepare("SELECT 1 FROM files WHERE remote_name = ?1");
        stored.Bind(1, remoteName);
        // An early refusal before any file is written; the insert below is the last check.
        if (stored.Next() == Step::Row) {
            return StoreResult::AlreadyStored;
        }
    }
    // The stored name is ours alone; nothing the client sent reaches a path.
    const std::string storedName = SecureRandom::Hex(16);
    const auto path = m_storage.FilesDir() / storedName;
    // Written without the lock, so a slow disk does not hold up other requests.
    if (!book::WriteWholeFile(path, bytes.data(), bytes.size(), 0644)) {
        return StoreResult::WriteFailed;
    }
    auto lock = db.Lock();
    auto insert = db.Prepare("INSERT INTO files(remote_name, stored_name, size, md5, uploaded) "
                             "VALUES(?1, ?2, ?3, ?4, ?5)");
    if (!insert.Bind(1, remoteName)
             .Bind(2, storedName)
             .Bind(3, static_cast<std::int64_t>(bytes.size()))
             .Bind(4, core::Md5Hex(bytes))
             .Bind(5, NowSeconds())
             .Run()) {
        // The written file is removed so no file is left that the database does not name, and the
        // failure is reported as AlreadyStored.
        std::error_code ec;
        std::filesystem::remove(path, ec);
        return StoreResult::AlreadyStored;
    }
    return StoreResult::Stored;
}

std::string FileStore::StoreNew(const std::string& bytes) {
    const auto assignment = Assign(1, {});
    // The fid itself is the remote name, index 0 of a count of 1.
    if (!assignment || Store(assignment->fid, bytes, {}) != StoreResult::Stored) {
        return {};
    }
    return assignment->fid;
}

std::string FileStore::StoreNewGroup(const std::vector<std::string>& files) {
    if (files.empty()) {
        return {};
    }
    const auto assignment = Assign(static_cast<int>(files.size()), {});
    if (!assignment) {
        return {};
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        // The first file takes the bare fid and the i-th further one fid_i, within the assigned
        // count. A failure part way leaves the earlier files stored but returns empty.
        const std::string name =
            i == 0 ? assignment->fid : assignment->fid + "_" + std::to_string(i);
        if (Store(name, files[i], {}) != StoreResult::Stored) {
            return {};
        }
    }
    return assignment->fid;
}

std::optional<std::string> FileStore::Read(const std::string& remoteName) {
    // Malformed names are refused before reaching the database.
    if (!ParseRemoteName(remoteName)) {
        return std::nullopt;
    }
    std::string storedName;
    {
        auto& db = m_storage.Db();
        auto lock = db.Lock();
        auto select = db.Prepare("SELECT stored_name FROM files WHERE remote_name = ?1");
        select.Bind(1, remoteName);
        if (select.Next() != Step::Row) {
            return std::nullopt;
        }
        storedName = select.Text(0);
    }
    // The stored name is checked again before it is joined to a path.
    if (!AllLowerHex(storedName)) {
        return std::nullopt;
    }
    core::Buffer buffer;
    if (!book::ReadWholeFile(m_storage.FilesDir() / storedName, buffer)) {
        return std::nullopt;
    }
    return std::string(buffer.View());
}

} // namespace platform
