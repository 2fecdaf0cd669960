#pragma once

#include "support/network/Packet.h"
#include "support/network/TCPServer.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace testkit {

// A binary server on loopback that answers every request with the reply the
// test prepares, or holds the request until the server goes.
class ScriptedServer {
public:
    // Starts listening on a free loopback port; Started() says whether it did.
    ScriptedServer();
    // Releases held requests and stops the server.
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    bool Started() const { return m_started; }

    // The reply to the following requests; null: hold them without a reply.
    void Answer(std::function<std::unique_ptr<network::Packet>()> make) {
        std::lock_guard lock(m_mutex);
        m_make = std::move(make);
    }
    template <typename Reply>
    void AnswerWith(Reply reply) {
        Answer([reply]() mutable { return std::make_unique<Reply>(reply); });
    }
    // How many requests arrived.
    int Requests() const;
    int Port() const { return static_cast<int>(m_server.Port()); }

private:
    std::unique_ptr<network::Packet> Handle();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_released = false;
    bool m_started = false;
    int m_requests = 0;
    std::function<std::unique_ptr<network::Packet>()> m_make;
    network::TCPServer m_server{[this](network::Packet&) { return Handle(); }};
};

} // namespace testkit
