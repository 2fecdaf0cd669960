#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace platform {

// Back-off on failed password logins, per account and per peer address.
// After a few free failures each further consecutive failure doubles the
// time the next attempt must wait, up to a ceiling; a success resets the
// account and the address, and an hour without failures forgets them.
// Attempts that come too early are refused without checking the password,
// so they reveal nothing and cost nothing.
class LoginBackoff {
public:
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;
    struct Rule {
        int freeFailures;
        std::chrono::milliseconds first;
        std::chrono::milliseconds longest;
    };
    // Guessing one account's password: five tries, then 1 s, 2 s ... 60 s.
    static constexpr Rule kPerAccount{5, std::chrono::seconds(1), std::chrono::seconds(60)};
    // One address trying many accounts (or looking for existing ones).
    static constexpr Rule kPerAddress{10, std::chrono::seconds(1), std::chrono::seconds(300)};
    static constexpr std::chrono::seconds kForgetAfter{3600};

    explicit LoginBackoff(Now now = Clock::now, Rule perAccount = kPerAccount,
                          Rule perAddress = kPerAddress);

    // How long an attempt for `account` from `address` must still wait;
    // zero when it may be checked now.
    std::chrono::milliseconds Wait(const std::string& account, const std::string& address);
    void Failed(const std::string& account, const std::string& address);
    void Succeeded(const std::string& account, const std::string& address);

private:
    struct Entry {
        int failures = 0;
        Clock::time_point last;
        Clock::time_point until;
    };
    using Entries = std::map<std::string, Entry>;

    std::chrono::milliseconds Left(Entries& entries, const std::string& key, Clock::time_point now);
    void Count(Entries& entries, const std::string& key, const Rule& rule, Clock::time_point now);
    void Sweep(Clock::time_point now);

    Now m_now;
    const Rule m_perAccount;
    const Rule m_perAddress;
    std::mutex m_mutex;
    Entries m_accounts;
    Entries m_addresses;
    Clock::time_point m_lastSweep;
};

} // namespace platform
