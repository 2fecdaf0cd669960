// FindAll over generated books of 1 000, 10 000 and 50 000 items (goal:
// under 20 ms at 50 000): a term in many texts, a term in none, and the
// waiting text every generated story wait carries.

#include "editor/SearchReplace.h"
#include "tests/common/BookGenerator.h"

#include <map>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

namespace {

const book::CBook& BookOf(int size) {
    static std::map<int, std::unique_ptr<book::CBook>> books;
    auto& slot = books[size];
    if (!slot) {
        slot = testkit::GenerateBook(size);
    }
    return *slot;
}

void FindAll(benchmark::State& state, const char* term) {
    const book::CBook& book = BookOf(static_cast<int>(state.range(0)));
    std::size_t found = 0;
    for (auto _ : state) {
        const std::vector<editor::SearchResult> results = editor::FindAll(book, term);
        found = results.size();
        benchmark::DoNotOptimize(results.data());
    }
    state.counters["results"] = static_cast<double>(found);
}

void BM_FindAllCommon(benchmark::State& state) {
    FindAll(state, "的");
}
void BM_FindAllAbsent(benchmark::State& state) {
    FindAll(state, "不存在的词语");
}
void BM_FindAllWaits(benchmark::State& state) {
    FindAll(state, "等");
}

} // namespace

BENCHMARK(BM_FindAllCommon)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindAllAbsent)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindAllWaits)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
