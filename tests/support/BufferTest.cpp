/*
 * Checks that core::Buffer copies the bytes it is given, refuses a null pointer with a nonzero
 * length while keeping its content, and accepts assignment from itself.
 */
#include "support/core/Buffer.h"

#include <gtest/gtest.h>

TEST(Buffer, SetCopiesAndRefusesNullWithLength) {
    char bytes[] = "abc";
    core::Buffer buffer(bytes, 3);
    bytes[0] = 'z';
    EXPECT_EQ(buffer.View(), "abc");
    EXPECT_FALSE(buffer.Set(nullptr, 4));
    EXPECT_EQ(buffer.View(), "abc");
    EXPECT_TRUE(buffer.Set(nullptr, 0));
    EXPECT_TRUE(buffer.Empty());
    core::Buffer other("xy", 2);
    EXPECT_TRUE(buffer.Set(other));
    EXPECT_TRUE(buffer.Set(buffer));
    EXPECT_EQ(buffer.View(), "xy");
}
