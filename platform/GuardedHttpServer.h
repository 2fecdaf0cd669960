#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <httplib.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {

// cpp-httplib's server with the guards it lacks, so that slow, idle or
// greedy peers cannot lock others out or take memory before a route runs:
//
// - A connection waits for its request header in one epoll loop, holding a
//   descriptor and no worker: the whole header must arrive within a short
//   deadline (and fit a size limit), however slowly its bytes trickle in.
//   Only a complete header takes a worker.
// - At most so many connections per peer address and in all; more are
//   closed at once and logged.
// - A chunked body is refused (411) and a declared length above the limit
//   (413) before any of the body is read; the connection is then closed.
//   A body must arrive at a minimum rate after a grace period, and the
//   declared bodies being received share one budget.
//
// The library still parses requests and runs the routes: this class takes
// over its per-connection loop (process_and_close_socket) and hands it a
// stream of its own.
class GuardedHttpServer final : public httplib::Server {
public:
    struct Limits {
        std::string service; // for the refusal log
        std::size_t maxBodyBytes = 1024 * 1024;
        std::size_t maxHeaderBytes = 16 * 1024;
        int perAddress = 16;
        int maxConnections = 1024;
        int workers = 32;
        std::chrono::milliseconds headerTimeout{5000};
        std::chrono::milliseconds keepAlive{5000};
        std::chrono::milliseconds bodyGrace{5000};
        std::size_t bodyBytesPerSecond = 32 * 1024;
        std::chrono::milliseconds writeTimeout{30000};
        std::size_t requestsPerConnection = 100;
        // Bytes of declared bodies being received at once; a request whose
        // body does not fit is refused (503) before it is read.
        std::size_t bodyBudget = 160u * 1024 * 1024;
    };
    using PreRouting = std::function<HandlerResponse(const httplib::Request&, httplib::Response&)>;

    explicit GuardedHttpServer(Limits limits);
    ~GuardedHttpServer() override;
    GuardedHttpServer(const GuardedHttpServer&) = delete;
    GuardedHttpServer& operator=(const GuardedHttpServer&) = delete;

    // Runs after the guard's own refusals (use instead of
    // set_pre_routing_handler, which the guard occupies).
    void SetPreRouting(PreRouting handler) { m_preRouting = std::move(handler); }

    // After binding: a listen queue deep enough that a burst of connects
    // waits for the accept instead of being dropped (httplib asks for 5).
    void DeepenListenQueue();

    // Ends the header loop and the workers and closes every connection.
    // Call after stop(); the destructor calls it too.
    void Shutdown();

private:
    struct Connection;
    class ConnectionStream;
    using Clock = std::chrono::steady_clock;

    bool process_and_close_socket(socket_t sock) override;

    void WaitLoop();
    void WorkLoop();
    void Serve(std::unique_ptr<Connection> connection);
    // Checks a waiting connection's bytes; true when it left the wait set.
    bool Examine(std::unique_ptr<Connection>& connection, std::vector<char>& peek);
    void Release(std::unique_ptr<Connection> connection);
    void Wait(std::unique_ptr<Connection> connection);

    Limits m_limits;
    PreRouting m_preRouting;
    std::atomic<bool> m_stopping{false};
    std::atomic<std::size_t> m_bodyBytes{0};
    int m_epoll = -1;
    int m_wake = -1;

    std::mutex m_mutex; // counts, the hand-over lists and the ready queue
    std::condition_variable m_readyCv;
    std::map<std::string, int> m_perAddress;
    int m_open = 0;
    std::vector<std::unique_ptr<Connection>> m_incoming;
    std::deque<std::unique_ptr<Connection>> m_ready;

    std::thread m_waiter;
    std::vector<std::thread> m_workers;
    bool m_shutDown = false;
};

} // namespace platform
