#pragma once

#include "tests/common/PlatformFixture.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace testkit {

// A test suite against one real yarnly-local: started before the suite's
// first test and stopped after its last one, and every test ends with the
// platform's injected faults cleared. A suite that needs fixed ports or a
// cloud setting starts it itself:
//
//     static void SetUpTestSuite() { StartPlatform({.fixedPorts = true}); }
//
// A suite whose TearDown does more calls PlatformTest::TearDown() too.
class PlatformTest : public ::testing::Test {
public:
    struct Options {
        // Eight consecutive ports, kept by Restart (clients keep addresses).
        bool fixedPorts = false;
        // Cloud configuration entries (name, content) set before the tests.
        std::vector<std::pair<std::string, std::string>> config;
    };

    static void SetUpTestSuite() { StartPlatform({}); }
    static void TearDownTestSuite() { StopPlatform(); }

protected:
    static void StartPlatform(const Options& options);
    // Stops the platform (SIGTERM and wait) and lets it go; true when it
    // ended by itself with status 0.
    static bool StopPlatform();
    static PlatformFixture& P();

    void TearDown() override;
};

} // namespace testkit
