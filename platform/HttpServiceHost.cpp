/*
 * Runs one HTTP service on its own listener thread. Start builds a new GuardedHttpServer, puts the
 * service kind's injected delay, drop and forced-status faults in front of routing, installs the
 * routes, binds, and then starts the thread. Stop takes the server and thread out under the mutex,
 * then stops, joins and shuts the server down outside the lock. Restart binds the host and port
 * that the last Start recorded.
 */
#include "platform/HttpServiceHost.h"

#include "platform/GuardedHttpServer.h"

#include <chrono>
#include <httplib.h>

namespace platform {

HttpServiceHost::HttpServiceHost(std::optional<ServiceKind> kind, FaultInjector& faults,
                                 Installer installer, std::size_t maxBodyBytes)
    : m_kind(kind), m_faults(faults), m_installer(std::move(installer)),
      m_maxBodyBytes(maxBodyBytes) {}

HttpServiceHost::~HttpServiceHost() {
    Stop();
}

bool HttpServiceHost::Running() const {
    std::lock_guard lock(m_mutex);
    return m_server != nullptr;
}

bool HttpServiceHost::Start(const std::string& host, int port, std::string& error) {
    std::lock_guard lock(m_mutex);
    // A second Start while running reports success without rebinding, so a different host or port
    // passed here is ignored.
    if (m_server) {
        return true;
    }
    GuardedHttpServer::Limits limits;
    limits.service = m_kind ? ServiceName(*m_kind) : "editors";
    limits.maxBodyBytes = m_maxBodyBytes;
    auto server = std::make_unique<GuardedHttpServer>(std::move(limits));
    server->set_payload_max_length(m_maxBodyBytes);
    server->set_tcp_nodelay(true);
    if (m_kind) {
        const ServiceKind kind = *m_kind;
        FaultInjector& faults = m_faults;
        server->SetPreRouting([kind, &faults](const httplib::Request&, httplib::Response& res) {
            const int delay = faults.DelayMs(kind);
            if (delay > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            }
            if (faults.TakeDrop(kind)) {
                // Promise a body and send none: the connection ends mid-reply.
                res.set_content_provider(
                    1024, "application/octet-stream",
                    [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
                return httplib::Server::HandlerResponse::Handled;
            }
            // Any value outside 100 to 599 means no forced status, and the request goes on to the
            // normal routes.
            const int status = faults.ResultCodeFor(kind, 0);
            if (status >= 100 && status <= 599) {
                res.status = status;
                return httplib::Server::HandlerResponse::Handled;
            }
            return httplib::Server::HandlerResponse::Unhandled;
        });
    }
    m_installer(*server);
    int bound = port;
    // With port 0 the port actually bound is stored, so a later Restart binds that same number
    // rather than another free port.
    if (port == 0) {
        bound = server->bind_to_any_port(host);
        if (bound <= 0) {
            error = "cannot listen on " + host;
            return false;
        }
    } else if (!server->bind_to_port(host, port)) {
        error = "cannot listen on " + host + ":" + std::to_string(port);
        return false;
    }
    server->DeepenListenQueue();
    m_host = host;
    m_port = bound;
    GuardedHttpServer* raw = server.get();
    m_thread = std::thread([raw] { raw->listen_after_bind(); });
    // stop() only works once the server runs; wait for that before
    // anyone may call it.
    for (int i = 0; i < 5000 && !raw->is_running(); ++i) {
        // The wait is bounded at roughly 5000 × 1 ms = 5 s; Start returns true even if the server
        // is still not running by then.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    m_server = std::move(server);
    return true;
}

void HttpServiceHost::Stop() {
    std::unique_ptr<GuardedHttpServer> server;
    std::thread thread;
    {
        std::lock_guard lock(m_mutex);
        // Moving both out under the lock means a second Stop finds nothing to do, and the join
        // below does not hold the mutex.
        server = std::move(m_server);
        thread = std::move(m_thread);
    }
    if (server) {
        server->stop();
    }
    if (thread.joinable()) {
        thread.join();
    }
    // Shutdown comes after the join, once the listener thread no longer uses the server.
    if (server) {
        server->Shutdown();
    }
}

bool HttpServiceHost::Restart(std::string& error) {
    std::string host;
    int port = 0;
    {
        std::lock_guard lock(m_mutex);
        // The values are copied and the lock is released before calling Start, which locks the
        // same non-recursive mutex.
        host = m_host;
        port = m_port;
    }
    return Start(host, port, error);
}

} // namespace platform
