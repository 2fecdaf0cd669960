#pragma once

#include "support/network/Packet.h"

#include <memory>

namespace network {

// The client side: one request, one reply, one connection.
class TCPConn {
public:
    // Sends `packet` to host:port and waits for the reply; makes the reply
    // through the PacketFactory from its id, runs its Unpack and then its
    // Dispatch (with the request's id as the value), all on the calling thread.
    // `timeout` (milliseconds) bounds the whole exchange: connect, send and
    // receive. The connection is closed before Dispatch runs, so a handler may
    // send requests of its own.
    //
    // Returns 0 when Dispatch returned 1, kRejected (-100000) when it returned
    // anything else, kUnreachable (-99998) when no connection could be made,
    // else another code of ErrorCodes.h.
    static int Request(Packet& packet, const char* host, unsigned port, unsigned timeout);

    // The same exchange without Dispatch: on kOk `reply` holds the unpacked
    // reply. For callers and tests that read a reply themselves.
    static int Exchange(Packet& packet, const char* host, unsigned port, unsigned timeout,
                        std::unique_ptr<Packet>& reply);
};

} // namespace network
