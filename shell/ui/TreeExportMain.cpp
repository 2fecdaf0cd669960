/*
 * Runs the --export-tree command line. Parse checks the arguments, then the book file is loaded. A
 * CTaleloomView is built on Qt's offscreen platform over a ScriptedUi, a save target that stores
 * nothing and a one-entry book list. The view is sized, shown and given the book, and
 * ExportTreePictures writes the pictures under the prefix. Written paths go to stdout, and a
 * failure ends in one stderr line and exit code 1.
 */
#include "shell/ui/TreeExportMain.h"

#include "book/BookFile.h"
#include "book/BookXml.h"
#include "editor/EditScript.h"
#include "editor/FixedBookList.h"
#include "editor/ScriptedUi.h"
#include "editor/TreeLayout.h"
#include "editor/ui/CTaleloomView.h"
#include "editor/ui/QtTextMeasure.h"
#include "shell/ui/TaleloomApp.h"

#include <QApplication>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace shell {

namespace {

constexpr const char* kOption = "--export-tree";
constexpr const char* kUsage =
    "usage: taleloom --export-tree BOOK_FILE PREFIX [--long] [--width W]";
constexpr int kDefaultWidth = 1008;
constexpr int kViewHeight = 800;
constexpr int kMaxWidth = 32767;

// Prints the single error line with the program's prefix and returns exit code 1, so callers can
// return it directly.
int Fail(const std::string& message) {
    std::cerr << "taleloom: " << message << '\n';
    return 1;
}

// The drawing reads nothing from a store and saves nothing.
class NoSaveTarget final : public editor::LocalSaveTarget {
public:
    bool SaveLocal(std::string_view, std::int64_t, const book::CBook&, std::string_view) override {
        return false;
    }
    int CountPendingSaves(std::string_view, std::int64_t) override { return 0; }
};

struct Arguments {
    std::string bookFile;
    std::string prefix;
    bool longForm = false;
    int width = kDefaultWidth;
};

// Options may come before, between or after the two positional arguments. A "--width" with nothing
// after it falls through to the unknown-option branch and fails, as does any other unknown "--"
// word. A width that ParseWholeNumber rejects, or one outside 1..kMaxWidth, also fails.
bool Parse(const std::vector<std::string>& args, Arguments& parsed) {
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--long") {
            parsed.longForm = true;
        } else if (args[i] == "--width" && i + 1 < args.size()) {
            if (!editor::ParseWholeNumber(args[++i], parsed.width) || parsed.width < 1 ||
                parsed.width > kMaxWidth) {
                return false;
            }
        } else if (args[i].starts_with("--")) {
            return false;
        } else {
            positional.push_back(args[i]);
        }
    }
    if (positional.size() != 2 || positional[0].empty() || positional[1].empty()) {
        return false;
    }
    parsed.bookFile = positional[0];
    parsed.prefix = positional[1];
    return true;
}

} // namespace

bool IsTreeExportCommand(int argc, char** argv) {
    return argc >= 2 && std::strcmp(argv[1], kOption) == 0;
}

int RunTreeExport(int argc, char** argv) {
    Arguments args;
    // argv + 2 skips the program name and the --export-tree option itself.
    if (!Parse(std::vector<std::string>(argv + 2, argv + argc), args)) {
        std::cerr << kUsage << '\n';
        return 1;
    }
    std::string error;
    std::unique_ptr<book::CBook> book = book::LoadBookFile(args.bookFile, error);
    if (!book) {
        return Fail(error);
    }
    // No window: the same drawing on the offscreen platform. Qt's own notes
    // (a missing runtime folder and the like) would break the one-line
    // error a script reads.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Only critical and fatal messages get through, each as a prefixed stderr line; everything
    // else Qt reports is dropped.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtCriticalMsg || type == QtFatalMsg) {
            std::cerr << "taleloom: " << text.toStdString() << '\n';
        }
    });
    UseBundledFontConfig();
    // Qt sees only the program name, so the export arguments are never taken as Qt options. qtArgc
    // must outlive `app`, which keeps a reference to it.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);

    editor::ScriptedUi ui;
    NoSaveTarget target;
    editor::BookListEntry entry;
    // --long selects book type 1 and otherwise 0; the same type goes to OpenBook below.
    entry.type = args.longForm ? 1 : 0;
    entry.lastPublishedChapter = -1;
    entry.lastSubmittedChapter = -1;
    editor::FixedBookList list(entry);
    const editor::EditorEnvironment environment{ui, ui, ui, ui, ui, ui, ui, ui, target, list};
    const editor::QtTextMeasure measure;
    editor::CTaleloomView view(environment, editor::MeasureBoxTexts(measure));
    view.resize(args.width, kViewHeight);
    view.show();
    // Lets the resize and show events be handled before the book is opened.
    QApplication::processEvents();
    std::string xml = book::BookToXml(book.get());
    view.Engine().OpenBook(std::move(book), nullptr, entry.type, std::move(xml));

    QStringList written;
    const bool ok = view.ExportTreePictures(QString::fromStdString(args.prefix), &written);
    // Paths are printed even when the export fails, and stdout is flushed before the error line,
    // so a script sees which files exist.
    for (const QString& file : written) {
        std::cout << file.toStdString() << '\n';
    }
    std::cout.flush();
    if (!ok) {
        std::string message = "cannot write the pictures";
        // The last line the scripted UI recorded is the message the view would have shown, giving
        // for example "cannot write the pictures (X)".
        if (!ui.Transcript().empty()) {
            message += " (" + ui.Transcript().back() + ")";
        }
        return Fail(message);
    }
    return 0;
}

} // namespace shell
