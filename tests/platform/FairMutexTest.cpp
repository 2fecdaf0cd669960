// The database lock of yarnly-local: recursive, and handed to waiting
// threads in the order they asked, so that a thread saving again at once
// cannot starve the others.

#include "platform/FairMutex.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using platform::FairMutex;

// Waits until `count` threads wait for `mutex`.
bool QueueReaches(const FairMutex& mutex, int count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (mutex.Waiting() != count) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(FairMutex, TheHolderLocksAgainAndOthersWaitUntilEveryLockIsUndone) {
    FairMutex mutex;
    mutex.lock();
    mutex.lock();
    EXPECT_TRUE(mutex.try_lock());
    std::atomic<bool> taken{false};
    std::jthread other([&] {
        std::lock_guard lock(mutex);
        taken = true;
    });
    EXPECT_TRUE(QueueReaches(mutex, 1));
    mutex.unlock();
    mutex.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(taken.load()) << "one lock is still held";
    mutex.unlock();
    other.join();
    EXPECT_TRUE(taken.load());
    EXPECT_EQ(mutex.Waiting(), 0);
}

TEST(FairMutex, TryLockFailsWhileAnotherThreadHoldsIt) {
    FairMutex mutex;
    std::atomic<bool> result{true};
    mutex.lock();
    std::thread([&] { result = mutex.try_lock(); }).join();
    EXPECT_FALSE(result.load());
    mutex.unlock();
    std::thread([&] {
        result = mutex.try_lock();
        if (result) {
            mutex.unlock();
        }
    }).join();
    EXPECT_TRUE(result.load());
}

TEST(FairMutex, WaitersGetItInTheOrderTheyAskedEvenAgainstTheHolderComingBack) {
    FairMutex mutex;
    std::vector<int> order;
    std::mutex orderGuard;
    auto note = [&](int who) {
        std::lock_guard guard(orderGuard);
        order.push_back(who);
    };
    // Declared before the holder, so that an early return unlocks first and
    // then joins.
    std::vector<std::jthread> waiters;
    std::unique_lock holder(mutex);
    for (int who = 1; who <= 4; ++who) {
        waiters.emplace_back([&, who] {
            std::lock_guard lock(mutex);
            note(who);
        });
        ASSERT_TRUE(QueueReaches(mutex, who)) << who;
    }
    // The holder unlocks and asks again at once, as a thread saving in a loop
    // does: it queues behind the four.
    holder.unlock();
    holder.lock();
    note(0);
    holder.unlock();
    for (std::jthread& waiter : waiters) {
        waiter.join();
    }
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 0}));
}

} // namespace
