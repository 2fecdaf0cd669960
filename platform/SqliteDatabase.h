#pragma once

#include "platform/FairMutex.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>

struct sqlite3;
struct sqlite3_stmt;

namespace platform {

class SqliteStatement;

// One SQLite connection. Every statement runs with bound parameters only; the
// class offers no way to splice values into SQL text. All access goes through
// the connection's lock: callers take `Lock()` for a unit of work (one or more
// statements, usually inside a transaction) so that concurrent requests never
// interleave inside one.
class SqliteDatabase {
public:
    SqliteDatabase() = default;
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    // Opens or creates the database file (write-ahead log, foreign keys on).
    // False with `error` set when it cannot be opened.
    bool Open(const std::filesystem::path& path, std::string& error);
    bool IsOpen() const { return m_db != nullptr; }

    // Runs SQL text that takes no parameters (schema, pragmas, transactions).
    // A failure is kept for LastError().
    bool Exec(std::string_view sql);
    // The same, keeping no failure (a rollback after one must not hide it).
    bool ExecQuietly(std::string_view sql);
    void ClearFailure() { m_failure.clear(); }

    // Compiles one statement. A statement that does not compile is a fault of
    // this program, not of its input; the returned statement then fails every
    // step.
    SqliteStatement Prepare(std::string_view sql);

    std::int64_t LastInsertId() const;
    int Changes() const;
    // The failure of the last Exec that failed since ClearFailure(), else
    // SQLite's last message; "disk full: cannot write FILE ..." when the
    // disk or a file size limit is full.
    std::string LastError() const;

    std::unique_lock<FairMutex> Lock() { return std::unique_lock(m_mutex); }

private:
    std::string Describe(int code, const char* message) const;

    sqlite3* m_db = nullptr;
    std::filesystem::path m_path;
    std::string m_failure;
    int m_lastErrno = 0; // errno after the last Exec that failed
    FairMutex m_mutex;   // waiters served in arrival order, recursive
};

// A prepared statement. Parameters are numbered from 1 as in SQLite.
class SqliteStatement {
public:
    enum class Step { Row, Done, Error };

    SqliteStatement() = default;
    explicit SqliteStatement(sqlite3_stmt* statement) : m_statement(statement) {}
    ~SqliteStatement();
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    bool Valid() const { return m_statement != nullptr; }

    template <typename T>
    requires std::is_integral_v<T> SqliteStatement& Bind(int index, T value) {
        return BindInt64(index, static_cast<std::int64_t>(value));
    }
    SqliteStatement& BindInt64(int index, std::int64_t value);
    SqliteStatement& Bind(int index, std::string_view text);
    SqliteStatement& Bind(int index, const char* text) {
        return Bind(index, std::string_view(text));
    }
    SqliteStatement& Bind(int index, const std::string& text) {
        return Bind(index, std::string_view(text));
    }
    SqliteStatement& BindBlob(int index, const void* bytes, std::size_t length);
    SqliteStatement& BindNull(int index);

    Step Next();
    // Runs a statement that returns no rows; true when it completed.
    bool Run();
    void Reset();

    std::int64_t Int(int column) const;
    std::string Text(int column) const;
    std::string Blob(int column) const;
    bool IsNull(int column) const;

private:
    sqlite3_stmt* m_statement = nullptr;
    bool m_bindFailed = false;
};

// Begins a transaction on construction and rolls it back on destruction
// unless `Commit()` succeeded. The caller holds the database lock.
class SqliteTransaction {
public:
    explicit SqliteTransaction(SqliteDatabase& db);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;

    bool Begun() const { return m_begun; }
    bool Commit();

private:
    SqliteDatabase& m_db;
    bool m_begun = false;
    bool m_done = false;
};

} // namespace platform
