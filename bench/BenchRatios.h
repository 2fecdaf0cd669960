#pragma once

#include <string>
#include <vector>

namespace bench {

// An operation and the baseline it is compared with, by benchmark name.
struct RatioPair {
    std::string operation;
    std::string baseline;
};

// Every pair that the benchmark files register.
std::vector<RatioPair>& RatioPairs();

// Registers a pair at start-up: static bool x = AddRatio("A", "B");
bool AddRatio(std::string operation, std::string baseline);

} // namespace bench
