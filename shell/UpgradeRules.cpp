/*
 * Holds the pure helpers of the upgrade flow: comparison of dotted decimal versions, the byte-size
 * text for progress, and the test whether an announced upgrade fits this version. UpgradeApplies
 * is built from three CompareVersions calls, and a bound that fails to parse never rejects an
 * upgrade.
 */
#include "shell/UpgradeRules.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

namespace shell {

namespace {

// Characters beyond this many are ignored, so a 64-character text gives the same parts as its
// first 63.
constexpr std::size_t kVersionChars = 63;

// The dotted parts of a version text; false for a character other than
// digits and ".". A part too long for 64 bits keeps its last digits' worth
// of overflow out by saturating, which still orders it above shorter ones.
bool SplitVersion(std::string_view text, std::vector<std::uint64_t>& parts) {
    // Starts with one zero part, so "1." gives {1, 0}.
    parts.assign(1, 0);
    for (const char c : text.substr(0, kVersionChars)) {
        if (c == '.') {
            parts.push_back(0);
        } else if (c >= '0' && c <= '9') {
            std::uint64_t& part = parts.back();
            const auto digit = static_cast<std::uint64_t>(c - '0');
            // Checks before multiplying so part * 10 + digit cannot wrap; once a part is at
            // UINT64_MAX, it stays there for later digits.
            part = part > (UINT64_MAX - digit) / 10 ? UINT64_MAX : part * 10 + digit;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

bool CompareVersions(std::string_view a, std::string_view b, int& result) {
    if (a.empty() || b.empty()) {
        return false;
    }
    std::vector<std::uint64_t> left;
    std::vector<std::uint64_t> right;
    if (!SplitVersion(a, left) || !SplitVersion(b, right)) {
        return false;
    }
    const std::size_t count = std::max(left.size(), right.size());
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t x = i < left.size() ? left[i] : 0;
        const std::uint64_t y = i < right.size() ? right[i] : 0;
        if (x != y) {
            result = x > y ? 1 : -1;
            return true;
        }
    }
    result = 0;
    return true;
}

std::string FormatSize(std::int64_t bytes) {
    if (bytes < 1024) {
        // Negative counts also land here, e.g. -5 gives "-5B".
        return std::to_string(bytes) + "B";
    }
    constexpr std::array<std::pair<double, const char*>, 4> kUnits{{
        {1099511627776.0, "TB"},
        {1073741824.0, "GB"},
        {1048576.0, "MB"},
        {1024.0, "KB"},
    }};
    const auto value = static_cast<double>(bytes);
    // Tries the largest unit first: 1536 bytes reaches only KB and gives "1.50KB", while 1048576
    // gives "1.00MB".
    for (const auto& [size, unit] : kUnits) {
        if (value >= size) {
            char text[64];
            std::snprintf(text, sizeof text, "%.2f%s", value / size, unit);
            return text;
        }
    }
    return std::to_string(bytes) + "B";
}

bool UpgradeApplies(std::string_view ownVersion, const services::UpgradeInfo& info) {
    int newer = 0;
    if (!CompareVersions(ownVersion, info.version, newer) || newer != -1) {
        return false;
    }
    int from = 0;
    if (CompareVersions(ownVersion, info.fromVersion, from) && from == -1) {
        return false;
    }
    int to = 0;
    return !CompareVersions(ownVersion, info.toVersion, to) || to != 1;
}

} // namespace shell
