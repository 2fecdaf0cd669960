#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace publishing {

// The outline of a work that a signing application carries: characters
// ("person"), era and background ("history") and synopsis, UTF-8.
struct BookOutline {
    std::string person;
    std::string history;
    std::string synopsis;

    bool operator==(const BookOutline&) const = default;
};

// The outline window's pages, in tab order.
enum OutlinePage : int {
    kPagePerson = 0,
    kPageHistory = 1,
    kPageSynopsis = 2,
};

// Length limits in UTF-16 code units (characters outside the basic plane
// count twice); the characters page has none.
inline constexpr std::size_t kHistoryLimit = 200;
inline constexpr std::size_t kSynopsisLimit = 2000;

// The limit of a page; 0 for the page without one.
std::size_t OutlineLimit(int page);

// The counter under a limited page: "(" n "/" limit ")字"; empty for the
// page without a limit, where the counter is hidden.
std::string OutlineCounter(int page, std::string_view text);

// Why an outline cannot be stored yet: the message for the author and the
// page to show with it (-1: stay where the author is).
struct OutlineProblem {
    std::string message;
    int page = -1;

    bool operator==(const OutlineProblem&) const = default;
};

// The checks of "确定" in their order: every text present, then the two
// limits. Nothing when the outline may be stored.
std::optional<OutlineProblem> CheckOutline(const BookOutline& outline);

// The outline kept in a book's extension info (key "sign", itself a JSON
// object text). Missing or unreadable values give empty texts.
BookOutline ReadOutline(std::string_view extendInfo);

// The value of "sign": a JSON object with "history", "person" and
// "synopsis", members in ascending name order.
std::string OutlineText(const BookOutline& outline);

// Extension info keys of a signing application.
inline constexpr const char* kOutlineKey = "sign";
inline constexpr const char* kQqKey = "qq";
inline constexpr const char* kSignStateKey = "signstate";
// The sign state the platform gives a book awaiting signing.
inline constexpr int kSignStateAwaiting = 3;

// Writes the outline as "sign" into `extendInfo`. False when `extendInfo` is not a JSON object; it
// is then unchanged.
bool WriteOutline(std::string& extendInfo, const BookOutline& outline);

// Marks the book as applying for a contract: "qq" (when not empty) and
// "signstate" = "3". False when `extendInfo` is not a JSON object; it is then
// unchanged.
bool WriteApplication(std::string& extendInfo, std::string_view qq);

// What the signing button shows for the sign state of the open book's
// catalogue entry (nothing: no book open, or the book has no entry).
struct SignButtonLook {
    std::string caption;
    std::string pictures; // base name of the four state pictures
    bool enabled = false;

    bool operator==(const SignButtonLook&) const = default;
};
SignButtonLook SignButtonFor(std::optional<int> signState);

// Whether a book in this sign state may apply: not while signed (1, 2),
// awaiting signing (3) or past the first check (4).
bool MayApplyForSigning(std::optional<int> signState);

// The question before an application.
std::string ApplyQuestion(std::string_view bookName);

// A QQ number as the apply window accepts it: digits only.
bool IsQqText(std::string_view text);

} // namespace publishing
