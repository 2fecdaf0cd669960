/*
 * Stores and reads messages from editors to authors in the shared platform database, and every
 * query is limited to the caller's account. Each method takes the database lock, prepares one
 * statement, binds and runs it, and turns the outcome into an id, a result code or a list. Send
 * packs title and content into a JSON object before inserting it. GetSince and GetAll both decode
 * rows with ReadMessage, so its column order must match their SELECT lists. Delete only sets a
 * flag, so deleted messages still come back in both lists with that flag set.
 */
#include "platform/MessageService.h"

#include "platform/ResultCodes.h"

#include <algorithm>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace platform {

namespace {

using Step = SqliteStatement::Step;

// Column indexes follow the SELECT lists in GetSince and GetAll (id, content, read, kind,
// send_time, deleted); reordering either query means reordering these reads.
MessageRecord ReadMessage(const SqliteStatement& row) {
    MessageRecord m;
    m.id = row.Int(0);
    m.content = row.Text(1);
    m.read = static_cast<std::uint32_t>(row.Int(2));
    m.kind = static_cast<std::uint32_t>(row.Int(3));
    m.sendTime = row.Int(4);
    m.deleted = static_cast<std::uint32_t>(row.Int(5));
    return m;
}

// Ids arrive unsigned but are bound as signed 64-bit values, so anything above INT64_MAX is pinned
// there instead of turning negative. For example, a sinceId of 2^64-1 becomes INT64_MAX, so "id >
// ?2" matches nothing instead of every row.
std::int64_t ClampId(std::uint64_t id) {
    return id > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(id);
}

} // namespace

std::int64_t MessageService::Send(const std::string& account, const std::string& title,
                                  const std::string& content, std::uint32_t kind,
                                  std::int64_t sendTime) {
    // The writer escapes title and content, so the stored text is always one JSON object, and the
    // size check below measures this escaped form. For example, a 40000-character title made of
    // quote characters escapes to over 80000 bytes and is refused.
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("title");
    writer.String(title.data(), static_cast<rapidjson::SizeType>(title.size()));
    writer.Key("content");
    writer.String(content.data(), static_cast<rapidjson::SizeType>(content.size()));
    writer.EndObject();
    if (buffer.GetSize() > kMaxContentBytes) {
        return 0;
    }
    auto& db = m_storage.Db();
    auto lock = db.Lock();
    // An unknown account is refused here, so no message row is ever stored for an account that
    // does not exist.
    auto exists = db.Prepare("SELECT 1 FROM accounts WHERE account = ?1");
    exists.Bind(1, account);
    if (exists.Next() != Step::Row) {
        return 0;
    }
    auto insert = db.Prepare(
        "INSERT INTO messages(account, content, kind, send_time) VALUES(?1, ?2, ?3, ?4)");
    // Any bind or run failure yields 0, the same value as a refused message; a sendTime of zero or
    // below is replaced by the current time.
    if (!insert.Bind(1, account)
             .Bind(2, std::string_view(buffer.GetString(), buffer.GetSize()))
             .Bind(3, static_cast<std::int64_t>(kind))
             .Bind(4, sendTime > 0 ? sendTime : NowSeconds())
             .Run()) {
        return 0;
    }
    // This is read while the insert's lock is still held, so it is the id of the row just
    // inserted.
    return db.LastInsertId();
}

MessageService::ListReply MessageService::GetSince(const std::string& account,
                                                   std::uint64_t sinceId, std::uint64_t count) {
    ListReply reply;
    reply.code = code::kGetMessagesOk;
    // count is capped at kMaxBatch before the signed cast, so the cast cannot overflow; a count of
    // 0 gives LIMIT 0 and an empty list with the ok code.
    const auto limit = static_cast<std::int64_t>(std::min(count, kMaxBatch));
    auto& db = m_storage.Db();
    auto lock = db.Lock();
    auto select = db.Prepare("SELECT id, content, read, kind, send_time, deleted FROM messages "
                             "WHERE account = ?1 AND id > ?2 ORDER BY id LIMIT ?3");
    select.Bind(1, account).Bind(2, ClampId(sinceId)).Bind(3, limit);
    Step step;
    while ((step = select.Next()) == Step::Row) {
        reply.messages.push_back(ReadMessage(select));
    }
    // A step error ends the loop like the end of the rows would, so any rows already read are
    // dropped and the caller never gets a partial list with an ok code.
    if (step == Step::Error) {
        reply.code = code::kGetMessagesFailed;
        reply.messages.clear();
    }
    return reply;
}

MessageService::ListReply MessageService::GetAll(const std::string& account) {
    ListReply reply;
    reply.code = code::kAuthorMessagesOk;
    auto& db = m_storage.Db();
    auto lock = db.Lock();
    // The inner query takes the kMaxBatch rows with the highest ids, and the outer one reorders
    // them ascending. With 600 messages, the 500 newest come back oldest first.
    auto select = db.Prepare(
        "SELECT * FROM (SELECT id, content, read, kind, send_time, deleted FROM messages "
        "WHERE account = ?1 ORDER BY id DESC LIMIT ?2) ORDER BY id");
    select.Bind(1, account).Bind(2, static_cast<std::int64_t>(kMaxBatch));
    Step step;
    while ((step = select.Next()) == Step::Row) {
        reply.messages.push_back(ReadMessage(select));
    }
    if (step == Step::Error) {
        reply.code = code::kAuthorMessagesFailed;
        reply.messages.clear();
    }
    return reply;
}

std::uint16_t MessageService::Delete(const std::string& account, std::uint64_t messageId) {
    auto& db = m_storage.Db();
    auto lock = db.Lock();
    // Deleting what is already gone (or never was the author's) leaves the
    // author's list as asked: it succeeds and changes nothing. Only a storage
    // failure fails.
    auto update = db.Prepare("UPDATE messages SET deleted = 1 WHERE id = ?1 AND account = ?2");
    // The WHERE clause includes the account, so another author's message id updates zero rows and
    // still reports success.
    if (!update.Bind(1, ClampId(messageId)).Bind(2, account).Run()) {
        return code::kDeleteMessageFailed;
    }
    return code::kDeleteMessageOk;
}

std::uint16_t MessageService::MarkRead(const std::string& account, std::uint64_t firstId,
                                       std::uint64_t lastId) {
    // A reversed range such as 9..3 is treated as 3..9.
    if (firstId > lastId) {
        std::swap(firstId, lastId);
    }
    auto& db = m_storage.Db();
    auto lock = db.Lock();
    // BETWEEN is inclusive at both ends, and both bounds are clamped like every other id.
    auto update =
        db.Prepare("UPDATE messages SET read = 1 WHERE account = ?1 AND id BETWEEN ?2 AND ?3");
    // The same for marking read: a range without unread messages of the
    // author's is already as asked.
    if (!update.Bind(1, account).Bind(2, ClampId(firstId)).Bind(3, ClampId(lastId)).Run()) {
        return code::kReadMessageFailed;
    }
    return code::kReadMessageOk;
}

std::uint16_t MessageService::UnreadCount(const std::string& account) {
    auto& db = m_storage.Db();
    auto lock = db.Lock();
    auto select =
        db.Prepare("SELECT COUNT(*) FROM messages WHERE account = ?1 AND read = 0 AND deleted = 0");
    select.Bind(1, account);
    // A failed count reports 0 unread, the same as having none.
    if (select.Next() != Step::Row) {
        return 0;
    }
    // Counts above 65535 are reported as 65535.
    return static_cast<std::uint16_t>(std::min<std::int64_t>(select.Int(0), UINT16_MAX));
}

} // namespace platform
