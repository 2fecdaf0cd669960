#pragma once

#include <string_view>

namespace library {

// Matches a file name against a wildcard pattern as the store uses them
// ("*.pbf", "*.ok", "123_*.pbf"): '*' stands for any run of characters,
// '?' for exactly one character (one UTF-8 sequence), everything else for
// itself, case-sensitively. The whole name must match.
bool MatchWildcard(std::string_view pattern, std::string_view name);

} // namespace library
