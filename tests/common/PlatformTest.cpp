/*
 * Keeps one platform per test process in a function-local static that every test of a suite
 * shares: StartPlatform replaces it, starts it and posts each config entry, StopPlatform stops and
 * drops it, and TearDown clears injected faults after every test.
 */
#include "tests/common/PlatformTest.h"

#include <memory>

namespace testkit {

namespace {

std::unique_ptr<PlatformFixture>& Shared() {
    static std::unique_ptr<PlatformFixture> platform;
    return platform;
}

} // namespace

void PlatformTest::StartPlatform(const Options& options) {
    Shared() = std::make_unique<PlatformFixture>();
    std::string error;
    const bool started =
        options.fixedPorts ? Shared()->StartOnFixedPorts(&error) : Shared()->Start(&error);
    ASSERT_TRUE(started) << error;
    for (const auto& [name, content] : options.config) {
        ASSERT_EQ(
            Shared()->AdminPost("/admin/config", {{"name", name}, {"content", content}}).status,
            200)
            << name;
    }
}

bool PlatformTest::StopPlatform() {
    // Nothing started, or already stopped, gives false.
    if (!Shared()) {
        return false;
    }
    // A platform that is no longer running counts as not clean, and Stop is not called on it.
    const bool clean = Shared()->Running() && Shared()->Stop();
    Shared().reset();
    return clean;
}

PlatformFixture& PlatformTest::P() {
    // A suite whose start failed has its tests fail on that; none gets here
    // without a platform.
    return *Shared();
}

void PlatformTest::TearDown() {
    if (Shared() && Shared()->Running()) {
        Shared()->AdminPost("/admin/fault/clear");
    }
}

} // namespace testkit
