#include "platform/SqliteDatabase.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

SqliteDatabase::~SqliteDatabase() {
    if (m_db != nullptr) {
        sqlite3_close_v2(m_db);
    }
}

bool SqliteDatabase::Open(const std::filesystem::path& path, std::string& error) {
    if (m_db != nullptr) {
        error = "database already open";
        return false;
    }
    // The database holds password hashes, session hashes and every book:
    // it and its journals are the owner's alone. SQLite gives the -wal and
    // -shm files the mode of the database file.
    {
        // Creating the file here first gives it mode 0600 from birth. O_NOFOLLOW refuses a symlink
        // in place of the database.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            error = "cannot open " + path.string() + ": " + std::strerror(errno);
            return false;
        }
        // The create mode applies only to a new file, so an existing one is set to 0600
        // explicitly.
        const bool tightened = ::fchmod(fd, 0600) == 0;
        ::close(fd);
        if (!tightened) {
            error = "cannot make " + path.string() + " private: " + std::strerror(errno);
            return false;
        }
        for (const char* suffix : {"-wal", "-shm"}) {
            const std::string journal = path.string() + suffix;
            // ENOENT is ignored: journals that do not exist yet take the database's mode when
            // SQLite makes them.
            if (::chmod(journal.c_str(), 0600) != 0 && errno != ENOENT) {
                error = "cannot make " + journal + " private: " + std::strerror(errno);
                return false;
            }
        }
    }
    // Set before opening, so Describe can name the file in a disk-full message.
    m_path = path;
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE |
                                       SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_NOFOLLOW,
                                   nullptr);
    if (rc != SQLITE_OK) {
        // sqlite3_open_v2 may hand back a handle even on failure. That handle carries the message
        // and must still be closed.
        error = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        return false;
    }
    m_db = db;
    // Waits up to 5000 ms for another connection's lock before a statement reports busy.
    sqlite3_busy_timeout(m_db, 5000);
    // Large book contents are stored as blobs; allow them well above the
    // largest frame the main server accepts.
    sqlite3_limit(m_db, SQLITE_LIMIT_LENGTH, 256 * 1024 * 1024);
    // synchronous=FULL: an acknowledged save survives a power cut, not only a
    // killed process. The journal limit truncates the WAL back after a
    // checkpoint (large saves would otherwise leave it at its peak size), and
    // secure_delete overwrites what removals free.
    if (!Exec("PRAGMA journal_mode=WAL") || !Exec("PRAGMA synchronous=FULL") ||
        !Exec("PRAGMA journal_size_limit=67108864") || !Exec("PRAGMA secure_delete=ON") ||
        !Exec("PRAGMA foreign_keys=ON")) {
        error = LastError();
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        return false;
    }
    return true;
}

