/*
 * Keeps the map from reply id to handler behind a shared mutex. Register and Clear take it
 * exclusively, while Has and Dispatch share it.
 */
#include "protocol/ReplyHandlerTable.h"

#include <mutex>

namespace protocol {

ReplyHandlerTable& ReplyHandlerTable::Instance() {
    // A function-local static, built once on the first call even when threads race to it.
    static ReplyHandlerTable table;
    return table;
}

bool ReplyHandlerTable::Register(std::uint16_t id, ReplyHandler handler) {
    if (!handler) {
        return false;
    }
    std::unique_lock lock(m_mutex);
    // emplace leaves an existing handler in place and reports false through second.
    return m_handlers.emplace(id, std::move(handler)).second;
}

bool ReplyHandlerTable::Has(std::uint16_t id) const {
    std::shared_lock lock(m_mutex);
    return m_handlers.count(id) != 0;
}

void ReplyHandlerTable::Clear() {
    std::unique_lock lock(m_mutex);
    m_handlers.clear();
}

int ReplyHandlerTable::Dispatch(network::Packet* reply, int value) const {
    if (reply == nullptr) {
        return kReplyNotAccepted;
    }
    ReplyHandler handler;
    {
        std::shared_lock lock(m_mutex);
        const auto it = m_handlers.find(reply->GetPacketId());
        if (it == m_handlers.end()) {
            return kReplyNotAccepted;
        }
        handler = it->second; // run outside the lock: a handler may send requests
    }
    return handler(*reply, value);
}

} // namespace protocol
