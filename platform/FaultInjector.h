#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace platform {

// The services of the platform, each on its own port.
enum class ServiceKind { Gate, Login, Main, Web, File, Log, Announcement, Count };

const char* ServiceName(ServiceKind kind);
std::optional<ServiceKind> ServiceFromName(const std::string& name);

// Faults that tests and demos switch on through the editors' side: replies
// that come late, connections dropped without a reply (before the request is
// handled, or after: the work is done and its reply lost), a forced result
// code (for one message id or all; an HTTP status for the HTTP services), or
// a service that stops listening.
struct Fault {
    int delayMs = 0;
    // Connections to drop before answering normally again; -1 drops all.
    int drop = 0;
    int resultCode = 0;
    // Requests to handle and then drop without their reply; -1 drops all.
    // Binary services only.
    int dropReply = 0;
    // The request message id the result code and the dropped replies apply
    // to; 0 for every one.
    int messageId = 0;
    bool stopped = false;
};

class FaultInjector {
public:
    static constexpr int kMaxDelayMs = 120000;

    void Set(ServiceKind kind, const Fault& fault);
    Fault Get(ServiceKind kind) const;
    void ClearAll();

    // Whether this request's connection is to be dropped; counts the drop.
    bool TakeDrop(ServiceKind kind);
    int DelayMs(ServiceKind kind) const { return Get(kind).delayMs; }
    // Whether the reply to this handled request is to be dropped; counts it.
    bool TakeDropReply(ServiceKind kind, int messageId);
    // The forced result code for this message id, or 0.
    int ResultCodeFor(ServiceKind kind, int messageId) const;

private:
    mutable std::mutex m_mutex;
    std::array<Fault, static_cast<std::size_t>(ServiceKind::Count)> m_faults{};
};

} // namespace platform
