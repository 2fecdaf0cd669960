/*
 * Handle counts each request and builds the test's reply under the mutex; with no reply set, it
 * waits with the lock released until the destructor sets m_released and wakes every waiter, then
 * answers null.
 */
#include "tests/common/ScriptedServer.h"

#include "support/network/ErrorCodes.h"

namespace testkit {

ScriptedServer::ScriptedServer() {
    m_started = m_server.Start("127.0.0.1", 0) == network::kOk;
}

ScriptedServer::~ScriptedServer() {
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
    }
    m_wake.notify_all();
    m_server.Stop();
}

int ScriptedServer::Requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::unique_ptr<network::Packet> ScriptedServer::Handle() {
    std::unique_lock lock(m_mutex);
    ++m_requests;
    if (!m_make) {
        m_wake.wait(lock, [this] { return m_released; });
        return nullptr;
    }
    return m_make();
}

} // namespace testkit
