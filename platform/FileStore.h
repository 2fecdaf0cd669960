#pragma once

#include "platform/PlatformStorage.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The file server's storage. Clients get a file id ("fid", e.g. "3,9f2c0a41d7")
// from Assign and upload to the remote names fid, fid_1, fid_2 ... up to the
// count assigned. Remote names are never used as file-system paths: each file
// is stored under a random name of the server's own, and the database maps
// remote names to stored names. A remote name that does not have the exact
// fid form is refused before it reaches the database.
//
// The upload protocol carries no session, so the store binds what it can: a
// fid is uploaded from the address it was assigned to, within an hour, each
// remote name once; an address holds at most so many open (unused) slots;
// assignments are cleared after the hour (used or not: the files stay).
class FileStore {
public:
    static constexpr std::size_t kMaxFileBytes = 64u * 1024 * 1024;
    static constexpr int kMaxAssignCount = 100;
    static constexpr std::int64_t kAssignmentSeconds = 3600;
    static constexpr int kMaxOpenSlotsPerPeer = 300;

    struct Assignment {
        std::string fid;
        int count = 0;
    };
    struct RemoteName {
        std::string fid;
        int index = 0;
    };
    enum class StoreResult {
        Stored,
        BadName,
        NotAssigned,
        AlreadyStored,
        TooLarge,
        WriteFailed,
        OtherPeer
    };

    explicit FileStore(PlatformStorage& storage) : m_storage(storage) {}

    // `peer` is the requesting address; empty for the platform's own files,
    // which any address may complete. None when the count is out of range
    // or the address holds too many open slots.
    std::optional<Assignment> Assign(int count, const std::string& peer);
    StoreResult Store(const std::string& remoteName, const std::string& bytes,
                      const std::string& peer);
    // Assigns a fid and stores the bytes under it (seed data, the editors'
    // side). Empty on failure.
    std::string StoreNew(const std::string& bytes);
    // The same for several files under one fid: the first is fid, the n-th
    // further one fid_n. Empty when any of them cannot be stored.
    std::string StoreNewGroup(const std::vector<std::string>& files);
    // The stored bytes of a remote name; none when unknown or malformed.
    std::optional<std::string> Read(const std::string& remoteName);

    // Splits "fid" or "fid_n"; none unless the text has exactly that form.
    static std::optional<RemoteName> ParseRemoteName(const std::string& text);

private:
    // Deletes the assignments older than the hour. Under the database lock.
    void ClearExpired(std::int64_t now);

    PlatformStorage& m_storage;
};

} // namespace platform
