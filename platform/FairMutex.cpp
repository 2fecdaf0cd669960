/*
 * A ticket lock with recursion. Each first lock takes the next ticket and waits until the serving
 * counter reaches it. The holder's last unlock advances that counter and wakes every waiter, and
 * each waiter rechecks its own ticket.
 */
#include "platform/FairMutex.h"

namespace platform {

void FairMutex::lock() {
    std::unique_lock state(m_state);
    const std::thread::id self = std::this_thread::get_id();
    // Re-entry by the holder takes no ticket.
    if (m_depth > 0 && m_owner == self) {
        ++m_depth;
        return;
    }
    const std::uint64_t ticket = m_nextTicket++;
    m_turn.wait(state, [&] { return m_serving == ticket && m_depth == 0; });
    m_owner = self;
    m_depth = 1;
}

bool FairMutex::try_lock() {
    std::lock_guard state(m_state);
    const std::thread::id self = std::this_thread::get_id();
    if (m_depth > 0) {
        if (m_owner != self) {
            return false;
        }
        ++m_depth;
        return true;
    }
    // Free, but only for a thread that jumps no queue.
    if (m_serving != m_nextTicket) {
        return false;
    }
    ++m_nextTicket;
    m_owner = self;
    m_depth = 1;
    return true;
}

void FairMutex::unlock() {
    {
        std::lock_guard state(m_state);
        if (--m_depth > 0) {
            return;
        }
        m_owner = {};
        ++m_serving;
    }
    // All waiters are woken because only the one whose ticket matches may proceed.
    m_turn.notify_all();
}

int FairMutex::Waiting() const {
    std::lock_guard state(m_state);
    // Example: a holder and two waiters give nextTicket 5 and serving 2, so queued is 3 and the
    // result is 2.
    const std::uint64_t queued = m_nextTicket - m_serving;
    return static_cast<int>(m_depth > 0 ? queued - 1 : queued);
}

} // namespace platform
