#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace platform {

// A recursive mutex that hands itself to waiting threads in the order they
// asked. Every request of yarnly-local that writes a book goes through one
// database connection; with a plain mutex a thread that unlocks and locks
// again at once usually wins, so under a steady stream of saves some authors
// waited seconds while others saved again and again. A thread that holds the
// mutex may lock it again; it is released when every lock is undone.
// Meets the Lockable requirements (std::unique_lock, std::lock_guard).
class FairMutex {
public:
    FairMutex() = default;
    FairMutex(const FairMutex&) = delete;
    FairMutex& operator=(const FairMutex&) = delete;

    void lock();
    bool try_lock();
    void unlock();

    // Threads waiting for the mutex now (not the holder).
    int Waiting() const;

private:
    mutable std::mutex m_state;
    std::condition_variable m_turn;
    std::uint64_t m_nextTicket = 0; // handed to the next thread that asks
    std::uint64_t m_serving = 0;    // the ticket that may hold the mutex
    std::thread::id m_owner;
    int m_depth = 0;
};

} // namespace platform
