#include "platform/PlatformStorage.h"

#include <chrono>
#include <openssl/sha.h>
#include <system_error>
#include <vector>

namespace platform {

namespace {

// Schema version 2 (Upgrade() brings a version 1 database there). Book ids
// start above 10000 so that they never look like
// the small numbers used elsewhere in the protocol.
constexpr const char* kSchema = R"SQL(
CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS accounts(
    account TEXT PRIMARY KEY,
    password_hash TEXT NOT NULL,
    account_type INTEGER NOT NULL DEFAULT 0,
    nickname TEXT NOT NULL DEFAULT '',
    cover TEXT NOT NULL DEFAULT '',
    gender INTEGER NOT NULL DEFAULT 0,
    state TEXT NOT NULL DEFAULT '',
    pen_name TEXT NOT NULL DEFAULT '',
    cellphone TEXT NOT NULL DEFAULT '',
    weixin_unionid TEXT UNIQUE,
    frozen INTEGER NOT NULL DEFAULT 0,
    created INTEGER NOT NULL,
    has_password INTEGER NOT NULL DEFAULT 1);
CREATE INDEX IF NOT EXISTS accounts_pen_name ON accounts(pen_name);
CREATE TABLE IF NOT EXISTS sessions(
    token TEXT PRIMARY KEY, -- TokenHash of the token

    account TEXT NOT NULL REFERENCES accounts(account) ON DELETE CASCADE,
    device_code TEXT NOT NULL,
    imei TEXT NOT NULL,
    device_bound INTEGER NOT NULL,
    created INTEGER NOT NULL,
    last_used INTEGER NOT NULL,
    signature TEXT NOT NULL DEFAULT ''); -- TokenHash of the first signature seen
CREATE INDEX IF NOT EXISTS sessions_account ON sessions(account);
CREATE TABLE IF NOT EXISTS verify_codes(
    cellphone TEXT NOT NULL,
    purpose INTEGER NOT NULL,
    code INTEGER NOT NULL,
    issued INTEGER NOT NULL,
    attempts INTEGER NOT NULL DEFAULT 0,
    used INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY(cellphone, purpose));
CREATE TABLE IF NOT EXISTS books(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    owner TEXT NOT NULL REFERENCES accounts(account),
    author_name TEXT NOT NULL DEFAULT '',
    author_text TEXT NOT NULL DEFAULT '',
    name TEXT NOT NULL,
    type INTEGER NOT NULL,
    extra_flag INTEGER NOT NULL DEFAULT 0,
    cover TEXT NOT NULL DEFAULT '',
    description TEXT NOT NULL DEFAULT '',
    label TEXT NOT NULL DEFAULT '',
    style TEXT NOT NULL DEFAULT '',
    extra_number INTEGER NOT NULL DEFAULT 0,
    version INTEGER NOT NULL DEFAULT 0,
    published INTEGER NOT NULL DEFAULT 0,
    counter1 INTEGER NOT NULL DEFAULT 0,
    counter2 INTEGER NOT NULL DEFAULT 0,
    counter3 INTEGER NOT NULL DEFAULT 0,
    counter4 INTEGER NOT NULL DEFAULT 0,
    last_published_chapter INTEGER NOT NULL DEFAULT 0,
    review_state INTEGER NOT NULL DEFAULT 0,
    last_submitted_chapter INTEGER NOT NULL DEFAULT 0,
    review_value INTEGER NOT NULL DEFAULT 0,
    update_time INTEGER NOT NULL,
    crypto_id INTEGER NOT NULL DEFAULT 0,
    encrypt_policy INTEGER NOT NULL DEFAULT 0,
    extra_flag2 INTEGER NOT NULL DEFAULT 0,
    music TEXT NOT NULL DEFAULT '',
    sign_state INTEGER NOT NULL DEFAULT 0,
    extra_text TEXT NOT NULL DEFAULT '',
    online_state INTEGER NOT NULL DEFAULT 0,
    compressed INTEGER NOT NULL DEFAULT 0,
    content BLOB NOT NULL DEFAULT x'',
    -- where the last saver's run of saves began: every version after it
    -- was written by last_saver (a session, by the hash of its token)
    previous_version INTEGER NOT NULL DEFAULT -1,
    last_saver TEXT NOT NULL DEFAULT '',
    removed INTEGER NOT NULL DEFAULT 0,
    created INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS books_owner ON books(owner, removed);
INSERT INTO sqlite_sequence(name, seq)
    SELECT 'books', 10000 WHERE NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = 'books');
CREATE TABLE IF NOT EXISTS reviews(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    book_id INTEGER NOT NULL REFERENCES books(id),
    version INTEGER NOT NULL,
    last_chapter INTEGER NOT NULL,
    chapter_names TEXT NOT NULL,
    crypto_id INTEGER NOT NULL,
    encrypt_policy INTEGER NOT NULL,
    compressed INTEGER NOT NULL,
    content BLOB NOT NULL,
    state INTEGER NOT NULL,
    reason TEXT NOT NULL DEFAULT '',
    created INTEGER NOT NULL,
    decided INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS reviews_book ON reviews(book_id);
CREATE TABLE IF NOT EXISTS published(
    book_id INTEGER PRIMARY KEY REFERENCES books(id),
    version INTEGER NOT NULL,
    crypto_id INTEGER NOT NULL,
    encrypt_policy INTEGER NOT NULL,
    compressed INTEGER NOT NULL,
    content BLOB NOT NULL,
    last_chapter INTEGER NOT NULL,
    published_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS sign_applications(
    book_id INTEGER PRIMARY KEY REFERENCES books(id),
    qq TEXT NOT NULL,
    outline TEXT NOT NULL,
    applied INTEGER NOT NULL,
    decided INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS chapter_prices(
    book_id INTEGER NOT NULL REFERENCES books(id),
    chapter INTEGER NOT NULL,
    price INTEGER NOT NULL,
    PRIMARY KEY(book_id, chapter));
CREATE TABLE IF NOT EXISTS messages(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    account TEXT NOT NULL,
    content TEXT NOT NULL,
    read INTEGER NOT NULL DEFAULT 0,
    kind INTEGER NOT NULL DEFAULT 0,
    send_time INTEGER NOT NULL,
    deleted INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS messages_account ON messages(account, id);
CREATE TABLE IF NOT EXISTS crypto_keys(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    account TEXT NOT NULL,
    key_text TEXT NOT NULL,
    created INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS cloud_configs(
    name TEXT PRIMARY KEY,
    content TEXT NOT NULL,
    stamp INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS file_assignments(
    fid TEXT PRIMARY KEY,
    count INTEGER NOT NULL,
    assigned INTEGER NOT NULL,
    peer TEXT NOT NULL DEFAULT '');
CREATE TABLE IF NOT EXISTS files(
    remote_name TEXT PRIMARY KEY,
    stored_name TEXT NOT NULL,
    size INTEGER NOT NULL,
    md5 TEXT NOT NULL,
    uploaded INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS labels(id INTEGER PRIMARY KEY, label TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS styles(
    id INTEGER PRIMARY KEY, name TEXT NOT NULL, fid TEXT NOT NULL, descr TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS music(
    id INTEGER PRIMARY KEY, name TEXT NOT NULL, fid TEXT NOT NULL, grp TEXT NOT NULL,
    version INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS images(
    id INTEGER PRIMARY KEY AUTOINCREMENT, type INTEGER NOT NULL, fid TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS upgrades(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    version TEXT NOT NULL, fid TEXT NOT NULL, force INTEGER NOT NULL,
    fromver TEXT NOT NULL, tover TEXT NOT NULL, md5 TEXT NOT NULL, size INTEGER NOT NULL,
    changelog TEXT NOT NULL, created INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS announcements(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    url TEXT NOT NULL, title TEXT NOT NULL, body TEXT NOT NULL,
    active INTEGER NOT NULL, created INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS analytics(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    type TEXT NOT NULL, data TEXT NOT NULL, received INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS client_logs(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    system TEXT NOT NULL, phonecode TEXT NOT NULL, appversion TEXT NOT NULL,
    stored_name TEXT NOT NULL, size INTEGER NOT NULL, received INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS weixin_users(
    openid TEXT PRIMARY KEY, unionid TEXT NOT NULL UNIQUE, nickname TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS weixin_codes(
    code TEXT PRIMARY KEY, openid TEXT NOT NULL, issued INTEGER NOT NULL,
    used INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS weixin_pages(
    cookie TEXT PRIMARY KEY, openid TEXT NOT NULL, page_value TEXT NOT NULL,
    page_issued INTEGER NOT NULL, created INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS weixin_tokens(
    access_token TEXT PRIMARY KEY, openid TEXT NOT NULL, issued INTEGER NOT NULL);
)SQL";

} // namespace

std::int64_t NowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool PlatformStorage::Open(const std::filesystem::path& dataDir, std::string& error) {
    std::error_code ec;
    m_dataDir = std::filesystem::absolute(dataDir, ec);
    if (ec) {
        error = "cannot resolve the data folder: " + ec.message();
        return false;
    }
    for (const auto& folder : {m_dataDir, FilesDir(), ClientLogsDir()}) {
        std::filesystem::create_directories(folder, ec);
        if (ec || !std::filesystem::is_directory(folder)) {
            error = "cannot create " + folder.string() + ": " + ec.message();
            return false;
        }
        // Secrets, accounts and books: no other local user may look inside,
        // also in a folder an earlier version made 0755.
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace, ec);
        if (ec) {
            error = "cannot make " + folder.string() + " private: " + ec.message();
            return false;
        }
    }
    if (!m_db.Open(m_dataDir / "yarnly.db", error)) {
        return false;
    }
    return CreateSchema(error) && m_contentDb.Open(m_dataDir / "yarnly.db", error);
}

bool PlatformStorage::CreateSchema(std::string& error) {
    auto lock = m_db.Lock();
    SqliteTransaction transaction(m_db);
    if (!transaction.Begun() || !m_db.Exec(kSchema) || !Upgrade() ||
        !m_db.Exec("PRAGMA user_version=3") || !transaction.Commit()) {
        error = "cannot create the database schema: " + m_db.LastError();
        return false;
    }
    return true;
}

bool PlatformStorage::Upgrade() {
    auto version = m_db.Prepare("PRAGMA user_version");
    if (version.Next() != SqliteStatement::Step::Row) {
        return false;
    }
    const std::int64_t from = version.Int(0);
    version = SqliteStatement();
    if (from < 2 && !UpgradeToVersion2()) {
        return false;
    }
    // Version 3: a file id remembers the address it was assigned to, and a
    // session without a device (WeChat) the signature of its first use.
    const struct {
        const char* table;
        const char* column;
    } added[] = {{"file_assignments", "peer"}, {"sessions", "signature"}};
    for (const auto& [table, column] : added) {
        auto present = m_db.Prepare(std::string("SELECT 1 FROM pragma_table_info('") + table +
                                    "') WHERE name = '" + column + "'");
        const bool has = present.Next() == SqliteStatement::Step::Row;
        present = SqliteStatement();
        if (!has && !m_db.Exec(std::string("ALTER TABLE ") + table + " ADD COLUMN " + column +
                               " TEXT NOT NULL DEFAULT ''")) {
            return false;
        }
    }
    return m_db.Exec("CREATE INDEX IF NOT EXISTS file_assignments_peer "
                     "ON file_assignments(peer, assigned)") &&
           m_db.Exec("CREATE INDEX IF NOT EXISTS file_assignments_assigned "
                     "ON file_assignments(assigned)");
}

bool PlatformStorage::UpgradeToVersion2() {
    // Version 2: sessions keep the hash of their token, never the token, and
    // an account records whether it has a password its owner knows.
    auto columns = m_db.Prepare("SELECT 1 FROM pragma_table_info('accounts') "
                                "WHERE name = 'has_password'");
    if (columns.Next() != SqliteStatement::Step::Row &&
        !m_db.Exec("ALTER TABLE accounts ADD COLUMN has_password INTEGER NOT NULL DEFAULT 1")) {
        return false;
    }
    columns = SqliteStatement();
    // WeChat accounts of version 1 got a random password nobody was told.
    if (!m_db.Exec("UPDATE accounts SET has_password = 0 WHERE substr(account, 1, 3) = 'wx_'")) {
        return false;
    }
    std::vector<std::string> tokens;
    auto select = m_db.Prepare("SELECT token FROM sessions");
    while (select.Next() == SqliteStatement::Step::Row) {
        tokens.push_back(select.Text(0));
    }
    select = SqliteStatement();
    auto update = m_db.Prepare("UPDATE sessions SET token = ?1 WHERE token = ?2");
    auto saver = m_db.Prepare("UPDATE books SET last_saver = ?1 WHERE last_saver = ?2");
    for (const std::string& token : tokens) {
        const std::string hash = TokenHash(token);
        if (!update.Bind(1, hash).Bind(2, token).Run() ||
            !saver.Bind(1, hash).Bind(2, token).Run()) {
            return false;
        }
        update.Reset();
        saver.Reset();
    }
    // Savers of sessions already gone are forgotten: nobody can repeat them.
    return m_db.Exec("UPDATE books SET last_saver = '' WHERE length(last_saver) <> 64");
}

std::string TokenHash(const std::string& token) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(token.data()), token.size(), digest);
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * sizeof(digest));
    for (const unsigned char byte : digest) {
        text.push_back(kHex[byte >> 4]);
        text.push_back(kHex[byte & 0x0f]);
    }
    return text;
}

std::string PlatformStorage::GetMeta(const std::string& key) {
    auto lock = m_db.Lock();
    auto statement = m_db.Prepare("SELECT value FROM meta WHERE key = ?1");
    statement.Bind(1, key);
    return statement.Next() == SqliteStatement::Step::Row ? statement.Text(0) : std::string();
}

bool PlatformStorage::SetMeta(const std::string& key, const std::string& value) {
    auto lock = m_db.Lock();
    auto statement = m_db.Prepare("INSERT INTO meta(key, value) VALUES(?1, ?2) "
                                  "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    return statement.Bind(1, key).Bind(2, value).Run();
}

} // namespace platform
