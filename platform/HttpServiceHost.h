#pragma once

#include "platform/FaultInjector.h"
#include "platform/ServiceHost.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace platform {

class GuardedHttpServer;

// One HTTP service on its own port: a cpp-httplib server and the thread that
// runs it. The routes are installed afresh on every start, so a service that
// was stopped (a fault) can be started again on the same port. Faults of the
// service's kind are applied before routing: delay, dropped connections and
// forced HTTP status codes. Connections are guarded (GuardedHttpServer):
// header deadline, per-address cap, bodies refused before they are read.
class HttpServiceHost final : public ServiceHost {
public:
    using Installer = std::function<void(httplib::Server&)>;

    // `kind` is none for the editors' side, which never takes faults.
    HttpServiceHost(std::optional<ServiceKind> kind, FaultInjector& faults, Installer installer,
                    std::size_t maxBodyBytes);
    ~HttpServiceHost() override;
    HttpServiceHost(const HttpServiceHost&) = delete;
    HttpServiceHost& operator=(const HttpServiceHost&) = delete;

    bool Start(const std::string& host, int port, std::string& error) override;
    void Stop() override;
    bool Restart(std::string& error) override;

    int Port() const override { return m_port; }
    bool Running() const override;

private:
    std::optional<ServiceKind> m_kind;
    FaultInjector& m_faults;
    Installer m_installer;
    std::size_t m_maxBodyBytes;
    std::string m_host;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::unique_ptr<GuardedHttpServer> m_server;
    std::thread m_thread;
};

} // namespace platform
