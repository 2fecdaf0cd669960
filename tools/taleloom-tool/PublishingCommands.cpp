#include "tools/taleloom-tool/PublishingCommands.h"

#include "book/BookXml.h"
#include "book/FileAccess.h"
#include "publishing/BookStatistics.h"
#include "publishing/ModifiedContent.h"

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

int Print(const std::string& text) {
    std::cout << text;
    return std::cout.flush() ? 0 : Fail("cannot write to standard output");
}

} // namespace

int Stats(const std::vector<std::string>& args) {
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
    for (const publishing::ChapterStats& c : stats.Chapters()) {
        out << "chapter " << c.chapter << ' ' << c.characters << ' ' << c.branches << ' '
            << c.options << ' ' << c.chapterEnds << ' ' << c.storyLineEnds << ' ' << c.storyWaits
            << '\n';
    }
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
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--indent") {
            indent = true;
        } else if (args[i] == "--last-published") {
            if (i + 1 >= args.size()) {
                return Usage(kUsage);
            }
            const std::string& text = args[++i];
            int value = 0;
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

} // namespace tool
