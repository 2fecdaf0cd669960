// Runs the benchmarks, then prints each measured operation against its
// baseline (the bare cost of the same work), so we see how close we are to
// the limit. Pairs are named "<operation>/<size>" and "<baseline>/<size>".
// Operations with a time goal of their own print their time against it.

#include "bench/BenchRatios.h"

#include <cstdio>
#include <map>
#include <string>

#include <benchmark/benchmark.h>

namespace bench {

// A function-local static is built on first use, so registrations made by other files' static
// initializers work whatever order those files start in.
std::vector<RatioPair>& RatioPairs() {
    static std::vector<RatioPair> pairs;
    return pairs;
}

std::vector<TimeGoal>& TimeGoals() {
    static std::vector<TimeGoal> goals;
    return goals;
}

// Returns true only so the call can initialise a namespace-scope bool, which runs it before main.
bool AddRatio(std::string operation, std::string baseline) {
    RatioPairs().push_back({std::move(operation), std::move(baseline)});
    return true;
}

bool AddGoal(std::string operation, double milliseconds) {
    TimeGoals().push_back({std::move(operation), milliseconds});
    return true;
}

} // namespace bench

namespace {

// Captures each plain iteration run's adjusted real time by benchmark name, then lets the console
// reporter print as usual.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // Aggregates, such as means of repetitions, and runs that reported an error are left
            // out of both maps.
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
                // GetTimeUnitMultiplier gives units per second, so 2500 in microseconds becomes
                // 2500 * 1e3 / 1e6 = 2.5 ms.
                m_milliseconds[run.benchmark_name()] =
                    run.GetAdjustedRealTime() * 1e3 /
                    benchmark::GetTimeUnitMultiplier(run.time_unit);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    const std::map<std::string, double>& Times() const { return m_times; }
    const std::map<std::string, double>& Milliseconds() const { return m_milliseconds; }

private:
    std::map<std::string, double> m_times;        // in each benchmark's own unit
    std::map<std::string, double> m_milliseconds; // the same, in milliseconds
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\n%-40s %12s %12s %8s\n", "operation / baseline", "op", "baseline", "ratio");
    for (const auto& pair : bench::RatioPairs()) {
        for (const auto& [name, time] : reporter.Times()) {
            // The slash keeps a pair from matching a longer name: "BM_WholeSave/" does not prefix
            // "BM_WholeSaveBaseline/1000".
            if (name.rfind(pair.operation + "/", 0) != 0) {
                continue;
            }
            // The suffix keeps its slash, e.g. "/10000", so appending it to the baseline name
            // finds the same size.
            const std::string size = name.substr(pair.operation.size());
            const auto base = reporter.Times().find(pair.baseline + size);
            // A missing baseline or a zero time is skipped rather than divided by. The ratio
            // compares raw times, so both sides need the same time unit.
            if (base == reporter.Times().end() || base->second <= 0) {
                continue;
            }
            std::printf("%-40s %12.0f %12.0f %8.2f\n", (name + " / " + pair.baseline).c_str(), time,
                        base->second, time / base->second);
        }
    }
    for (const auto& goal : bench::TimeGoals()) {
        for (const auto& [name, ms] : reporter.Milliseconds()) {
            if (name.rfind(goal.operation + "/", 0) != 0) {
                continue;
            }
            // snprintf cuts a label longer than the buffer instead of overflowing it.
            char label[160];
            std::snprintf(label, sizeof label, "%s / goal %.0f ms", name.c_str(),
                          goal.milliseconds);
            std::printf("%-40s %12.1f %12.1f %8.2f\n", label, ms, goal.milliseconds,
                        ms / goal.milliseconds);
        }
    }
    return 0;
}
