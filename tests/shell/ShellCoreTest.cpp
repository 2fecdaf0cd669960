/*
 * Checks that a named lock in a folder has one holder at a time, that a different name locks
 * independently, and that destroying the holder frees the name. A missing folder always refuses
 * the lock.
 */
#include "shell/SingleInstanceLock.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

TEST(SingleInstanceLock, SecondHolderIsRefusedUntilTheFirstEnds) {
    testkit::TempDir dir;
    auto first = std::make_unique<shell::SingleInstanceLock>("MirvoT1Taleloom", dir.Path());
    ASSERT_TRUE(first->Acquired());
    EXPECT_FALSE(shell::SingleInstanceLock("MirvoT1Taleloom", dir.Path()).Acquired());
    EXPECT_TRUE(shell::SingleInstanceLock("OtherName", dir.Path()).Acquired());
    first.reset();
    EXPECT_TRUE(shell::SingleInstanceLock("MirvoT1Taleloom", dir.Path()).Acquired());
}

TEST(SingleInstanceLock, UnusableFolderRefuses) {
    EXPECT_FALSE(shell::SingleInstanceLock("x", "/nonexistent/folder").Acquired());
}
