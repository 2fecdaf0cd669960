// Paint time of one viewport of the story tree view. The view draws only
// the boxes near the viewport, so the time must not grow with the book.
// Also the whole opening of a local save, as the author waits for it.
#include "bench/BenchRatios.h"
#include "book/BookXml.h"
#include "book/FileAccess.h"
#include "book/LocalCipher.h"
#include "editor/FixedBookList.h"
#include "editor/ScriptedUi.h"
#include "editor/ui/CTaleloomView.h"
#include "editor/ui/QtTextMeasure.h"
#include "library/CLocalBookStore.h"
#include "library/StoreSaveTarget.h"
#include "support/core/Buffer.h"
#include "tests/common/BookGenerator.h"
#include "tests/common/TempDir.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

QApplication& App() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    static int argc = 1;
    static char name[] = "view_bench";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

// Saves go nowhere: painting is what is measured.
struct NoSaves final : editor::LocalSaveTarget {
    bool SaveLocal(std::string_view, std::int64_t, const book::CBook&, std::string_view) override {
        return true;
    }
    int CountPendingSaves(std::string_view, std::int64_t) override { return 0; }
};

// A shown 1000 x 700 story view of a long-form book, saving into `saves`.
struct ShownView {
    explicit ShownView(editor::LocalSaveTarget& saves)
        : list{LongForm()}, env{ui, ui, ui, ui, ui, ui, ui, ui, saves, list},
          view(env, editor::MeasureBoxTexts(measure)) {
        view.resize(1000, 700);
        view.show();
    }
    static editor::BookListEntry LongForm() {
        editor::BookListEntry entry;
        entry.type = 1;
        return entry;
    }

    editor::ScriptedUi ui;
    editor::FixedBookList list;
    const editor::EditorEnvironment env;
    const editor::QtTextMeasure measure;
    editor::CTaleloomView view;
};

// Where the painted viewport lies in the tree.
enum class Place { Middle, Top };

void PaintViewport(benchmark::State& state, Place place) {
    App();
    NoSaves saves;
    ShownView fixture(saves);
    editor::CTaleloomView& view = fixture.view;
    auto book = testkit::GenerateBook(static_cast<int>(state.range(0)), 3);
    std::string xml = book::BookToXml(book.get());
    view.Engine().OpenBook(std::move(book), nullptr, 1, std::move(xml));
    const auto& keys = view.Engine().Layout().SortedKeys();
    if (place == Place::Middle) {
        // The box in the middle of the key list, so that the viewport is
        // full of boxes whatever the size.
        const ui::Rect* box = view.Engine().Layout().FindBox(keys[keys.size() / 2]);
        view.SetScrollOffset(QPoint(-(box->left - 500), -(box->top - 350)));
    } else {
        // The title box and the book's first items: the same picture for
        // every size, so any difference is the cost of the book's size.
        const ui::Rect& title = view.Engine().Layout().TitleBox();
        view.SetScrollOffset(QPoint(-(title.left + title.Width() / 2 - 500), 0));
    }
    QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        view.viewport()->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["boxes"] = static_cast<double>(view.Engine().Layout().BoxCount());
    int shown = 0;
    for (int key : keys) {
        shown += view.NodeRectInViewport(key).intersects(view.viewport()->rect()) ? 1 : 0;
    }
    state.counters["visible"] = shown;
    state.counters["chapters"] = static_cast<double>(view.Engine().Layout().ChapterBands().size());
    state.counters["open_ends"] = static_cast<double>(view.Engine().OpenEnds().Entries().size());
}

// Opening a book from its newest local save: read the file, decipher,
// parse, then the engine's opening (layout, open-end index, undo history)
// with the view's statistics and status, and the first paint. The book
// opened before is closed on the way, as in the program.
void OpenLocalSave(benchmark::State& state) {
    App();
    constexpr const char* kAccount = "bench@example.com";
    testkit::TempDir dir;
    library::CLocalBookStore store(dir.Path());
    library::StoreSaveTarget saves(store);
    ShownView fixture(saves);
    editor::CTaleloomView& view = fixture.view;
    view.Engine().SetAccount(kAccount);
    // The save an earlier session left: opened once, so its one-time
    // conversions are done and marked, as in every book opened before.
    auto book = testkit::GenerateBook(static_cast<int>(state.range(0)), 3);
    const std::int64_t id = book->GetId();
    std::string xml = book::BookToXml(book.get());
    view.Engine().OpenBook(std::move(book), nullptr, 1, std::move(xml));
    if (!view.Engine().SaveBookLocally(true)) {
        state.SkipWithError("cannot save the book");
        return;
    }
    const auto saved = store.ListFiles(kAccount, id, "*.pbf", true);
    const std::filesystem::path path = store.BookFolderPath(kAccount, id) / saved.front().fileName;
    QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        core::Buffer bytes;
        if (!book::ReadWholeFile(path, bytes) || !book::DecryptLocalData(bytes)) {
            state.SkipWithError("cannot read the save");
            return;
        }
        std::string text(book::PlainText(bytes));
        std::unique_ptr<book::CBook> loaded = book::BookFromXml(text);
        view.Engine().OpenBook(std::move(loaded), nullptr, 1, std::move(text));
        view.viewport()->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["boxes"] = static_cast<double>(view.Engine().Layout().BoxCount());
}

} // namespace

void BM_OpenLocalSave(benchmark::State& state) {
    OpenLocalSave(state);
}

void BM_PaintViewport(benchmark::State& state) {
    PaintViewport(state, Place::Middle);
}

void BM_PaintBookTop(benchmark::State& state) {
    PaintViewport(state, Place::Top);
}

BENCHMARK(BM_PaintViewport)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintBookTop)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenLocalSave)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

namespace {

// The author waits at most 150 ms for a book of 50 000 items to open.
const bool kGoals = bench::AddGoal("BM_OpenLocalSave", 150);

} // namespace
