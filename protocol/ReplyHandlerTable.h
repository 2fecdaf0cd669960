#pragma once

#include "support/network/Packet.h"

#include <cstdint>
#include <functional>
#include <map>
#include <shared_mutex>

namespace protocol {

// Handler results.
constexpr int kReplyAccepted = 1;
constexpr int kReplyNotAccepted = 4;

// Handles one reply id: takes the reply (of the class registered for that id)
// and the library's value (the id of the request it answers) and returns
// kReplyAccepted or kReplyNotAccepted. The services object the handler stores
// into is bound into the function when it is registered.
using ReplyHandler = std::function<int(network::Packet& reply, int value)>;

// The process-wide table from reply id to handler that every reply's Dispatch
// consults. The services fill it once when they start; afterwards it is only
// read, from whichever threads send requests.
class ReplyHandlerTable {
public:
    static ReplyHandlerTable& Instance();

    // False when the handler is empty or the id already has one.
    bool Register(std::uint16_t id, ReplyHandler handler);
    bool Has(std::uint16_t id) const;
    // Removes every handler (for a services object that goes away, and tests).
    void Clear();
    // Runs the handler of the reply's id. kReplyNotAccepted when the reply is
    // null or its id has no handler.
    int Dispatch(network::Packet* reply, int value) const;

private:
    ReplyHandlerTable() = default;

    mutable std::shared_mutex m_mutex;
    std::map<std::uint16_t, ReplyHandler> m_handlers;
};

} // namespace protocol
