#pragma once

#include "platform/FaultInjector.h"
#include "platform/ServiceHost.h"
#include "support/network/Packet.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace network {
class TCPServer;
}

namespace platform {

// The login or the main server on its own port: our network library's
// TCPServer, which frames, makes each request through the PacketFactory and
// unpacks it, in front of a handler that answers it. Faults of the service's
// kind are applied before the handler runs: a delay (cut short when the
// service stops), a dropped connection (closed without a reply), or a forced
// result code (the request's own reply carrying only that code).
class BinaryServiceHost final : public ServiceHost {
public:
    // Makes the reply to one request, or null to close the connection without
    // one. Runs on the connection's thread, concurrently with other
    // connections. `peer` is the requesting address.
    using Handler = std::function<std::unique_ptr<network::Packet>(network::Packet& request,
                                                                   const std::string& peer)>;

    BinaryServiceHost(ServiceKind kind, FaultInjector& faults, Handler handler);
    ~BinaryServiceHost() override;
    BinaryServiceHost(const BinaryServiceHost&) = delete;
    BinaryServiceHost& operator=(const BinaryServiceHost&) = delete;

    bool Start(const std::string& host, int port, std::string& error) override;
    void Stop() override;
    bool Restart(std::string& error) override;
    int Port() const override;
    bool Running() const override;

    // Request frames refused (bad length, unknown id, unreadable fields,
    // trailing bytes) and replies that could not go out, since the program
    // started.
    std::uint64_t FrameErrors() const { return m_frameErrors.load(); }

    // The reply that `request` expects, made through the PacketFactory, with
    // `code` and empty fields; null when the request names no reply.
    static std::unique_ptr<network::Packet> CodeOnlyReply(const network::Packet& request,
                                                          std::uint16_t code);

private:
    std::unique_ptr<network::Packet> Serve(network::Packet& request, const std::string& peer);
    // Waits `ms` milliseconds; false when the service stops meanwhile.
    bool Delay(int ms);

    ServiceKind m_kind;
    FaultInjector& m_faults;
    Handler m_handler;

    mutable std::mutex m_mutex; // guards the server, host and port
    std::unique_ptr<network::TCPServer> m_server;
    std::string m_host;
    int m_port = 0;

    std::mutex m_delayMutex;
    std::condition_variable m_delayWake;
    bool m_stopping = false;

    std::atomic<std::uint64_t> m_frameErrors{0};
};

} // namespace platform