bool SqliteDatabase::Exec(std::string_view sql) {
    if (m_db == nullptr) {
        return false;
    }
    const std::string text(sql);
    // errno is cleared, so the value kept below comes from this statement only.
    errno = 0;
    if (sqlite3_exec(m_db, text.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK) {
        return true;
    }
    m_lastErrno = errno;
    // Kept now: a rollback that follows would replace SQLite's own message.
    m_failure = Describe(sqlite3_extended_errcode(m_db), sqlite3_errmsg(m_db));
    return false;
}

// Used for rollbacks: it records no error, so the failure that led to the rollback stays in
// LastError.
bool SqliteDatabase::ExecQuietly(std::string_view sql) {
    if (m_db == nullptr) {
        return false;
    }
    const std::string text(sql);
    return sqlite3_exec(m_db, text.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::string SqliteDatabase::Describe(int code, const char* message) const {
    // A write that hits the end of the disk, a quota or a file size limit
    // may come back as an I/O error; the system's error tells which.
    const int system = m_db != nullptr ? sqlite3_system_errno(m_db) : 0;
    const auto full = [](int e) { return e == ENOSPC || e == EFBIG || e == EDQUOT; };
    // code & 0xff takes the primary code from an extended one, e.g. SQLITE_IOERR_WRITE (778)
    // becomes SQLITE_IOERR (10). That counts as disk full only when the system error is ENOSPC,
    // EFBIG or EDQUOT.
    if ((code & 0xff) == SQLITE_FULL ||
        ((code & 0xff) == SQLITE_IOERR && (full(system) || full(m_lastErrno)))) {
        return "disk full: cannot write " + m_path.string() + " or its journal";
    }
    return message != nullptr ? message : "database error";
}

SqliteStatement SqliteDatabase::Prepare(std::string_view sql) {
    // The length goes to SQLite as an int, hence the INT_MAX limit. A failed prepare returns an
    // empty statement whose Next reports Error.
    if (m_db == nullptr || sql.size() > INT_MAX) {
        return SqliteStatement();
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.data(), static_cast<int>(sql.size()), &statement, nullptr) !=
        SQLITE_OK) {
        sqlite3_finalize(statement);
        return SqliteStatement();
    }
    return SqliteStatement(statement);
}

std::int64_t SqliteDatabase::LastInsertId() const {
    // This and Changes return 0 while no database is open.
    return m_db != nullptr ? sqlite3_last_insert_rowid(m_db) : 0;
}

int SqliteDatabase::Changes() const {
    return m_db != nullptr ? sqlite3_changes(m_db) : 0;
}

std::string SqliteDatabase::LastError() const {
    if (m_db == nullptr) {
        return "database not open";
    }
    // A failure recorded by Exec wins over SQLite's current message.
    if (!m_failure.empty()) {
        return m_failure;
    }
    return Describe(sqlite3_extended_errcode(m_db), sqlite3_errmsg(m_db));
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(m_statement);
}

// The source is left without a statement, so its destructor finalizes nothing.
SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : m_statement(std::exchange(other.m_statement, nullptr)),
      m_bindFailed(std::exchange(other.m_bindFailed, false)) {}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
    if (this != &other) {
        // The statement held so far is finalized before the other one is taken over.
        sqlite3_finalize(m_statement);
        m_statement = std::exchange(other.m_statement, nullptr);
        m_bindFailed = std::exchange(other.m_bindFailed, false);
    }
    return *this;
}

SqliteStatement& SqliteStatement::BindInt64(int index, std::int64_t value) {
    // A failed bind is remembered, not reported. Callers chain binds and see the failure when Next
    // returns Error.
    if (m_statement == nullptr || sqlite3_bind_int64(m_statement, index, value) != SQLITE_OK) {
        m_bindFailed = true;
    }
    return *this;
}

SqliteStatement& SqliteStatement::Bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the string_view may end before the statement
    // runs.
    if (m_statement == nullptr || sqlite3_bind_text64(m_statement, index, text.data(), text.size(),
                                                      SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK) {
        m_bindFailed = true;
    }
    return *this;
}

SqliteStatement& SqliteStatement::BindBlob(int index, const void* bytes, std::size_t length) {
    static const unsigned char kEmpty = 0;
    if (m_statement == nullptr ||
        sqlite3_bind_blob64(m_statement, index, length == 0 ? &kEmpty : bytes, length,
                            SQLITE_TRANSIENT) != SQLITE_OK) {
        m_bindFailed = true;
    }
    return *this;
}

SqliteStatement& SqliteStatement::BindNull(int index) {
    if (m_statement == nullptr || sqlite3_bind_null(m_statement, index) != SQLITE_OK) {
        m_bindFailed = true;
    }
    return *this;
}

SqliteStatement::Step SqliteStatement::Next() {
    if (m_statement == nullptr || m_bindFailed) {
        return Step::Error;
    }
    switch (sqlite3_step(m_statement)) {
    case SQLITE_ROW:
        return Step::Row;
    case SQLITE_DONE:
        return Step::Done;
    default:
        return Step::Error;
    }
}

bool SqliteStatement::Run() {
    // Only Done counts: a statement that yields a row is not a successful Run.
    return Next() == Step::Done;
}

void SqliteStatement::Reset() {
    if (m_statement != nullptr) {
        // Clears the bindings and the bind failure too, so the statement can be bound afresh and
        // reused.
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
    }
    m_bindFailed = false;
}

std::int64_t SqliteStatement::Int(int column) const {
    return sqlite3_column_int64(m_statement, column);
}

std::string SqliteStatement::Text(int column) const {
    // The text is fetched before its byte count, as SQLite advises for a correct length. NULL
    // gives an empty string.
    const auto* text = sqlite3_column_text(m_statement, column);
    const int length = sqlite3_column_bytes(m_statement, column);
    return text != nullptr ? std::string(reinterpret_cast<const char*>(text), length)
                           : std::string();
}

std::string SqliteStatement::Blob(int column) const {
    const void* bytes = sqlite3_column_blob(m_statement, column);
    const int length = sqlite3_column_bytes(m_statement, column);
    return bytes != nullptr ? std::string(static_cast<const char*>(bytes), length) : std::string();
}

bool SqliteStatement::IsNull(int column) const {
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

SqliteTransaction::SqliteTransaction(SqliteDatabase& db) : m_db(db) {
    // Clearing first makes LastError report this transaction's error. BEGIN IMMEDIATE takes the
    // write lock now, so a conflict shows here rather than at a later write. If it fails, Commit
    // returns false.
    m_db.ClearFailure();
    m_begun = m_db.Exec("BEGIN IMMEDIATE");
}

SqliteTransaction::~SqliteTransaction() {
    // A transaction that never began, or that already ended, is left alone.
    if (m_begun && !m_done) {
        m_db.ExecQuietly("ROLLBACK");
    }
}

bool SqliteTransaction::Commit() {
    if (!m_begun || m_done) {
        return false;
    }
    m_done = m_db.Exec("COMMIT");
    if (!m_done) {
        // A failed COMMIT is rolled back quietly to keep COMMIT's message. m_done then stops the
        // destructor from rolling back a second time.
        m_db.ExecQuietly("ROLLBACK");
        m_done = true;
        return false;
    }
    return true;
}

} // namespace platform
