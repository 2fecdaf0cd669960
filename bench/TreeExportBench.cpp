// The tree as pictures: a generated long-form book of 1 000 and 10 000
// items exported into 3000-pixel PNG slices in a temp folder, with the time
// of the whole export and, per slice, the picture's own memory and the
// process's peak resident size.

#include "book/BookXml.h"
#include "editor/FixedBookList.h"
#include "editor/ScriptedUi.h"
#include "editor/TreePicturePlan.h"
#include "editor/ui/CTaleloomView.h"
#include "editor/ui/QtTextMeasure.h"
#include "tests/common/BookGenerator.h"
#include "tests/common/TempDir.h"

#include <QApplication>
#include <sys/resource.h>

#include <benchmark/benchmark.h>

namespace {

QApplication& App() {
    // The offscreen platform is used unless one is already set, so no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // These are static because QApplication keeps argc and argv, so they must outlive it.
    static int argc = 1;
    static char name[] = "export_bench";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

// Every save succeeds and none is ever pending, so the export is not slowed by disk writes.
struct NoSaves final : editor::LocalSaveTarget {
    bool SaveLocal(std::string_view, std::int64_t, const book::CBook&, std::string_view) override {
        return true;
    }
    int CountPendingSaves(std::string_view, std::int64_t) override { return 0; }
};

double PeakResidentMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // On Linux ru_maxrss is in kilobytes, so dividing by 1024 gives MB.
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_ExportTreePictures(benchmark::State& state) {
    App();
    NoSaves saves;
    editor::ScriptedUi ui;
    editor::BookListEntry entry;
    entry.type = 1;
    editor::FixedBookList list(entry);
    // One ScriptedUi serves every UI role the environment asks for.
    const editor::EditorEnvironment env{ui, ui, ui, ui, ui, ui, ui, ui, saves, list};
    const editor::QtTextMeasure measure;
    editor::CTaleloomView view(env, editor::MeasureBoxTexts(measure));
    view.resize(1000, 700);
    view.show();
    auto book = testkit::GenerateBook(static_cast<int>(state.range(0)), 3);
    std::string xml = book::BookToXml(book.get());
    view.Engine().OpenBook(std::move(book), nullptr, 1, std::move(xml));
    // Computed from the same layout only to report the slice counts and sizes; the export itself
    // is what is timed.
    const editor::TreePicturePlan plan = editor::TreePicturePlan::For(
        view.Engine().Layout(), view.Engine().Book()->GetChapterCount());
    testkit::TempDir dir;
    const QString prefix = QString::fromStdString((dir.Path() / "tree").string());
    // Taken before the loop so that the growth counter covers the export alone.
    const double before = PeakResidentMb();
    for (auto _ : state) {
        if (!view.ExportTreePictures(prefix)) {
            state.SkipWithError("the export failed");
            return;
        }
    }
    const double slices = static_cast<double>(plan.slices.size());
    state.counters["slices"] = slices;
    state.counters["width_px"] = plan.width;
    state.counters["height_px"] = plan.height;
    // Seconds per slice.
    state.counters["s_per_slice"] =
        benchmark::Counter(slices * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // One slice's picture: width x 3000 x 4 bytes, the only large buffer.
    state.counters["picture_mb"] = plan.width * 3000.0 * 4.0 / (1024.0 * 1024.0);
    state.counters["peak_rss_mb"] = PeakResidentMb();
    // The peak is a high-water mark: if an earlier step already reached it, the growth reads 0.
    state.counters["peak_growth_mb"] = PeakResidentMb() - before;
}

} // namespace

// Each size is exported exactly once.
BENCHMARK(BM_ExportTreePictures)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_MAIN();
