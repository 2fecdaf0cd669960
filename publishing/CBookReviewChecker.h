#pragma once

#include "book/CBook.h"
#include "publishing/ForbiddenWordMatcher.h"
#include "services/ReviewLimits.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace publishing {

// What a check is for: the limits it applies.
enum ReviewPurpose : int {
    kPurposeReview = 2, // submitting chapters for review
    kPurposeSign = 3,   // applying for a contract
};

// One result row: a node (item index) or, with item -1, a whole chapter, or,
// with chapter -1 too, the whole book; and why.
struct ReviewResult {
    int item = -1;
    int chapter = -1;
    std::string reason;

    bool operator==(const ReviewResult&) const = default;
};

// Where the rules of a check come from. The review rule text is review.xml of
// the resource archive (none when the archive lacks it); the cloud limits,
// when the cloud configuration holds them, replace what that text sets.
struct ReviewRules {
    std::optional<std::string> reviewXml;
    std::optional<services::ReviewLimits> cloudLimits;
    std::vector<std::string> words; // the forbidden words, illegal.txt's form
};

// The self-review checker: applies the platform's rules to a range of
// chapters of a book and lists what falls short. A long book (type 1 in the
// book list) is checked chapter by chapter with the long limits and, when the
// range reaches its last chapter, as a whole.
class CBookReviewChecker {
public:
    explicit CBookReviewChecker(ReviewRules rules);

    // Checks chapters [first, last] of `book` (not kept) for `purpose`,
    // replacing the rows of an earlier run. A null book gives no rows.
    void Check(const book::CBook* book, bool longBook, int first, int last, int purpose);

    // The rows of the last run, in the order found; empty when it passed.
    const std::vector<ReviewResult>& Rows() const { return m_rows; }
    // The limits of the last run.
    const services::ReviewLimits& Limits() const { return m_limits; }

    // The limits a run for `purpose` applies: the initial ones, set by the
    // review rule text when it is XML and then replaced by the cloud limits
    // (the sign limits only for a contract check). A rule text that is
    // missing or not XML leaves the initial limits, cloud limits unapplied.
    static services::ReviewLimits LoadLimits(const ReviewRules& rules, int purpose);

private:
    struct Counts {
        long long characters = 0;
        long long options = 0;
    };

    Counts CheckChapter(int chapter, const std::vector<int>& items);
    void AddRow(int item, int chapter, std::string reason);

    ReviewRules m_rules;
    ForbiddenWordMatcher m_matcher;
    const book::CBook* m_book = nullptr;
    bool m_long = false;
    int m_purpose = kPurposeReview;
    services::ReviewLimits m_limits;
    std::map<int, std::vector<int>> m_chapterItems;
    std::vector<ReviewResult> m_rows;
};

} // namespace publishing
