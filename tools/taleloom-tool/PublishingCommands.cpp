/*
 * Implements the stats, modified and check commands over book XML files. Each command parses its
 * arguments and loads one or two books through a loader that turns read or parse failures into a
 * message. It hands the books to a publishing component (BookStatistics, ModifiedContent or
 * CBookReviewChecker) and prints that component's rows as space-separated lines through Print,
 * whose flush result sets the exit status. Only check also accepts a local save file, which it
 * deciphers, plus optional review XML and word-list files that shape its rules.
 */
#include "tools/taleloom-tool/PublishingCommands.h"

#include "book/BookXml.h"
#include "book/FileAccess.h"
#include "book/LocalCipher.h"
#include "publishing/BookStatistics.h"
#include "publishing/CBookReviewChecker.h"
#include "publishing/ModifiedContent.h"
#include "services/IllegalWordList.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>

namespace tool {

namespace {

int Fail(const std::string& message) {
    std::cerr << "taleloom-tool: " << message << '\n';
    return 1;
}

int Usage(const char* usage) {
    std::cerr << "usage: taleloom-tool " << usage << '\n';
    return 2;
}

// Reads and loads a book XML file; null with `error` set when it cannot.
std::unique_ptr<book::CBook> LoadBook(const std::string& path, std::string& error) {
    core::Buffer bytes;
    if (!book::ReadWholeFile(path, bytes)) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    std::string reason;
    std::unique_ptr<book::CBook> loaded = book::BookFromXml(bytes.View(), &reason);
    if (!loaded) {
        error = path + " is not a book: " + reason;
    }
    return loaded;
}

// Writes the whole text and flushes it. Returns 0, or 1 through Fail when standard output cannot
// be written.
int Print(const std::string& text) {
    std::cout << text;
    return std::cout.flush() ? 0 : Fail("cannot write to standard output");
}

} // namespace

int Stats(const std::vector<std::string>& args) {
    // FILE is the only argument, and any other count gives usage status 2.
    if (args.size() != 1) {
        return Usage("stats FILE");
    }
    std::string error;
    const std::unique_ptr<book::CBook> loaded = LoadBook(args[0], error);
    if (!loaded) {
        return Fail(error);
    }
    publishing::BookStatistics stats;
    stats.Compute(*loaded);
    std::ostringstream out;
    // Each chapter gets one line: the chapter number, then characters, branches, options, chapter
    // ends, story-line ends and story waits.
    for (const publishing::ChapterStats& c : stats.Chapters()) {
        out << "chapter " << c.chapter << ' ' << c.characters << ' ' << c.branches << ' '
            << c.options << ' ' << c.chapterEnds << ' ' << c.storyLineEnds << ' ' << c.storyWaits
            << '\n';
    }
    // The totals line has no chapter number. Its last three counts come in the order story-line
    // ends, story waits, chapter ends, which differs from the chapter lines.
    const publishing::ChapterStats& t = stats.Totals();
    out << "total " << t.characters << ' ' << t.branches << ' ' << t.options << ' '
        << t.storyLineEnds << ' ' << t.storyWaits << ' ' << t.chapterEnds << '\n';
    return Print(out.str());
}

int Modified(const std::vector<std::string>& args) {
    constexpr const char* kUsage = "modified FILE ONLINE_FILE --last-published L [--indent]";
    std::vector<std::string> files;
    std::optional<int> lastPublished;
    bool indent = false;
    // Options and the two files may be interleaved. Any other argument starting with -- is a usage
    // error, while one starting with a single dash is taken as a file.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--indent") {
            indent = true;
        } else if (args[i] == "--last-published") {
            if (i + 1 >= args.size()) {
                return Usage(kUsage);
            }
            const std::string& text = args[++i];
            int value = 0;
            // from_chars must consume the whole value. "12" gives 12, while "12x" stops early and
            // "" or "+3" fail outright, and each failure gives status 1.
            const auto [end, failure] =
                std::from_chars(text.data(), text.data() + text.size(), value);
            if (failure != std::errc{} || end != text.data() + text.size()) {
                return Fail("--last-published needs a whole number, not \"" + text + "\"");
            }
            lastPublished = value;
        } else if (args[i].rfind("--", 0) == 0) {
            return Usage(kUsage);
        } else {
            files.push_back(args[i]);
        }
    }
    // Both files and --last-published are required. The first file is the local book and the
    // second the online one, and they are passed to ModifiedContent in that order.
    if (files.size() != 2 || !lastPublished) {
        return Usage(kUsage);
    }
    std::string error;
    const std::unique_ptr<book::CBook> local = LoadBook(files[0], error);
    if (!local) {
        return Fail(error);
    }
    const std::unique_ptr<book::CBook> online = LoadBook(files[1], error);
    if (!online) {
        return Fail(error);
    }
    std::ostringstream out;
    for (const publishing::ModifiedItem& change :
         publishing::ModifiedContent(local.get(), online.get(), *lastPublished, indent)) {
        out << change.item << ' ' << change.chapter << '\n';
    }
    return Print(out.str());
}

