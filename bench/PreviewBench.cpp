// The phone preview on long books: showing a node deep in a 50 000-item
// book lays out at most ten steps each way, so it must not grow with the
// book; and one repaint of the phone with its skin.
#include "book/CBook.h"
#include "preview/PreviewLayout.h"
#include "preview/ui/CBookPreviewDlg.h"
#include "preview/ui/QtWrappedTextMeasure.h"
#include "shell/ui/ResourceArchive.h"
#include "tests/common/BookGenerator.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <map>

#include <benchmark/benchmark.h>

namespace {

// Qt reads QT_QPA_PLATFORM when the QApplication is built, so the offscreen default is set first,
// and only when the variable is unset or empty. argc and argv are static because QApplication
// keeps references to them for its lifetime.
QApplication& App() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    static int argc = 1;
    static char name[] = "preview_bench";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

// The item farthest from the root along parent links.
int DeepestItem(const book::CBook& book) {
    // Stays -1 for a book with no items.
    int deepest = -1;
    int depthOfDeepest = -1;
    std::map<const book::BookItem*, int> depth;
    for (int i = 0; i < book.GetItemCount(); ++i) {
        const book::BookItem* item = book.GetItemAt(i);
        int d = 0;
        // The depth cap ends the climb even if parent links form a loop.
        for (const book::BookItem* p = item->Parent(); p != nullptr && d < 1000000;
             p = p->Parent()) {
            ++d;
        }
        // The strict comparison keeps the first item found at the greatest depth.
        if (d > depthOfDeepest) {
            depthOfDeepest = d;
            deepest = item->Index();
        }
    }
    return deepest;
}

void BM_PreviewShowNode(benchmark::State& state) {
    App();
    auto book = testkit::GenerateBook(static_cast<int>(state.range(0)), 5);
    const int deep = DeepestItem(*book);
    const preview::QtWrappedTextMeasure measure;
    preview::PreviewLayout layout(measure);
    layout.SetBook(book.get());
    layout.SetClientSize(344, 800);
    for (auto _ : state) {
        layout.ShowNode(deep);
        benchmark::DoNotOptimize(layout.Entries().data());
    }
    // The entry count left by the last ShowNode, reported next to the time.
    state.counters["entries"] = static_cast<double>(layout.Entries().size());
}
BENCHMARK(BM_PreviewShowNode)->Arg(1000)->Arg(50000)->Unit(benchmark::kMicrosecond);

void BM_PreviewRepaint(benchmark::State& state) {
    App();
    // Opened before the dialog is set up, because the setup takes a pointer to the archive's
    // images.
    shell::ResourceArchive::Open(QStringLiteral(TALELOOM_RUNTIME_DIR "/resource.zip"));
    auto book = testkit::GenerateBook(static_cast<int>(state.range(0)), 5);
    preview::CBookPreviewDlg::Setup setup;
    setup.resources = &shell::ResourceArchive::Images();
    setup.defaultSkinPath = QStringLiteral(TALELOOM_RUNTIME_DIR "/images/preview/default.zip");
    preview::CBookPreviewDlg dlg(std::move(setup));
    dlg.resize(344, 800);
    // The node is shown once before the loop, so the loop times only the render.
    dlg.ShowNode(book.get(), DeepestItem(*book));
    // Matches the dialog's size.
    QImage target(344, 800, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        dlg.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_PreviewRepaint)->Arg(50000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
