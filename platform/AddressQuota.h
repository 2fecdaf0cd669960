#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>

namespace platform {

// How much one peer address may do in a sliding window: at most so many
// events and so many bytes. Addresses without events in the window are
// forgotten, so the map stays as small as the set of recent peers.
class AddressQuota {
public:
    using Clock = std::chrono::steady_clock;

    AddressQuota(int maxEvents, std::int64_t maxBytes, std::chrono::seconds window)
        : m_maxEvents(maxEvents), m_maxBytes(maxBytes), m_window(window) {}

    // Counts one event of `bytes` for the address; false (and nothing
    // counted) when it would go past either bound.
    bool Take(const std::string& address, std::int64_t bytes = 0);

private:
    struct Event {
        Clock::time_point at;
        std::int64_t bytes;
    };
    struct History {
        std::deque<Event> events;
        std::int64_t bytes = 0;
    };
    void Forget(History& history, Clock::time_point now);

    const int m_maxEvents;
    const std::int64_t m_maxBytes;
    const std::chrono::seconds m_window;
    std::mutex m_mutex;
    std::map<std::string, History> m_histories;
    Clock::time_point m_lastSweep;
};

// The per-address bounds of the file and log services.
struct HttpQuotas {
    // File ids: the editor asks one per upload of pictures or archives.
    AddressQuota assign{120, 0, std::chrono::seconds(60)};
    // Stored files: count and bytes per hour.
    AddressQuota files{600, 1024LL * 1024 * 1024, std::chrono::seconds(3600)};
    // Client logs (crash reports): count and bytes per hour.
    AddressQuota clientLogs{20, 64LL * 1024 * 1024, std::chrono::seconds(3600)};
    // Usage events: one per click at most.
    AddressQuota events{1200, 16LL * 1024 * 1024, std::chrono::seconds(60)};
};

} // namespace platform
