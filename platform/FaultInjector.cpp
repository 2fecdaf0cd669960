/*
 * Keeps one Fault setting per service behind a single mutex, so faults set from one thread are
 * seen and consumed by the threads serving each service. Set stores a whole Fault with its delay
 * clamped, Get and ResultCodeFor read copies, and TakeDrop and TakeDropReply count down their
 * budgets as each request asks.
 */
#include "platform/FaultInjector.h"

#include <algorithm>

namespace platform {

namespace {
// Indexed by the ServiceKind value, so the order must match the enum's.
constexpr const char* kNames[] = {"gate", "login", "main", "web", "file", "log", "announcement"};
}

const char* ServiceName(ServiceKind kind) {
    const auto index = static_cast<std::size_t>(kind);
    // An index past the table, such as Count, gets no name instead of a read beyond it.
    return index < std::size(kNames) ? kNames[index] : "";
}

std::optional<ServiceKind> ServiceFromName(const std::string& name) {
    for (std::size_t i = 0; i < std::size(kNames); ++i) {
        if (name == kNames[i]) {
            return static_cast<ServiceKind>(i);
        }
    }
    return std::nullopt;
}

void FaultInjector::Set(ServiceKind kind, const Fault& fault) {
    std::lock_guard lock(m_mutex);
    // at() throws std::out_of_range for Count or any value outside the table.
    Fault& slot = m_faults.at(static_cast<std::size_t>(kind));
    slot = fault;
    // Only the delay is bounded: 200000 is stored as 120000, -5 as 0.
    slot.delayMs = std::clamp(slot.delayMs, 0, kMaxDelayMs);
}

Fault FaultInjector::Get(ServiceKind kind) const {
    std::lock_guard lock(m_mutex);
    return m_faults.at(static_cast<std::size_t>(kind));
}

void FaultInjector::ClearAll() {
    std::lock_guard lock(m_mutex);
    m_faults.fill(Fault{});
}

bool FaultInjector::TakeDrop(ServiceKind kind) {
    std::lock_guard lock(m_mutex);
    Fault& slot = m_faults.at(static_cast<std::size_t>(kind));
    // Zero means no drop; a positive count is used up one request at a time (2 drops two, then
    // none); a negative count is never decremented and drops every request.
    if (slot.drop == 0) {
        return false;
    }
    if (slot.drop > 0) {
        --slot.drop;
    }
    return true;
}

bool FaultInjector::TakeDropReply(ServiceKind kind, int messageId) {
    std::lock_guard lock(m_mutex);
    Fault& slot = m_faults.at(static_cast<std::size_t>(kind));
    // A message id of 0 in the fault matches every request; any other id matches only itself.
    if (slot.dropReply == 0 || (slot.messageId != 0 && slot.messageId != messageId)) {
        return false;
    }
    if (slot.dropReply > 0) {
        --slot.dropReply;
    }
    return true;
}

int FaultInjector::ResultCodeFor(ServiceKind kind, int messageId) const {
    // Get takes the lock and returns a copy, so the check runs unlocked on a snapshot.
    const Fault fault = Get(kind);
    if (fault.resultCode != 0 && (fault.messageId == 0 || fault.messageId == messageId)) {
        return fault.resultCode;
    }
    return 0;
}

} // namespace platform
