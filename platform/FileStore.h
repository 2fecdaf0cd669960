#pragma once

#include "platform/PlatformStorage.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// The file server's storage. Clients get a file id ("fid", e.g. "3,9f2c0a41d7")
// from Assign and upload to the remote names fid, fid_1, fid_2 ... up to the
// count assigned. Remote names are never used as file-system paths: each file
// is stored under a random name of the server's own, and the database maps
// remote names to stored names. A remote name that does not have the exact
// fid form is refused before it reaches the database.
class FileStore {
public:
    static constexpr std::size_t kMaxFileBytes = 64u * 1024 * 1024;
    static constexpr int kMaxAssignCount = 100;

    struct Assignment {
        std::string fid;
        int count = 0;
    };
    struct RemoteName {
        std::string fid;
        int index = 0;
    };
    enum class StoreResult { Stored, BadName, NotAssigned, AlreadyStored, TooLarge, WriteFailed };

    explicit FileStore(PlatformStorage& storage) : m_storage(storage) {}

    std::optional<Assignment> Assign(int count);
    StoreResult Store(const std::string& remoteName, const std::string& bytes);
    // Assigns a fid and stores the bytes under it (seed data, the editors'
    // side). Empty on failure.
    std::string StoreNew(const std::string& bytes);
    // The stored bytes of a remote name; none when unknown or malformed.
    std::optional<std::string> Read(const std::string& remoteName);

    // Splits "fid" or "fid_n"; none unless the text has exactly that form.
    static std::optional<RemoteName> ParseRemoteName(const std::string& text);

private:
    PlatformStorage& m_storage;
};

} // namespace platform
