/*
 * Checks the Helper machine-identity getters. A repeat call gives the same text. Success is
 * reported exactly when the text is nonempty, the text fits its field and it holds no NUL byte.
 */
#include "support/core/Helper.h"

#include <gtest/gtest.h>

using core::Helper;

TEST(Helper, IdentifiersFitTheirFieldsAndAreStable) {
    const struct {
        const char* name;
        bool (*get)(std::string&);
        std::size_t field;
    } getters[] = {
        {"device name", Helper::GetDeviceName, 128},
        {"imei", Helper::GetIMEI, 64},
        {"hdid", Helper::GetHDID, 256},
        {"cpuid", Helper::GetCPUID, 64},
        {"os", Helper::GetOSVerstion, 64},
        {"ek", Helper::GetEK, 32},
    };
    for (const auto& g : getters) {
        // Starts as "stale", so comparing it with a fresh string shows that the getter replaces
        // earlier content instead of appending.
        std::string first = "stale";
        std::string second;
        const bool ok = g.get(first);
        EXPECT_EQ(g.get(second), ok) << g.name;
        EXPECT_EQ(first, second) << g.name;
        EXPECT_EQ(ok, !first.empty()) << g.name << ": false means an empty text";
        // The text must be shorter than its field: at most 127 bytes for the 128-byte device name,
        // for example.
        EXPECT_LT(first.size(), g.field) << g.name;
        EXPECT_EQ(first.find('\0'), std::string::npos) << g.name;
    }
}

TEST(Helper, AlwaysHasTheTextsEveryMachineHas) {
    std::string text;
    EXPECT_TRUE(Helper::GetEK(text));
    EXPECT_TRUE(Helper::GetOSVerstion(text));
    EXPECT_NE(text.find("Linux"), std::string::npos);
    EXPECT_TRUE(Helper::GetDeviceName(text));
}
