/*
 * Counts events and bytes per peer address in a sliding window, under one mutex. Take forgets
 * expired events, sweeps the whole map at most once per window, and refuses events past either
 * bound; a byte bound of 0 means no byte limit.
 */
#include "platform/AddressQuota.h"

namespace platform {

void AddressQuota::Forget(History& history, Clock::time_point now) {
    while (!history.events.empty() && now - history.events.front().at >= m_window) {
        history.bytes -= history.events.front().bytes;
        history.events.pop_front();
    }
}

bool AddressQuota::Take(const std::string& address, std::int64_t bytes) {
    const auto now = Clock::now();
    std::lock_guard lock(m_mutex);
    if (now - m_lastSweep >= m_window) {
        m_lastSweep = now;
        for (auto it = m_histories.begin(); it != m_histories.end();) {
            Forget(it->second, now);
            it = it->second.events.empty() ? m_histories.erase(it) : std::next(it);
        }
    }
    History& history = m_histories[address];
    Forget(history, now);
    if (static_cast<int>(history.events.size()) >= m_maxEvents ||
        (m_maxBytes > 0 && history.bytes + bytes > m_maxBytes)) {
        // operator[] may have just made this entry; dropping it keeps refused newcomers out of the
        // map.
        if (history.events.empty()) {
            m_histories.erase(address);
        }
        return false;
    }
    history.events.push_back({now, bytes});
    history.bytes += bytes;
    return true;
}

} // namespace platform