namespace {

// This is a file-local parser. from_chars accepts a leading minus but not a plus or spaces: "7"
// gives true with 7, and "7 " gives false because the end pointer stops before the space.
bool ParseWholeNumber(const std::string& text, int& value) {
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
    return failure == std::errc{} && end == text.data() + text.size() && !text.empty();
}

// A book's XML text, or a local save file holding one.
std::unique_ptr<book::CBook> LoadBookOrSave(const std::string& path, std::string& error) {
    core::Buffer bytes;
    if (!book::ReadWholeFile(path, bytes)) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    std::string reason;
    // Plain book XML is tried first, and its failure reason is kept for the final message.
    if (std::unique_ptr<book::CBook> loaded = book::BookFromXml(bytes.View(), &reason)) {
        return loaded;
    }
    // Only a non-empty buffer whose length is a multiple of 8 is tried as a save: a 1000-byte file
    // is deciphered, a 1001-byte one is not. The reason from the second parse is discarded, so the
    // error below always reports why the bytes failed as plain XML.
    if (!bytes.Empty() && bytes.Length() % 8 == 0 && book::DecryptLocalData(bytes)) {
        std::string ignored;
        if (std::unique_ptr<book::CBook> loaded =
                book::BookFromXml(book::PlainText(bytes), &ignored)) {
            return loaded;
        }
    }
    error = path + " is neither a book nor a local save file: " + reason;
    return nullptr;
}

// Reads a whole file as text without parsing it. It serves the review XML and the word list.
bool ReadText(const std::string& path, std::string& text, std::string& error) {
    core::Buffer bytes;
    if (!book::ReadWholeFile(path, bytes)) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    text.assign(bytes.View());
    return true;
}

} // namespace

int Check(const std::vector<std::string>& args) {
    constexpr const char* kUsage =
        "check FILE --first A --last B --purpose review|sign [--long] [--review-xml F] "
        "[--words F]";
    std::string file;
    std::optional<int> first;
    std::optional<int> last;
    std::optional<int> purpose;
    bool longBook = false;
    std::optional<std::string> reviewXmlPath;
    std::optional<std::string> wordsPath;
    // Argument problems here go through Fail, so check reports them with status 1, unlike the
    // usage status 2 that stats and modified give.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--long") {
            longBook = true;
            continue;
        }
        if (arg == "--first" || arg == "--last" || arg == "--purpose" || arg == "--review-xml" ||
            arg == "--words") {
            if (i + 1 >= args.size()) {
                return Fail(arg + " needs a value; usage: taleloom-tool " + kUsage);
            }
            // The value is consumed by advancing i. A repeated option overwrites the earlier
            // value.
            const std::string& value = args[++i];
            int number = 0;
            if (arg == "--first" || arg == "--last") {
                if (!ParseWholeNumber(value, number)) {
                    return Fail(arg + " needs a whole number, not \"" + value + "\"");
                }
                (arg == "--first" ? first : last) = number;
            } else if (arg == "--purpose") {
                if (value == "review") {
                    purpose = publishing::kPurposeReview;
                } else if (value == "sign") {
                    purpose = publishing::kPurposeSign;
                } else {
                    return Fail("--purpose is review or sign, not \"" + value + "\"");
                }
            } else {
                (arg == "--words" ? wordsPath : reviewXmlPath) = value;
            }
            continue;
        }
        // FILE is the first positional argument. A second positional argument or an unknown --
        // option fails.
        if (arg.rfind("--", 0) == 0 || !file.empty()) {
            return Fail("unexpected argument \"" + arg + "\"; usage: taleloom-tool " + kUsage);
        }
        file = arg;
    }
    if (file.empty() || !first || !last || !purpose) {
        return Fail(std::string("FILE, --first, --last and --purpose are needed; usage: "
                                "taleloom-tool ") +
                    kUsage);
    }
    std::string error;
    const std::unique_ptr<book::CBook> loaded = LoadBookOrSave(file, error);
    if (!loaded) {
        return Fail(error);
    }
    publishing::ReviewRules rules;
    // Without --review-xml or --words, the matching rule field keeps whatever value ReviewRules
    // starts with.
    if (reviewXmlPath) {
        std::string text;
        if (!ReadText(*reviewXmlPath, text, error)) {
            return Fail(error);
        }
        rules.reviewXml = std::move(text);
    }
    if (wordsPath) {
        std::string text;
        if (!ReadText(*wordsPath, text, error)) {
            return Fail(error);
        }
        rules.words = services::ParseIllegalWordList(text);
    }
    publishing::CBookReviewChecker checker(std::move(rules));
    checker.Check(loaded.get(), longBook, *first, *last, *purpose);
    std::ostringstream out;
    for (const publishing::ReviewResult& row : checker.Rows()) {
        out << row.item << ' ' << row.chapter << ' ' << row.reason << '\n';
    }
    // A write failure on standard output takes precedence over the rows. Otherwise any row means
    // status 3, and no rows mean 0.
    const int printed = Print(out.str());
    if (printed != 0) {
        return printed;
    }
    return checker.Rows().empty() ? 0 : 3;
}

} // namespace tool
