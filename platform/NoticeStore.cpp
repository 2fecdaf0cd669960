/*
 * Persists what the platform announces to editors and what editors send back, each kind in its own
 * table of the shared database: upgrade packages, announcements, analytics events and client log
 * entries. Every method holds the database lock for its whole body, and every insert stamps the
 * row with NowSeconds. "Latest" and "current" mean the highest id, so the most recently inserted
 * row wins regardless of its version text. PublishAnnouncement deactivates all older announcements
 * before inserting the new active one, inside one transaction.
 */
#include "platform/NoticeStore.h"

namespace platform {

namespace {
using Step = SqliteStatement::Step;
}

// Old rows are never replaced; LatestUpgrade simply reads the newest one. Any failed bind or run
// returns false.
bool NoticeStore::PublishUpgrade(const Upgrade& u) {
    auto& db = m_storage.Db();
    auto lock = db.Lock();
    auto insert = db.Prepare(
        "INSERT INTO upgrades(version, fid, force, fromver, tover, md5, size, changelog, created) "
        "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    return insert.Bind(1, u.version)
        .Bind(2, u.fid)
        .Bind(3, u.force)
        .Bind(4, u.fromVersion)
        .Bind(5, u.toVersion)
        .Bind(6, u.md5)
        .Bind(7, u.size)
        .Bind(8, u.changelog)
        .Bind(9, NowSeconds())
        .Run();
}

// Ordering is by id, not by version, so an older version published after a newer one becomes the
// latest.
std::optional<NoticeStore::Upgrade> NoticeStore::LatestUpgrade() {
    auto& db = m_storage.Db();
    auto lock = db.Lock();
    auto select = db.Prepare("SELECT version, fid, force, fromver, tover, md5, size, changelog "
                             "FROM upgrades ORDER BY id DESC LIMIT 1");
    if (select.Next() != Step::Row) {
        return std::nullopt;
    }
    Upgrade u;
    u.version = select.Text(0);
    u.fid = select.Text(1);
    u.force = static_cast<int>(select.Int(2));
    u.fromVersion = select.Text(3);
    u.toVersion = select.Text(4);
    u.md5 = select.Text(5);
    u.size = select.Int(6);
    u.changelog = select.Text(7);
    return u;
}

// Deactivating the others and inserting the new row share one transaction, and each early return
// skips Commit.
std::int64_t NoticeStore::PublishAnnouncement(const Announcement& a) {
    auto& db = m_storage.Db();
    auto lock = db.Lock();
    SqliteTransaction transaction(db);
    auto clear = db.Prepare("UPDATE announcements SET active = 0");
    auto insert = db.Prepare("INSERT INTO announcements(url, title, body, active, created) "
                             "VALUES(?1, ?2, ?3, 1, ?4)");
    if (!clear.Run() ||
        !insert.Bind(1, a.url).Bind(2, a.title).Bind(3, a.body).Bind(4, NowSeconds()).Run()) {
        return 0;
    }
    // The id is taken before Commit while the lock is still held; a failed commit turns it into 0.
    const std::int64_t id = db.LastInsertId();
    return transaction.Commit() ? id : 0;
}

// After this call, CurrentAnnouncement returns empty until something is published again; older
// rows stay in the table and can still be read by id.
bool NoticeStore::ClearAnnouncement() {
    auto& db = m_storage.Db();
    auto lock = db.Lock();
    auto clear = db.Prepare("UPDATE announcements SET active = 0");
    return clear.Run();
}

// Only the id of the newest active row is read here; its fields come from GetAnnouncement, which
// returns empty if the row cannot be read.
std::optional<NoticeStore::Announcement> NoticeStore::CurrentAnnouncement() {
    auto& db = m_storage.Db();
    auto lock = db.Lock();
    auto select = db.Prepare("SELECT id FROM announcements WHERE active = 1 "
                             "ORDER BY id DESC LIMIT 1");
    if (select.Next() != Step::Row) {
        return std::nullopt;
    }
    return GetAnnouncement(select.Int(0));
}

std::optional<NoticeStore::Announcement> NoticeStore::GetAnnouncement(std::int64_t id) {
    auto& db = m_storage.Db();
    auto lock = db.Lock();
    auto select = db.Prepare("SELECT id, url, title, body FROM announcements WHERE id = ?1");
    select.Bind(1, id);
    if (select.Next() != Step::Row) {
        return std::nullopt;
    }
    return Announcement{select.Int(0), select.Text(1), select.Text(2), select.Text(3)};
}

bool NoticeStore::AddEvent(const std::string& type, const std::string& data) {
    auto& db = m_storage.Db();
    auto lock = db.Lock();
    auto insert = db.Prepare("INSERT INTO analytics(type, data, received) VALUES(?1, ?2, ?3)");
    return insert.Bind(1, type).Bind(2, data).Bind(3, NowSeconds()).Run();
}

// Paging by cursor: pass 0 first, then the last id received. A step error ends the loop like the
// end of the rows, so a failure looks like a shorter page.
std::vector<NoticeStore::AnalyticsEvent> NoticeStore::EventsAfter(std::int64_t id, int limit) {
    std::vector<AnalyticsEvent> out;
    auto& db = m_storage.Db();
    auto lock = db.Lock();
    auto select = db.Prepare("SELECT id, type, data, received FROM analytics WHERE id > ?1 "
                             "ORDER BY id LIMIT ?2");
    select.Bind(1, id).Bind(2, limit);
    while (select.Next() == Step::Row) {
        out.push_back({select.Int(0), select.Text(1), select.Text(2), select.Int(3)});
    }
    return out;
}

// log.id is not written; the database assigns the row id.
bool NoticeStore::AddClientLog(const ClientLog& log) {
    auto& db = m_storage.Db();
    auto lock = db.Lock();
    auto insert = db.Prepare("INSERT INTO client_logs(system, phonecode, appversion, stored_name, "
                             "size, received) VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
    return insert.Bind(1, log.system)
        .Bind(2, log.phonecode)
        .Bind(3, log.appversion)
        .Bind(4, log.storedName)
        .Bind(5, log.size)
        .Bind(6, NowSeconds())
        .Run();
}

// Returns every row at once, with no paging, in insertion order; a step error ends the list early.
std::vector<NoticeStore::ClientLog> NoticeStore::ClientLogs() {
    std::vector<ClientLog> out;
    auto& db = m_storage.Db();
    auto lock = db.Lock();
    auto select = db.Prepare("SELECT id, system, phonecode, appversion, stored_name, size "
                             "FROM client_logs ORDER BY id");
    while (select.Next() == Step::Row) {
        out.push_back({select.Int(0), select.Text(1), select.Text(2), select.Text(3),
                       select.Text(4), select.Int(5)});
    }
    return out;
}

} // namespace platform
