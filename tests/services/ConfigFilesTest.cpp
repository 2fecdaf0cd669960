// The small rule texts the services read: forbidden-word lists and review
// limits.

#include "fuzz/ServiceFuzzEntries.h"
#include "services/IllegalWordList.h"
#include "services/ReviewLimits.h"

#include <climits>
#include <filesystem>
#include <fstream>
#include <ostream>

#include <gtest/gtest.h>

namespace {

using services::ReviewLimit;
using services::ReviewLimits;

struct WordCase {
    const char* name;
    std::string text;
    std::vector<std::string> words;
};

// Test names show the case name, not the bytes.
void PrintTo(const WordCase& c, std::ostream* out) {
    *out << c.name;
}

class IllegalWords : public ::testing::TestWithParam<WordCase> {};

TEST_P(IllegalWords, OneWordPerRowAfterTheHeader) {
    EXPECT_EQ(services::ParseIllegalWordList(GetParam().text), GetParam().words);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IllegalWords,
    ::testing::Values(
        WordCase{"Empty", "", {}}, WordCase{"HeaderOnly", "词\t类型", {}},
        WordCase{"LastLineWithoutLf", "词\n赌博\n色情", {"赌博", "色情"}},
        // Every LF ends a row, so a final LF gives one empty word.
        WordCase{"FinalLfGivesAnEmptyRow", "词\n赌博\n", {"赌博", ""}},
        WordCase{"CrAndTrailingBlanksTrimmed", "h\r\n赌博 \t\r\n 前导\r\n", {"赌博", " 前导", ""}},
        WordCase{"FurtherCellsDropped", "词\t级别\n毒品\t2\textra\n", {"毒品", ""}},
        WordCase{"EmptyRowsKept", "h\n\n\nword", {"", "", "word"}},
        // An empty header still reads one cell per row.
        WordCase{"EmptyHeader", "\n赌博\t1\n", {"赌博", ""}}),
    [](const auto& info) { return std::string(info.param.name); });

struct NumberCase {
    const char* text;
    bool ok;
    int value;
};

TEST(ConfigNumber, DecimalOrHexClampedToInt) {
    const NumberCase kCases[] = {
        {"2000", true, 2000},
        {"0x10", true, 16},
        {"-5", true, -5},
        {"+7", true, 7},
        {"99999999999", true, INT_MAX},
        {"-99999999999", true, INT_MIN},
        {"0xFFFFFFFFFFFFFFFFFF", true, INT_MAX},
        {"", false, 0},
        {"abc", false, 0},
        {"12abc", false, 0},
        {"0x", false, 0},
        {" 12", false, 0},
    };
    for (const NumberCase& c : kCases) {
        int value = 0;
        EXPECT_EQ(services::ParseConfigNumber(c.text, value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

TEST(ReviewLimitsXml, PresentElementsSetTheirPairsWithFallbacks) {
    ReviewLimits limits;
    ASSERT_TRUE(
        services::ApplyReviewLimitsXml("<review_long charactercount=\"3000\" selectcount=\"0x0c\"/>"
                                       "<sign_long charactercount=\"many\"/>"
                                       "<review_short selectcount=\"40\"/>"
                                       "<unknown charactercount=\"1\"/>",
                                       limits));
    ReviewLimits expected;
    expected.reviewLong = {3000, 12};
    expected.signLong = {2000, 8}; // falls back to 8, not its initial 10
    expected.reviewShort = {5000, 40};
    EXPECT_EQ(limits, expected);
}

// The limits are the top-level elements: one nested in another element (a
// root around them) is not a limit and changes nothing.
TEST(ReviewLimitsXml, ElementsInsideAnotherElementAreNoLimits) {
    ReviewLimits limits;
    ASSERT_TRUE(services::ApplyReviewLimitsXml(
        "<?xml version=\"1.0\"?><review><sign_long_total charactercount=\"9000\" "
        "selectcount=\"50\"/></review><sign_long charactercount=\"1\" selectcount=\"2\"/>",
        limits));
    EXPECT_EQ(limits.signLongTotal, ReviewLimits{}.signLongTotal);
    EXPECT_EQ(limits.signLong, (ReviewLimit{1, 2}));
}

TEST(ReviewLimitsXml, BrokenTextChangesNothing) {
    ReviewLimits limits;
    limits.reviewShort = {1, 2};
    EXPECT_FALSE(services::ApplyReviewLimitsXml("<review_short charactercount=", limits));
    EXPECT_FALSE(services::ApplyReviewLimitsXml("", limits));
    EXPECT_EQ(limits.reviewShort, (ReviewLimit{1, 2}));
}

// Inputs the fuzz target once failed on, and a sample of every reader, stay
// tests.
TEST(ServiceTextFuzz, RegressionInputs) {
    const std::filesystem::path root =
        std::filesystem::path(TALELOOM_FUZZ_REGRESSIONS_DIR) / "services";
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(root)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<std::uint8_t> data{std::istreambuf_iterator<char>(in), {}};
        SCOPED_TRACE(entry.path().string());
        fuzz::FuzzServiceText(data.data(), data.size());
        ++count;
    }
    EXPECT_GE(count, 12);
}

} // namespace
