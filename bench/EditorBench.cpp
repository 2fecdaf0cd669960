// The editor engine on generated books of 1 000, 10 000 and 50 000 items:
// the layout, the whole commit of one edit (layout, local save with its
// durable write, undo snapshot, open ends), of one change of the tree's
// shape, and Undo.

#include "bench/BenchRatios.h"
#include "book/BookXml.h"
#include "editor/EditorEngine.h"
#include "editor/FixedBookList.h"
#include "editor/ScriptedUi.h"
#include "library/CLocalBookStore.h"
#include "library/StoreSaveTarget.h"
#include "tests/common/BookGenerator.h"
#include "tests/common/TempDir.h"

#include <map>
#include <memory>

#include <benchmark/benchmark.h>

namespace {

const editor::MeasureRects kMeasures{{0, 1, 120, 11}, {0, 1, 60, 11}};

// An engine with a generated book open, saving into the local book store in
// a temp folder on disk (each save is flushed to the disk, as in the program).
struct EditorFixture {
    explicit EditorFixture(int size)
        : localStore(dir.Path()), store(localStore),
          bookList(editor::BookListEntry{1, 0, -1, 0, -1, 0, 0, "bench"}),
          engine(editor::EditorEnvironment{ui, ui, ui, ui, ui, ui, ui, ui, store, bookList},
                 kMeasures) {
        // Opened from its text, as the author's books are.
        std::string xml = book::BookToXml(testkit::GenerateBook(size).get());
        engine.SetAccount("bench@example.com");
        engine.SetClientRect({0, 0, 1200, 800});
        auto book = book::BookFromXml(xml);
        engine.OpenBook(std::move(book), nullptr, 1, std::move(xml));
    }

    testkit::TempDir dir;
    editor::ScriptedUi ui;
    library::CLocalBookStore localStore;
    library::StoreSaveTarget store;
    editor::FixedBookList bookList;
    editor::EditorEngine engine;
};

EditorFixture& FixtureFor(int size) {
    static std::map<int, std::unique_ptr<EditorFixture>> fixtures;
    auto& slot = fixtures[size];
    if (!slot) {
        slot = std::make_unique<EditorFixture>(size);
    }
    return *slot;
}

// What the upload and clean-up threads do between two edits in the program:
// the pending saves reach the server and the confirmed ones are pruned. A
// folder that only grows would time the listing of thousands of files.
void Drain(EditorFixture& f) {
    const std::int64_t bookId = f.engine.Book()->GetId();
    f.localStore.DeleteFiles(f.localStore.ListFiles("bench@example.com", bookId, "*.pbf", false));
}

void SetItems(benchmark::State& state, const book::CBook& book) {
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * book.GetItemCount());
}

// An open end of the book, or null.
book::BookItem* OpenEnd(EditorFixture& f) {
    for (const auto& [index, kind] : f.engine.OpenEnds().Entries()) {
        book::BookItem* item = f.engine.Book()->FindItem(index);
        if (item != nullptr && item->Action() == book::kActionNone) {
            return item;
        }
    }
    return nullptr;
}

// The whole layout from scratch, as after a change of the tree's shape: the
// chapters numbered, then every box placed (the engine keeps its layout over
// edits of texts alone).
void BM_RebuildLayout(benchmark::State& state) {
    EditorFixture& f = FixtureFor(static_cast<int>(state.range(0)));
    book::CBook& book = *f.engine.Book();
    editor::TreeLayout layout;
    for (auto _ : state) {
        book.RenumberChapters();
        layout.Rebuild(book, f.engine.ClientRect(), kMeasures);
        benchmark::DoNotOptimize(layout.BoxCount());
    }
    SetItems(state, book);
}

// The bare cost of visiting the tree: renumbering the chapters and one walk.
void BM_TreeWalk(benchmark::State& state) {
    EditorFixture& f = FixtureFor(static_cast<int>(state.range(0)));
    book::CBook& book = *f.engine.Book();
    for (auto _ : state) {
        book.RenumberChapters();
        int visited = 0;
        book.Walk(book.FindItem(book.GetFirstIndex()), [&](book::BookItem*, book::BookItem*) {
            ++visited;
            return 0;
        });
        benchmark::DoNotOptimize(visited);
    }
    SetItems(state, book);
}

