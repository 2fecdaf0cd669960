// The login back-off on a clock of the test's own: when attempts must wait,
// how the wait grows, and what resets it.

#include "platform/LoginBackoff.h"

#include <gtest/gtest.h>

using platform::LoginBackoff;
using namespace std::chrono_literals;

namespace {

class LoginBackoffTest : public ::testing::Test {
protected:
    LoginBackoff::Clock::time_point m_now{};
    LoginBackoff m_backoff{[this] { return m_now; }};
};

// Consecutive failures of one account from one address: the waits the next
// attempt sees after each failure.
TEST_F(LoginBackoffTest, WaitsDoubleAfterTheFreeFailuresUpToTheCeiling) {
    const std::chrono::milliseconds expected[] = {0s, 0s, 0s,  0s,  1s,  2s,
                                                  4s, 8s, 16s, 32s, 60s, 60s};
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        m_backoff.Failed("+8613900000001", "10.0.0.1");
        EXPECT_EQ(m_backoff.Wait("+8613900000001", "10.0.0.2"), expected[i]) << "failure " << i + 1;
        m_now += expected[i];
    }
    EXPECT_EQ(m_backoff.Wait("+8613900000001", "10.0.0.1"), 0ms) << "the wait has passed";
}

// The address's own count: many accounts from one address are slowed down
// (guessing passwords or looking for accounts that exist), other addresses
// are not.
TEST_F(LoginBackoffTest, OneAddressTryingManyAccountsWaits) {
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(m_backoff.Wait("account-" + std::to_string(i), "10.0.0.1"), 0ms) << i;
        m_backoff.Failed("account-" + std::to_string(i), "10.0.0.1");
    }
    EXPECT_EQ(m_backoff.Wait("account-new", "10.0.0.1"), 1s);
    EXPECT_EQ(m_backoff.Wait("account-new", "10.0.0.2"), 0ms);
}

TEST_F(LoginBackoffTest, ASuccessOrAnHourWithoutFailuresStartsOver) {
    for (int i = 0; i < 7; ++i) {
        m_backoff.Failed("a", "10.0.0.1");
    }
    EXPECT_EQ(m_backoff.Wait("a", "10.0.0.1"), 4s);
    m_backoff.Succeeded("a", "10.0.0.1");
    EXPECT_EQ(m_backoff.Wait("a", "10.0.0.1"), 0ms);
    m_backoff.Failed("a", "10.0.0.1");
    EXPECT_EQ(m_backoff.Wait("a", "10.0.0.1"), 0ms) << "the count started over";

    for (int i = 0; i < 6; ++i) {
        m_backoff.Failed("b", "10.0.0.3");
    }
    m_now += LoginBackoff::kForgetAfter;
    m_backoff.Failed("b", "10.0.0.3");
    EXPECT_EQ(m_backoff.Wait("b", "10.0.0.3"), 0ms) << "an hour later the count started over";
}

} // namespace
