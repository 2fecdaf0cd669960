// Runs the benchmarks, then prints each measured operation against its
// baseline (the bare cost of the same work), so we see how close we are to
// the limit. Pairs are named "<operation>/<size>" and "<baseline>/<size>".

#include "bench/BenchRatios.h"

#include <cstdio>
#include <map>
#include <string>

#include <benchmark/benchmark.h>

namespace {

class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    const std::map<std::string, double>& Times() const { return m_times; }

private:
    std::map<std::string, double> m_times;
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
            if (name.rfind(pair.operation + "/", 0) != 0) {
                continue;
            }
            const std::string size = name.substr(pair.operation.size());
            const auto base = reporter.Times().find(pair.baseline + size);
            if (base == reporter.Times().end() || base->second <= 0) {
                continue;
            }
            std::printf("%-40s %12.0f %12.0f %8.2f\n", (name + " / " + pair.baseline).c_str(), time,
                        base->second, time / base->second);
        }
    }
    return 0;
}
