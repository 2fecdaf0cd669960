#pragma once

#include <string>
#include <vector>

namespace bench {

// An operation and the baseline it is compared with, by benchmark name.
struct RatioPair {
    std::string operation;
    std::string baseline;
};

// An operation and the time it must stay under, whatever its size.
struct TimeGoal {
    std::string operation;
    double milliseconds = 0;
};

// Every pair that the benchmark files register.
std::vector<RatioPair>& RatioPairs();
// Every time goal that the benchmark files register.
std::vector<TimeGoal>& TimeGoals();

// Registers a pair at start-up: static bool x = AddRatio("A", "B");
bool AddRatio(std::string operation, std::string baseline);
// Registers a goal at start-up: static bool x = AddGoal("A", 150);
bool AddGoal(std::string operation, double milliseconds);

} // namespace bench
