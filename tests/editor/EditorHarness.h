#pragma once

#include "editor/EditorEngine.h"
#include "editor/FixedBookList.h"
#include "editor/ScriptedUi.h"
#include "library/CLocalBookStore.h"
#include "library/StoreSaveTarget.h"
#include "tests/common/TempDir.h"

#include <filesystem>
#include <memory>
#include <string>

namespace editortest {

// Fixed measure rectangles: option boxes 240 x 55, text boxes 120 x 77.
inline const editor::MeasureRects kMeasures{{0, 1, 120, 11}, {0, 1, 60, 11}};
inline const ui::Rect kClient{0, 0, 1000, 800};

editor::BookListEntry LongFormEntry();
editor::BookListEntry SinglePieceEntry();

// An editor engine with every part real: the local book store in a temp
// folder, scripted dialogs that record what they show, and a fixed book-list
// entry (long-form, nothing submitted or published, unless changed).
class EditorHarness {
public:
    static constexpr const char* kAccount = "author@example.com";

    explicit EditorHarness(std::optional<editor::BookListEntry> entry = LongFormEntry());

    // Opens a book given in the notation of BookNotation.h (or as a book),
    // with its XML text as the first undo snapshot.
    void Open(const std::string& notation);
    void Open(std::unique_ptr<book::CBook> book);

    editor::EditorEngine& Engine() { return *m_engine; }
    editor::ScriptedUi& Ui() { return m_ui; }
    editor::FixedBookList& BookList() { return m_bookList; }
    book::CBook& Book() { return *m_engine->Book(); }
    std::string Describe() const;
    std::string Xml() const;

    // Runs a command from the context menu on `key`.
    void Run(int key, Command command);

    // Makes every local save fail (a plain file stands where the account
    // folder must go), or succeed again.
    void BlockSaves(bool blocked);
    int PendingSaves();
    // The text of the newest pending save of the open book, "" for none.
    std::string NewestSaveText();
    // Adds pending save files without going through the engine.
    void AddPendingSaves(int count);
    // Makes the next `count` local saves fail before they touch the folder,
    // as a full disk would; later ones succeed again.
    void FailNextSaves(int count) { m_flaky.failures = count; }

private:
    // The real folder store with saves that can be made to fail.
    struct FlakySaveTarget final : editor::LocalSaveTarget {
        explicit FlakySaveTarget(editor::LocalSaveTarget& real) : real(real) {}
        bool SaveLocal(std::string_view account, std::int64_t bookId, const book::CBook& book,
                       std::string_view xml) override {
            if (failures > 0) {
                --failures;
                return false;
            }
            return real.SaveLocal(account, bookId, book, xml);
        }
        int CountPendingSaves(std::string_view account, std::int64_t bookId) override {
            return real.CountPendingSaves(account, bookId);
        }
        std::vector<std::string> TakeSetAsideSaves() override { return real.TakeSetAsideSaves(); }
        editor::LocalSaveTarget& real;
        int failures = 0;
    };

    // A fresh folder for the local saves, in memory (/dev/shm) where the
    // machine has it: the saves are real files, without waiting for a disk.
    class SaveFolder {
    public:
        SaveFolder();
        ~SaveFolder();
        SaveFolder(const SaveFolder&) = delete;
        SaveFolder& operator=(const SaveFolder&) = delete;
        const std::filesystem::path& Path() const { return m_path; }

    private:
        std::filesystem::path m_path;
    };

    SaveFolder m_dir;
    library::CLocalBookStore m_store;
    library::StoreSaveTarget m_target{m_store};
    FlakySaveTarget m_flaky{m_target};
    editor::ScriptedUi m_ui;
    editor::FixedBookList m_bookList;
    std::unique_ptr<editor::EditorEngine> m_engine;
};

// The chapter bands of a layout of `book` (chapters renumbered): "" when they
// hold, else the first broken one:
// - bands follow one another without gap or overlap, each below the title
//   and taller than zero, chapter 0 first;
// - every box lies within the band of the chapter its group opens, so no
//   box sits in (or beyond) another chapter's band.
std::string CheckChapterBands(const editor::TreeLayout& layout, const book::CBook& book);

// The invariants every state of the editor keeps; "" when they hold, else a
// description of the first broken one:
// - every link (next, option, continue, jump) leads to an item of the book,
//   and parents mirror the next, option and continue links exactly;
// - no branch has more than four options or an option twice;
// - the jump map and its reverse match the jump links;
// - the layout places every item reachable from the first item once, a proxy
//   box for each of their jumps, and nothing else;
// - the chapter bands are stacked as CheckChapterBands says;
// - the open-end index is that of the book as it is;
// - the XML text loads again, and loading and writing it once more gives the
//   same text (a link-less "next", "jump" or "select" of the first text is
//   dropped by the loader, so the first text may differ in exactly those).
std::string CheckInvariants(const editor::EditorEngine& engine);

} // namespace editortest
