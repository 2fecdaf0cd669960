/*
 * Creates and looks up per-account content keys in the crypto_keys table, holding the database
 * lock for each statement. NewKey stores a fresh random hex key and returns its row id as the
 * crypto id. GetKey returns a key only when both the id and the account match.
 */
#include "platform/KeyService.h"

#include "platform/ResultCodes.h"
#include "platform/SecureRandom.h"

#include <algorithm>
#include <chrono>

namespace platform {

namespace {
using Step = SqliteStatement::Step;
}

KeyService::KeyReply KeyService::NewKey(const std::string& account) {
    KeyReply reply;
    // The reply starts as the failure reply with crypto id -1, so the early return needs no
    // further setup.
    reply.code = code::kNewKeyFailed;
    reply.cryptoId = -1;
    const std::string key = SecureRandom::Hex(16);
    auto& db = m_storage.Db();
    auto lock = db.Lock();
    auto insert =
        db.Prepare("INSERT INTO crypto_keys(account, key_text, created) VALUES(?1, ?2, ?3)");
    if (!insert.Bind(1, account).Bind(2, key).Bind(3, NowSeconds()).Run()) {
        return reply;
    }
    reply.cryptoId = db.LastInsertId();
    reply.key = key;
    reply.code = code::kNewKeyOk;
    return reply;
}

KeyService::KeyReply KeyService::GetKey(const std::string& account, std::int64_t cryptoId) {
    KeyReply reply;
    reply.code = code::kGetKeyFailed;
    reply.cryptoId = -1;
    auto& db = m_storage.Db();
    auto lock = db.Lock();
    auto select = db.Prepare("SELECT key_text FROM crypto_keys WHERE id = ?1 AND account = ?2");
    select.Bind(1, cryptoId).Bind(2, account);
    // A key stored under another account gives no row, and so the same failure as an unknown id.
    if (select.Next() != Step::Row) {
        return reply;
    }
    reply.cryptoId = cryptoId;
    reply.key = select.Text(0);
    reply.code = code::kGetKeyOk;
    return reply;
}

} // namespace platform
