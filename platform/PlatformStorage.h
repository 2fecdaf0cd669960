#pragma once

#include "platform/SqliteDatabase.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace platform {

// The data folder of one platform: the database, the stored files and the
// secrets. The folders are 0700 and every file 0600. Layout:
//   DIR/yarnly.db          accounts, sessions, books, messages, ... (SQLite, 0600)
//   DIR/files/             file server contents, named by the server itself
//   DIR/clientlogs/        uploaded client logs, named by the server itself
//   DIR/private.pem        RSA key pair (0600), public.pem beside it
//   DIR/admin-token        the editor's-side API token (0600)
//   DIR/demo-account.txt   the demo account made on first start (0600)
class PlatformStorage {
public:
    // Creates the folders and opens (or creates) the database with its schema.
    bool Open(const std::filesystem::path& dataDir, std::string& error);

    SqliteDatabase& Db() { return m_db; }
    // A second connection to the same database, for writing book contents
    // (up to 64 MiB): a large save takes this connection's lock and
    // SQLite's write lock for its write, never Db()'s lock, so requests that
    // read (WAL readers are not blocked by a writer) or write little go on
    // meanwhile; a small write waits at most for the large one's commit.
    SqliteDatabase& ContentDb() { return m_contentDb; }
    const std::filesystem::path& DataDir() const { return m_dataDir; }
    std::filesystem::path FilesDir() const { return m_dataDir / "files"; }
    std::filesystem::path ClientLogsDir() const { return m_dataDir / "clientlogs"; }

    // Small key/value settings kept in the database (seed marker, ...).
    std::string GetMeta(const std::string& key);
    bool SetMeta(const std::string& key, const std::string& value);

private:
    bool CreateSchema(std::string& error);
    // Brings an older database to the current schema; inside the schema's
    // transaction.
    bool Upgrade();
    bool UpgradeToVersion2();

    std::filesystem::path m_dataDir;
    SqliteDatabase m_db;
    SqliteDatabase m_contentDb;
};

// Seconds since 1970.
std::int64_t NowSeconds();

// What the database keeps of a session token: the SHA-256 of it, in hex. A
// token is 128 random bits, so no salt or slow hash is needed; whoever reads
// the database cannot use what it finds there.
std::string TokenHash(const std::string& token);

} // namespace platform
