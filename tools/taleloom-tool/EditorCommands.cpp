/*
 * Implements the layout and edit commands by running the editor engine without a window. Both
 * commands load a book file and keep its raw XML text next to the parsed book. They build an
 * editor environment whose eight UI roles are all one ScriptedUi, with a local book store inside a
 * throwaway temp folder and a one-entry book list, and then open the book in an EditorEngine.
 * Layout prints the engine's computed boxes, chapter bands and open ends. Edit runs a script
 * against the engine and prints the UI transcript followed by the final book XML.
 */
#include "tools/taleloom-tool/EditorCommands.h"

#include "book/BookXml.h"
#include "book/FileAccess.h"
#include "editor/EditScript.h"
#include "editor/EditorEngine.h"
#include "editor/FixedBookList.h"
#include "editor/ScriptedUi.h"
#include "library/StoreSaveTarget.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>

namespace tool {

namespace {

constexpr const char* kLayoutUsage =
    "layout FILE --client W,H --wide L,T,R,B --narrow L,T,R,B [--long]";
constexpr const char* kEditUsage = "edit FILE SCRIPT [--long]";
// The account the headless editor saves under, in its own temp store.
constexpr const char* kToolAccount = "taleloom-tool";

// Runtime failures print one prefixed line to standard error and give exit status 1, which keeps
// them apart from the status 2 that Usage gives for a malformed command line.
int Fail(const std::string& message) {
    std::cerr << "taleloom-tool: " << message << '\n';
    return 1;
}

int Usage(const char* usage) {
    std::cerr << "usage: taleloom-tool " << usage << '\n';
    return 2;
}

// "a,b,c,d" with exactly `count` whole numbers.
bool ParseList(const std::string& text, std::size_t count, std::vector<int>& values) {
    values.clear();
    std::stringstream stream(text);
    std::string field;
    // Each comma-separated field must pass editor::ParseWholeNumber, and the first field that
    // fails makes the whole list fail.
    while (std::getline(stream, field, ',')) {
        int value = 0;
        if (!editor::ParseWholeNumber(field, value)) {
            return false;
        }
        values.push_back(value);
    }
    // getline yields no empty trailing field, so the final comma needs its own check. With count
    // 2: "3,4" passes, "3,4,5" fails on size, "3,4," reads two fields but fails on its last comma,
    // and "" reads no fields and fails on size.
    return values.size() == count && (text.empty() || text.back() != ',');
}

// The raw file text is handed back as well, because OpenBook takes it along with the parsed book.
// On failure the result is null and error holds a message naming the path.
std::unique_ptr<book::CBook> LoadBook(const std::string& path, std::string& text,
                                      std::string& error) {
    core::Buffer bytes;
    if (!book::ReadWholeFile(path, bytes)) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    text.assign(bytes.View());
    std::string reason;
    auto loaded = book::BookFromXml(text, &reason);
    if (!loaded) {
        error = path + " is not a book: " + reason;
    }
    return loaded;
}

// The fixed book list's single entry uses the same longForm choice of 1 or 0 that both commands
// pass to OpenBook, so the list and the opened book agree.
editor::BookListEntry EntryFor(bool longForm) {
    editor::BookListEntry entry;
    entry.type = longForm ? 1 : 0;
    entry.reviewState = 0;
    entry.published = 0;
    entry.lastPublishedChapter = -1;
    entry.lastSubmittedChapter = -1;
    return entry;
}

std::string RectText(const ui::Rect& rect) {
    return std::to_string(rect.left) + " " + std::to_string(rect.top) + " " +
           std::to_string(rect.right) + " " + std::to_string(rect.bottom);
}

// A folder under the system temp folder, removed with its content at the end.
class TempFolder {
public:
    // mkdtemp replaces the XXXXXX in place with a unique suffix and creates the folder. On failure
    // m_path stays empty, which callers can test through Path.
    TempFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "taleloom-edit-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            m_path = pattern;
        }
    }
    // Removal errors are swallowed so the destructor cannot throw. An empty path means nothing was
    // created, so nothing is removed.
    ~TempFolder() {
        if (!m_path.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_path, ignored);
        }
    }
    // Copies are forbidden so that only one object owns the folder and removes it.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

} // namespace

