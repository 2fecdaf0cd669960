#pragma once

#include <gtest/gtest.h>

namespace testkit {

// CTest runs one process per test suite; a process whose tests were all
// skipped (and none failed) ends with this code, which the suite's CTest
// entry counts as skipped rather than passed. A run with any passed test
// keeps GoogleTest's own result.
constexpr int kAllSkippedExitCode = 77;

inline int SuiteExitCode(int result) {
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    if (result == 0 && unit.successful_test_count() == 0 && unit.skipped_test_count() > 0) {
        return kAllSkippedExitCode;
    }
    return result;
}

} // namespace testkit
