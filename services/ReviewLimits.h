#pragma once

#include <string_view>

namespace services {

// The least a chapter (or a whole long book) must hold before it may be
// submitted for review or for a contract: characters and reader options.
struct ReviewLimit {
    int characterCount = 0;
    int selectCount = 0;

    bool operator==(const ReviewLimit&) const = default;
};

// The six limits, with the values they hold before any rule file is read.
struct ReviewLimits {
    ReviewLimit reviewShort{5000, 30};
    ReviewLimit reviewLong{2000, 8};
    ReviewLimit reviewLongTotal{5000, 30};
    ReviewLimit signShort{5000, 30};
    ReviewLimit signLong{2000, 10};
    ReviewLimit signLongTotal{5000, 30};

    bool operator==(const ReviewLimits&) const = default;
};

// Applies a review rule text (review.xml, or the cloud configuration's review
// entry): the elements review_short, review_long, review_long_total,
// sign_short, sign_long and sign_long_total, at the top level of the document
// (several side by side are accepted) or inside its root, each with the
// attributes charactercount and selectcount (decimal, or hexadecimal after
// 0x; clamped to the int range). A present element sets its pair, a missing
// or non-numeric attribute giving 5000 characters and 30 options (2000 and 8
// for review_long and sign_long); an absent element leaves its pair as it
// is. False, with `limits` unchanged, when the text is not XML.
bool ApplyReviewLimitsXml(std::string_view text, ReviewLimits& limits);

// A configuration number: decimal, or hexadecimal after "0x", with an
// optional sign, clamped to the int range. False for anything else.
bool ParseConfigNumber(std::string_view text, int& out);

} // namespace services
