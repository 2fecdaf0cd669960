/*
 * Keeps failure entries in two maps, one by account and one by address, behind one mutex, and
 * reads the time from the injected clock. Failed counts a failure in both maps and sets a wait
 * once the free failures are used up. Wait returns the longer of the two remaining waits and
 * sweeps stale entries at most once a minute. Succeeded erases both entries.
 */
#include "platform/LoginBackoff.h"

#include <algorithm>
#include <cstdint>

namespace platform {

LoginBackoff::LoginBackoff(Now now, Rule perAccount, Rule perAddress)
    : m_now(std::move(now)), m_perAccount(perAccount), m_perAddress(perAddress),
      m_lastSweep(m_now()) {}

std::chrono::milliseconds LoginBackoff::Left(Entries& entries, const std::string& key,
                                             Clock::time_point now) {
    const auto found = entries.find(key);
    if (found == entries.end() || now >= found->second.until) {
        return std::chrono::milliseconds(0);
    }
    // The remainder is rounded up, so 0.4 ms left reports 1 ms rather than zero.
    return std::chrono::ceil<std::chrono::milliseconds>(found->second.until - now);
}

void LoginBackoff::Count(Entries& entries, const std::string& key, const Rule& rule,
                         Clock::time_point now) {
    Entry& entry = entries[key];
    // A failure an hour or more after the last one starts a fresh count.
    if (entry.failures > 0 && now - entry.last >= kForgetAfter) {
        entry = Entry();
    }
    ++entry.failures;
    entry.last = now;
    if (entry.failures >= rule.freeFailures) {
        // With kPerAccount the fifth failure waits 1 s, the sixth 2 s and the seventh 4 s; from
        // the eleventh (64 s) the 60 s ceiling holds. The cap of 20 bounds the shift.
        const int doublings = std::min(entry.failures - rule.freeFailures, 20);
        const std::chrono::milliseconds wait = std::min<std::chrono::milliseconds>(
            rule.first * (std::int64_t{1} << doublings), rule.longest);
        entry.until = now + wait;
    }
}

void LoginBackoff::Sweep(Clock::time_point now) {
    if (now - m_lastSweep < std::chrono::minutes(1)) {
        return;
    }
    m_lastSweep = now;
    for (Entries* entries : {&m_accounts, &m_addresses}) {
        std::erase_if(*entries, [now](const auto& item) {
            // An entry is removed only when it is both an hour past its last failure and no longer
            // blocking.
            return now - item.second.last >= kForgetAfter && now >= item.second.until;
        });
    }
}

std::chrono::milliseconds LoginBackoff::Wait(const std::string& account,
                                             const std::string& address) {
    const auto now = m_now();
    std::lock_guard lock(m_mutex);
    Sweep(now);
    return std::max(Left(m_accounts, account, now), Left(m_addresses, address, now));
}

void LoginBackoff::Failed(const std::string& account, const std::string& address) {
    const auto now = m_now();
    std::lock_guard lock(m_mutex);
    Count(m_accounts, account, m_perAccount, now);
    Count(m_addresses, address, m_perAddress, now);
}

void LoginBackoff::Succeeded(const std::string& account, const std::string& address) {
    std::lock_guard lock(m_mutex);
    m_accounts.erase(account);
    m_addresses.erase(address);
}

} // namespace platform
