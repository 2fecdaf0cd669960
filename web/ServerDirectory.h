#pragma once

#include "support/network/ServerAddress.h"

namespace web {

// Where the servers that the web pieces talk to are. The services' server
// registry answers; the web pieces only look addresses up.
class ServerDirectory {
public:
    virtual ~ServerDirectory() = default;
    // The address of a server type; not Known() when the gate has not named one.
    virtual network::ServerAddress GetServer(int type) const = 0;
    virtual network::GateAddress AnnouncementAddress() const = 0;
};

} // namespace web
