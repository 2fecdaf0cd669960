// main() of the suites without widgets.

#include "tests/common/SuiteExit.h"
#include "tests/common/TempDir.h"

#include <csignal>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // A peer that closes while a test still writes (a server refusing an
    // oversized body) must fail that write, not kill the whole program.
    std::signal(SIGPIPE, SIG_IGN);
    testkit::RemoveStaleTempDirs();
    ::testing::InitGoogleTest(&argc, argv);
    return testkit::SuiteExitCode(RUN_ALL_TESTS());
}