// One edit as the author makes it: a text changes, then the commit runs.
void BM_CommitTreeChange(benchmark::State& state) {
    EditorFixture& f = FixtureFor(static_cast<int>(state.range(0)));
    book::CBook& book = *f.engine.Book();
    book::BookItem* item = book.FindItem(book.GetFirstIndex());
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Drain(f);
        state.ResumeTiming();
        book.SetText(item, "开启剧情" + std::to_string(++round));
        benchmark::DoNotOptimize(f.engine.CommitTreeChange(-1, 0, -1));
    }
    SetItems(state, book);
    // What the undo history holds once full, against the whole texts it
    // stands for.
    const editor::UndoHistory& history = f.engine.History();
    state.counters["undo_MB"] = static_cast<double>(history.StoredBytes()) / 1e6;
    state.counters["texts_MB"] =
        static_cast<double>((history.Size() + 1) * history.LastSnapshot().size()) / 1e6;
}

// One change of the tree's shape, then the commit, which then numbers the
// chapters, lays the book out and finds its open ends again: a jump at an
// open end gets a target, and loses it the next time.
void BM_CommitShapeChange(benchmark::State& state) {
    EditorFixture& f = FixtureFor(static_cast<int>(state.range(0)));
    book::CBook& book = *f.engine.Book();
    book::BookItem* end = OpenEnd(f);
    if (end == nullptr) {
        state.SkipWithError("no open end");
        return;
    }
    book::BookItem* target = book.FindItem(book.GetFirstIndex());
    bool jumps = false;
    for (auto _ : state) {
        state.PauseTiming();
        Drain(f);
        state.ResumeTiming();
        jumps = !jumps;
        book.SetJump(end, jumps ? target : nullptr);
        benchmark::DoNotOptimize(f.engine.CommitTreeChange(-1, 0, -1));
    }
    // The open end as it was, for the benchmarks that follow.
    book.SetActionType(end, book::kActionNone);
    f.engine.CommitTreeChange(-1, 0, -1);
    Drain(f);
    SetItems(state, book);
}

// Undo of one edit of a text: the edit and its commit happen outside the
// timing, then Undo takes the book back (restore, layout kept, the local
// save of the restored text).
void BM_Undo(benchmark::State& state) {
    EditorFixture& f = FixtureFor(static_cast<int>(state.range(0)));
    book::CBook& book = *f.engine.Book();
    book::BookItem* item = book.FindItem(book.GetFirstIndex());
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        book.SetText(item, "撤销前" + std::to_string(++round));
        f.engine.CommitTreeChange(-1, 0, -1);
        Drain(f);
        state.ResumeTiming();
        f.engine.Undo();
    }
    SetItems(state, *f.engine.Book());
}

// Undo of a change of the tree's shape (a jump at an open end gets a
// target): the chapters are numbered and the book laid out again, as the
// commit of the change did.
void BM_UndoShapeChange(benchmark::State& state) {
    EditorFixture& f = FixtureFor(static_cast<int>(state.range(0)));
    book::CBook& book = *f.engine.Book();
    book::BookItem* end = OpenEnd(f);
    if (end == nullptr) {
        state.SkipWithError("no open end");
        return;
    }
    book::BookItem* target = book.FindItem(book.GetFirstIndex());
    for (auto _ : state) {
        state.PauseTiming();
        book.SetJump(end, target);
        f.engine.CommitTreeChange(-1, 0, -1);
        Drain(f);
        state.ResumeTiming();
        f.engine.Undo();
    }
    SetItems(state, *f.engine.Book());
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_RebuildLayout)->Apply(Sizes);
BENCHMARK(BM_TreeWalk)->Apply(Sizes);
BENCHMARK(BM_CommitTreeChange)->Apply(Sizes);
BENCHMARK(BM_CommitShapeChange)->Apply(Sizes);
BENCHMARK(BM_Undo)->Apply(Sizes);
BENCHMARK(BM_UndoShapeChange)->Apply(Sizes);

// The commit against the bare save of the same book (XML, cipher, durable
// write: BookBench.cpp), Undo against the commit of one edit and against
// loading the text it restores.
const bool kRatios = bench::AddRatio("BM_RebuildLayout", "BM_TreeWalk") &&
                     bench::AddRatio("BM_CommitTreeChange", "BM_WholeSave") &&
                     bench::AddRatio("BM_CommitTreeChange", "BM_WholeSaveBaseline") &&
                     bench::AddRatio("BM_CommitShapeChange", "BM_WholeSaveBaseline") &&
                     bench::AddRatio("BM_Undo", "BM_CommitTreeChange") &&
                     bench::AddRatio("BM_Undo", "BM_BookFromXml") &&
                     bench::AddRatio("BM_UndoShapeChange", "BM_CommitShapeChange");

} // namespace
