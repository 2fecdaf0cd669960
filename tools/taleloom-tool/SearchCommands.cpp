/*
 * Implements the find and replace commands over a book loaded with LoadBookFile and searched with
 * editor::FindAll. Find only prints the rows it gets. Replace passes those rows to ReplaceRows
 * with a lock check built from --published-through, prints each row's status, and writes the
 * changed book XML to OUT when at least one item changed.
 */
#include "tools/taleloom-tool/SearchCommands.h"

#include "book/BookFile.h"
#include "book/BookXml.h"
#include "book/FileAccess.h"
#include "editor/EditScript.h"
#include "editor/ScriptedUi.h"
#include "editor/SearchReplace.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <optional>

namespace tool {

namespace {

constexpr const char* kFindUsage = "find FILE TERM";
constexpr const char* kReplaceUsage = "replace FILE FIND REPLACE -o OUT [--published-through L]";
// The exit status of a replacement that left some items unchanged.
constexpr int kSomeFailed = 3;

int Fail(const std::string& message) {
    std::cerr << "taleloom-tool: " << message << '\n';
    return 1;
}

int Usage(const char* usage) {
    std::cerr << "usage: taleloom-tool " << usage << '\n';
    return 2;
}

} // namespace

int Find(const std::vector<std::string>& args) {
    if (args.size() != 2) {
        return Usage(kFindUsage);
    }
    std::string error;
    const auto book = book::LoadBookFile(args[0], error);
    if (!book) {
        return Fail(error);
    }
    // An empty label prints as - so that every line keeps five space-separated fields.
    for (const editor::SearchResult& row : editor::FindAll(*book, args[1])) {
        std::cout << row.index << ' ' << row.chapter << ' ' << row.kind << ' '
                  << (row.label.empty() ? std::string("-") : row.label) << ' '
                  << editor::ScriptedUi::Escape(row.content) << '\n';
    }
    return std::cout.flush() ? 0 : Fail("cannot write to standard output");
}

int Replace(const std::vector<std::string>& args) {
    if (args.size() < 3) {
        return Usage(kReplaceUsage);
    }
    std::string out;
    std::optional<int> publishedThrough;
    // FILE, FIND and REPLACE are always the first three arguments, and options start at index 3.
    // An option with no value after it is a usage error.
    for (std::size_t i = 3; i < args.size(); ++i) {
        if (args[i] == "-o" && i + 1 < args.size()) {
            out = args[++i];
        } else if (args[i] == "--published-through" && i + 1 < args.size()) {
            int chapter = 0;
            if (!editor::ParseWholeNumber(args[++i], chapter)) {
                return Usage(kReplaceUsage);
            }
            publishedThrough = chapter;
        } else {
            return Usage(kReplaceUsage);
        }
    }
    if (out.empty()) {
        return Usage(kReplaceUsage);
    }
    const std::string& find = args[1];
    const std::string& replace = args[2];
    // An empty search term, or a replacement equal to the term, is refused before the book is
    // loaded.
    if (find.empty()) {
        return Fail("the text to find is empty");
    }
    if (find == replace) {
        return Fail("the text to find and its replacement are the same");
    }
    std::string error;
    const auto book = book::LoadBookFile(args[0], error);
    if (!book) {
        return Fail(error);
    }
    // An item is locked only when --published-through was given, the item exists, and its chapter
    // is at most that number. With L = 2, items of chapter 2 are locked and items of chapter 3 are
    // not.
    const editor::LockCheck locked = [&](int index) {
        const book::BookItem* item = book->FindItem(index);
        return publishedThrough && item != nullptr && item->Chapter() <= *publishedThrough;
    };
    std::vector<editor::SearchResult> rows = editor::FindAll(*book, find);
    const editor::ReplaceSummary summary = editor::ReplaceRows(*book, rows, find, replace, locked);
    // Statuses are printed after ReplaceRows has run over the rows. A failed flush stops the
    // command before OUT is written.
    for (const editor::SearchResult& row : rows) {
        std::cout << row.index << ' ' << row.status << '\n';
    }
    if (!std::cout.flush()) {
        return Fail("cannot write to standard output");
    }
    // OUT is neither created nor overwritten when no item changed.
    if (summary.succeeded > 0) {
        const std::string text = book::BookToXml(book.get());
        if (!book::WriteWholeFile(out, text.data(), text.size())) {
            return Fail("cannot write " + out + ": " + std::strerror(errno));
        }
    }
    // Status 3 can come together with a written OUT when some items changed and others did not.
    return summary.failed > 0 ? kSomeFailed : 0;
}

} // namespace tool