// Options may come in any order. The first argument that does not start with a dash is FILE, and
// any further such argument is a usage error.
int Layout(const std::vector<std::string>& args) {
    std::optional<std::string> file;
    std::vector<int> client;
    std::vector<int> wide;
    std::vector<int> narrow;
    bool longForm = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Advances i past the option's value so that the loop does not read it as an argument. It
        // returns null when the option is the last argument.
        auto value = [&]() -> const std::string* {
            return i + 1 < args.size() ? &args[++i] : nullptr;
        };
        if (arg == "--long") {
            longForm = true;
        } else if (arg == "--client" || arg == "--wide" || arg == "--narrow") {
            const std::string* text = value();
            // --client takes two numbers (width, height), while --wide and --narrow take four
            // (left, top, right, bottom). A repeated option replaces the earlier values.
            std::vector<int>& into = arg == "--client" ? client : arg == "--wide" ? wide : narrow;
            if (text == nullptr || !ParseList(*text, arg == "--client" ? 2 : 4, into)) {
                return Usage(kLayoutUsage);
            }
        } else if (!file && (arg.empty() || arg[0] != '-')) {
            file = arg;
        } else {
            return Usage(kLayoutUsage);
        }
    }
    if (!file || client.empty() || wide.empty() || narrow.empty()) {
        return Usage(kLayoutUsage);
    }
    // Only the client size is range-checked. It becomes the rectangle from 0,0 to W,H.
    if (client[0] < 0 || client[1] < 0) {
        return Fail("the client size must not be negative");
    }
    std::string text;
    std::string error;
    auto loaded = LoadBook(*file, text, error);
    if (!loaded) {
        return Fail(error);
    }

    editor::ScriptedUi ui;
    editor::FixedBookList bookList(EntryFor(longForm));
    TempFolder folder;
    library::CLocalBookStore localStore(folder.Path() / "books", folder.Path() / "trash");
    library::StoreSaveTarget store(localStore);
    const editor::EditorEnvironment environment{ui, ui, ui, ui, ui, ui, ui, ui, store, bookList};
    const editor::MeasureRects measures{{wide[0], wide[1], wide[2], wide[3]},
                                        {narrow[0], narrow[1], narrow[2], narrow[3]}};
    editor::EditorEngine engine(environment, measures);
    engine.SetClientRect({0, 0, client[0], client[1]});
    engine.OpenBook(std::move(loaded), nullptr, longForm ? 1 : 0, std::move(text));

    // Output is built in memory and written in one go, and a failed flush becomes status 1. Boxes
    // come in SortedKeys order, then the chapter bands, then the open ends, each line tagged box,
    // band or open.
    std::ostringstream out;
    const editor::TreeLayout& layout = engine.Layout();
    for (int key : layout.SortedKeys()) {
        out << "box " << key << ' ' << RectText(*layout.FindBox(key)) << '\n';
    }
    for (const auto& [chapter, band] : layout.ChapterBands()) {
        out << "band " << chapter << ' ' << RectText(band) << '\n';
    }
    for (const auto& [index, kind] : engine.OpenEnds().Entries()) {
        out << "open " << index << ' ' << kind << '\n';
    }
    std::cout << out.str();
    return std::cout.flush() ? 0 : Fail("cannot write to standard output");
}

// Exactly two non-option arguments are needed, the book first and the script second. --long is the
// only option accepted.
int Edit(const std::vector<std::string>& args) {
    std::vector<std::string> files;
    bool longForm = false;
    for (const std::string& arg : args) {
        if (arg == "--long") {
            longForm = true;
        } else if (!arg.empty() && arg[0] == '-') {
            return Usage(kEditUsage);
        } else {
            files.push_back(arg);
        }
    }
    if (files.size() != 2) {
        return Usage(kEditUsage);
    }
    std::string text;
    std::string error;
    auto loaded = LoadBook(files[0], text, error);
    if (!loaded) {
        return Fail(error);
    }
    core::Buffer scriptBytes;
    if (!book::ReadWholeFile(files[1], scriptBytes)) {
        return Fail("cannot read " + files[1] + ": " + std::strerror(errno));
    }

    editor::ScriptedUi ui;
    editor::FixedBookList bookList(EntryFor(longForm));
    TempFolder folder;
    // Edit refuses to run without the temp folder, because the editor's saves go into the local
    // store rooted there.
    if (folder.Path().empty()) {
        return Fail("cannot make a temporary folder for the local saves");
    }
    library::CLocalBookStore localStore(folder.Path() / "books", folder.Path() / "trash");
    library::StoreSaveTarget store(localStore);
    const editor::EditorEnvironment environment{ui, ui, ui, ui, ui, ui, ui, ui, store, bookList};
    // The layout only decides which open ends can be reached; any plausible
    // measure will do.
    const editor::MeasureRects measures{{0, 1, 120, 11}, {0, 1, 60, 11}};
    editor::EditorEngine engine(environment, measures);
    // The account is set before the book is opened and the script runs, so any save made during
    // the script is filed under kToolAccount.
    engine.SetAccount(kToolAccount);
    engine.SetClientRect({0, 0, 1200, 800});
    engine.OpenBook(std::move(loaded), nullptr, longForm ? 1 : 0, std::move(text));

    editor::EditScript script(engine, ui);
    // A script error ends the command with status 1 and names the script file. Nothing is printed
    // to standard output in that case.
    if (!script.Run(scriptBytes.View(), error)) {
        return Fail(files[1] + ": " + error);
    }
    // Answers that the script supplied but the editor never asked for only produce a note on
    // standard error. The exit status stays 0.
    if (ui.HasUnusedAnswers()) {
        std::cerr << "taleloom-tool: note: some answers of " << files[1] << " were not used\n";
    }

    std::ostringstream out;
    for (const std::string& shown : ui.Transcript()) {
        out << shown << '\n';
    }
    // A line holding only --- separates the transcript from the final XML, so a reader can split
    // the two parts.
    out << "---\n" << book::BookToXml(engine.Book());
    std::cout << out.str();
    return std::cout.flush() ? 0 : Fail("cannot write to standard output");
}

} // namespace tool
