/*
 * Keeps named configuration texts, each with a stamp. Get returns the stored text or a failure
 * code. Set writes the text with a millisecond stamp that is never lower than the previous stamp
 * plus one. Set reads the old stamp and upserts inside one locked transaction.
 */
#include "platform/CloudConfigService.h"

#include "platform/ResultCodes.h"

#include <algorithm>
#include <chrono>

namespace platform {

namespace {
using Step = SqliteStatement::Step;
}

CloudConfigService::ConfigReply CloudConfigService::Get(const std::string& name) {
    ConfigReply reply;
    // The failure code is preset. An unknown name returns it with the name echoed, empty content
    // and stamp 0.
    reply.code = code::kCloudConfigFailed;
    reply.name = name;
    auto& db = m_storage.Db();
    auto lock = db.Lock();
    auto select = db.Prepare("SELECT content, stamp FROM cloud_configs WHERE name = ?1");
    select.Bind(1, name);
    if (select.Next() != Step::Row) {
        return reply;
    }
    reply.content = select.Text(0);
    reply.stamp = select.Int(1);
    reply.code = code::kCloudConfigOk;
    return reply;
}

std::int64_t CloudConfigService::Set(const std::string& name, const std::string& content) {
    // The name must be 1 to 64 bytes long; size() counts bytes, not characters.
    if (name.empty() || name.size() > 64) {
        return -1;
    }
    auto& db = m_storage.Db();
    auto lock = db.Lock();
    SqliteTransaction transaction(db);
    std::int64_t stamp = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
    auto select = db.Prepare("SELECT stamp FROM cloud_configs WHERE name = ?1");
    select.Bind(1, name);
    if (select.Next() == Step::Row) {
        // Example: the stored stamp is 1000 and the clock reads 990 because it moved back, so the
        // stamp becomes 1001. If the clock reads 2000, the stamp is 2000.
        stamp = std::max(stamp, select.Int(0) + 1);
    }
    auto upsert = db.Prepare("INSERT INTO cloud_configs(name, content, stamp) VALUES(?1, ?2, ?3) "
                             "ON CONFLICT(name) DO UPDATE SET content = excluded.content, "
                             "stamp = excluded.stamp");
    // Returns -1 when either the upsert or the commit fails. No stamp is returned unless both
    // succeed.
    if (!upsert.Bind(1, name).Bind(2, content).Bind(3, stamp).Run() || !transaction.Commit()) {
        return -1;
    }
    return stamp;
}

} // namespace platform
