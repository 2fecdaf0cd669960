#pragma once

#include <string>

namespace platform {

// One service's listener, HTTP or binary. Faults of the editors' side stop and
// restart it; a restart listens on the port it had.
class ServiceHost {
public:
    virtual ~ServiceHost() = default;

    // Listens on host:port (0 picks a free port) and serves on threads of
    // its own. False with `error` set when the address cannot be bound.
    virtual bool Start(const std::string& host, int port, std::string& error) = 0;
    // Stops serving and joins every thread; the port is kept for a restart.
    virtual void Stop() = 0;
    virtual bool Restart(std::string& error) = 0;
    virtual int Port() const = 0;
    virtual bool Running() const = 0;
};

} // namespace platform
