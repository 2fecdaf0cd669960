/*
 * Implements store list and store pending, which inspect the local save files of one book of one
 * account. Store takes the subcommand, and ParseTarget turns the remaining arguments into an
 * account, a non-negative book id and a data folder. ExistingFolder maps that target to the book's
 * folder through CLocalBookStore and refuses a folder that does not exist. List prints every file
 * with its modification time and the state its name records. Pending deciphers the first .pbf file
 * listed and prints its plain text.
 */
#include "tools/taleloom-tool/StoreCommands.h"

#include "book/BookXml.h"
#include "book/FileAccess.h"
#include "book/LocalCipher.h"
#include "library/CLocalBookStore.h"
#include "library/DataFolder.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <iostream>
#include <optional>
#include <system_error>

namespace tool {

namespace {

constexpr const char* kListUsage = "store list ACCOUNT BOOK [--data-folder DIR]";
constexpr const char* kPendingUsage = "store pending ACCOUNT BOOK [--data-folder DIR]";

int Fail(const std::string& message) {
    std::cerr << "taleloom-tool: " << message << '\n';
    return 1;
}

// Both command forms are printed whatever went wrong, with status 2.
int Usage() {
    std::cerr << "usage: taleloom-tool " << kListUsage << "\n       taleloom-tool " << kPendingUsage
              << '\n';
    return 2;
}

struct Target {
    std::string account;
    std::int64_t bookId = 0;
    std::filesystem::path dataFolder;
};

std::optional<Target> ParseTarget(const std::vector<std::string>& args) {
    // args: ACCOUNT BOOK [--data-folder DIR]
    if (args.size() != 2 && args.size() != 4) {
        return std::nullopt;
    }
    Target target;
    target.account = args[0];
    const std::string& id = args[1];
    // The book id must be all digits of an int64 with nothing after them. "42" passes, "42a" and
    // "" fail, and "-1" parses but is then refused by the negative check.
    const auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), target.bookId);
    if (target.account.empty() || id.empty() || error != std::errc() ||
        end != id.data() + id.size() || target.bookId < 0) {
        return std::nullopt;
    }
    // With four arguments, the third must be exactly --data-folder and the fourth must be
    // non-empty. With two, the default data folder is used.
    if (args.size() == 4) {
        if (args[2] != "--data-folder" || args[3].empty()) {
            return std::nullopt;
        }
        target.dataFolder = args[3];
    } else {
        target.dataFolder = library::DefaultDataFolder();
    }
    return target;
}

// The state a file's name records.
const char* StateOf(const std::string& name, std::int64_t bookId) {
    // Suffixes are tested in this order, and the first one that matches decides the state.
    auto endsWith = [&name](std::string_view suffix) {
        return name.size() >= suffix.size() &&
               name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    if (endsWith(".pbf")) {
        return "pending";
    }
    if (endsWith(".ok")) {
        return "confirmed";
    }
    if (endsWith(".skip")) {
        return "skipped";
    }
    if (endsWith(".bad")) {
        return "damaged"; // set aside: it never deciphered or loaded
    }
    if (endsWith(".kept")) {
        return "kept"; // the local side of a conflict settled for the server's copy
    }
    if (endsWith(".cloud")) {
        return "server"; // the server's copy of a conflict settled for the local side
    }
    // An incomplete save's name is the book id, an underscore and exactly 18 digits. For book 42,
    // "42_" followed by 18 digits, 21 characters in all, matches.
    const std::string prefix = std::to_string(bookId) + "_";
    if (name.size() == prefix.size() + 18 && name.compare(0, prefix.size(), prefix) == 0 &&
        name.find_first_not_of("0123456789", prefix.size()) == std::string::npos) {
        return "incomplete"; // an interrupted save; never uploaded
    }
    return "other";
}

std::string LocalTime(std::int64_t seconds) {
    const auto time = static_cast<std::time_t>(seconds);
    std::tm local{};
    char text[32] = "?";
    // If localtime_r fails, the text stays "?". Otherwise it is 19 characters, well within the
    // 32-byte buffer.
    if (::localtime_r(&time, &local) != nullptr) {
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    }
    return text;
}

// The book folder of the target, which must exist: the tool never creates one.
std::optional<std::filesystem::path> ExistingFolder(const Target& target, std::string& error) {
    const library::CLocalBookStore store(target.dataFolder);
    std::filesystem::path folder = store.BookFolderPath(target.account, target.bookId);
    std::error_code code;
    // With the error_code overload, a folder that cannot be checked counts the same as a missing
    // one.
    if (!std::filesystem::is_directory(folder, code)) {
        error = "no save files for book " + std::to_string(target.bookId) + " of account \"" +
                target.account + "\": " + folder.string() + " is not a folder";
        return std::nullopt;
    }
    return folder;
}

int List(const Target& target) {
    std::string error;
    const auto folder = ExistingFolder(target, error);
    if (!folder) {
        return Fail(error);
    }
    // The * pattern lists every file of the book, whatever its state.
    const auto files =
        library::CLocalBookStore::ListFolder(*folder, target.account, target.bookId, "*", true);
    for (const library::LocalBookFile& file : files) {
        std::cout << LocalTime(file.modified) << "  " << StateOf(file.fileName, target.bookId)
                  << "  " << file.fileName << '\n';
    }
    return std::cout.flush() ? 0 : Fail("cannot write to standard output");
}

int Pending(const Target& target) {
    std::string error;
    const auto folder = ExistingFolder(target, error);
    if (!folder) {
        return Fail(error);
    }
    // Only .pbf files are listed, and the first one ListFolder returns is the one printed.
    const auto files =
        library::CLocalBookStore::ListFolder(*folder, target.account, target.bookId, "*.pbf", true);
    if (files.empty()) {
        return Fail("book " + std::to_string(target.bookId) + " of account \"" + target.account +
                    "\" has no pending save");
    }
    const std::filesystem::path path = *folder / files.front().fileName;
    core::Buffer bytes;
    if (!book::ReadWholeFile(path, bytes)) {
        return Fail("cannot read " + path.string() + ": " + std::strerror(errno));
    }
    // After deciphering, the text is read from the same buffer through PlainText.
    if (!book::DecryptLocalData(bytes)) {
        return Fail(path.string() + " is not a local save file: its length " +
                    std::to_string(bytes.Length()) + " is not a non-zero multiple of 8");
    }
    const std::string_view text = book::PlainText(bytes);
    std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!std::cout.flush()) {
        return Fail("cannot write to standard output");
    }
    // The text is printed either way: for a damaged save it is what support
    // needs to see.
    std::string reason;
    // A save that does not load as a book gives status 1, even though its text has already been
    // written.
    if (!book::BookFromXml(text, &reason)) {
        return Fail(path.string() + " does not load as a book: " + reason);
    }
    return 0;
}

} // namespace

int Store(const std::vector<std::string>& args) {
    if (args.empty()) {
        return Usage();
    }
    // The target is parsed before the subcommand is checked, so a malformed target and an unknown
    // subcommand both get the same usage message and status 2.
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    const auto target = ParseTarget(rest);
    if (!target) {
        return Usage();
    }
    if (args[0] == "list") {
        return List(*target);
    }
    if (args[0] == "pending") {
        return Pending(*target);
    }
    return Usage();
}

} // namespace tool
