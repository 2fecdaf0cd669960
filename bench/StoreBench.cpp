// A local save of a generated 10 000-item book through the store, against the
// bare cost of the same work (pugixml's save of the parsed book, Blowfish
// with a ready key and a durable write: BM_WholeSaveBaseline).

#include "bench/BenchRatios.h"
#include "book/BookXml.h"
#include "library/CLocalBookStore.h"
#include "tests/common/BookGenerator.h"
#include "tests/common/TempDir.h"

#include <memory>

#include <benchmark/benchmark.h>

namespace {

void BM_SaveLocal(benchmark::State& state) {
    const auto book = testkit::GenerateBook(static_cast<int>(state.range(0)));
    testkit::TempDir dir;
    library::CLocalBookStore store(dir / "QTN");
    const std::filesystem::path folder = store.BookFolder("bench@yarnly", 1);
    for (auto _ : state) {
        std::string name;
        if (!store.SaveLocal("bench@yarnly", 1, book.get(), &name)) {
            state.SkipWithError("SaveLocal failed");
            break;
        }
        // Every save is a new file; keep the folder as small as the
        // baseline's, outside the measured time.
        state.PauseTiming();
        std::filesystem::remove(folder / name);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(
        static_cast<int64_t>(state.iterations() * book::BookToXml(book.get()).size()));
}

BENCHMARK(BM_SaveLocal)->Arg(10000)->Unit(benchmark::kMicrosecond);

const bool kRatios = bench::AddRatio("BM_SaveLocal", "BM_WholeSaveBaseline");

} // namespace
