#pragma once

#include "services/UpgradeCheck.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace shell {

// The version this program reports and compares against upgrades.
inline constexpr char kOwnVersion[] = "1.0.0.118";

// Compares two dotted version texts part by part as decimal numbers, a
// missing part counting as 0; only the first 63 characters of each count.
// False when either text is empty or holds anything but digits and ".";
// otherwise `result` is 1, 0 or -1 for a above, equal to or below b.
bool CompareVersions(std::string_view a, std::string_view b, int& result);

// A byte count for the progress text: below 1024 the integer and "B", else
// two decimals and the largest of "KB", "MB", "GB", "TB" it reaches.
std::string FormatSize(std::int64_t bytes);

// Whether the upgrade is for `ownVersion`: its version is newer, the own
// version is not below "fromver" and not above "tover" (a bound that does
// not compare does not hold it back).
bool UpgradeApplies(std::string_view ownVersion, const services::UpgradeInfo& info);

} // namespace shell
