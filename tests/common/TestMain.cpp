// main() of the suites without widgets.

#include "tests/common/SuiteExit.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return testkit::SuiteExitCode(RUN_ALL_TESTS());
}
