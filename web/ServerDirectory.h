#pragma once

#include "support/core/ServiceResult.h"
#include "support/network/ServerAddress.h"

#include <optional>

namespace web {

// Where the servers that the web pieces talk to are. The services' server
// registry answers; the web pieces only look addresses up.
class ServerDirectory {
public:
    virtual ~ServerDirectory() = default;
    // The address of a server type; not Known() when the gate has not named one.
    virtual network::ServerAddress GetServer(int type) const = 0;
    virtual network::GateAddress AnnouncementAddress() const = 0;

    // The address of `type` for a request the author waits for: when the
    // gate has named none, nothing, with `failure` holding the text shown.
    std::optional<network::ServerAddress> Locate(int type, core::ServiceResult& failure) const {
        network::ServerAddress server = GetServer(type);
        if (!server.Known()) {
            failure = core::ServiceResult::Failure(network::MissingServerText(type));
            return std::nullopt;
        }
        return server;
    }
};

} // namespace web
