// Runs the real taleloom-tool executable on a real local store.

#include "book/BookXml.h"
#include "book/FileAccess.h"
#include "book/LocalCipher.h"
#include "library/CLocalBookStore.h"
#include "tests/common/BookGenerator.h"
#include "tests/common/TempDir.h"

#include <cstdlib>
#include <map>
#include <sstream>
#include <sys/wait.h>

#include <gtest/gtest.h>

using library::CLocalBookStore;
using testkit::ReadText;
using testkit::TempDir;

namespace {

// Exit status, or -1 when the tool did not exit normally, plus everything it wrote to each stream.
struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

// Wraps text in single quotes for the shell and turns each embedded quote into '\'' (close,
// escaped quote, reopen); for example o'brien becomes 'o'\''brien'.
std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

// Runs the tool through the shell with both streams redirected into files in dir, then reads them
// back; args are pasted in as given, so callers quote each piece themselves.
ToolRun RunTool(const TempDir& dir, const std::string& args) {
    const std::string command = Quote(TALELOOM_TOOL_PATH) + " " + args + " > " +
                                Quote((dir / "stdout").string()) + " 2> " +
                                Quote((dir / "stderr").string());
    const int raw = std::system(command.c_str());
    // A process ended by a signal reports -1, which no case expects.
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadText(dir / "stdout"),
            ReadText(dir / "stderr")};
}

// getline drops each newline, and a trailing newline adds no empty last line, so three printed
// lines give a size of three.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Every entry under a folder with its size and modification time.
std::map<std::string, std::pair<std::uintmax_t, std::filesystem::file_time_type>>
Snapshot(const std::filesystem::path& root) {
    // Folders record size 0; comparing snapshots from before and after a run shows whether the
    // tool created, removed, resized or rewrote anything.
    std::map<std::string, std::pair<std::uintmax_t, std::filesystem::file_time_type>> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        entries[entry.path().string()] = {entry.is_regular_file() ? entry.file_size() : 0,
                                          entry.last_write_time()};
    }
    return entries;
}

class StoreTool : public ::testing::Test {
protected:
    // Account, book id and store folder, each quoted; 42 is the book of the listing tests.
    std::string Target(std::int64_t bookId = 42) const {
        return Quote(kAccount) + " " + std::to_string(bookId) + " --data-folder " +
               Quote((data / "QTN").string());
    }

    // The account holds non-ASCII text, a space and a single quote, which exercises Quote and the
    // tool's argument handling.
    const std::string kAccount = "作者 o'brien";
    TempDir data;
    TempDir io;
    // The tool reaches this same folder through --data-folder.
    CLocalBookStore store{data / "QTN"};
};

} // namespace

TEST_F(StoreTool, ListShowsEveryFileNewestFirstWithItsState) {
    auto first = testkit::GenerateBook(20, 1);
    auto second = testkit::GenerateBook(20, 2);
    std::string confirmed;
    std::string pending;
    ASSERT_TRUE(store.SaveLocal(kAccount, 42, first.get(), &confirmed));
    ASSERT_TRUE(store.SaveLocal(kAccount, 42, second.get(), &pending));
    // The first save becomes confirmed through its .ok suffix, while the second stays pending.
    store.AddSuffix(store.ListFiles(kAccount, 42, confirmed, false), ".ok");
    const std::filesystem::path folder = store.BookFolderPath(kAccount, 42);
    // A file without the .pbf ending counts as a save cut short; its time is set 5 seconds after
    // the pending file so that it sorts first in the newest-first listing.
    testkit::WriteText(folder / "42_209901010000000000", "cut short");
    std::filesystem::last_write_time(folder / "42_209901010000000000",
                                     std::filesystem::last_write_time(folder / pending) +
                                         std::chrono::seconds(5));
    // Taken after all setup, so any change the tool makes shows up in the comparison.
    const auto before = Snapshot(data.Path());

    const ToolRun run = RunTool(io, "store list " + Target());

    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 3u) << run.out;
    // Each line must hold the state and the file name after two spaces; the confirmed file is
    // shown with its .ok suffix.
    EXPECT_NE(lines[0].find("  incomplete  42_209901010000000000"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("  pending  " + pending), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("  confirmed  " + confirmed + ".ok"), std::string::npos) << lines[2];
    // The line begins with four digits followed by a dash.
    EXPECT_EQ(lines[1].substr(0, 4).find_first_not_of("0123456789"), std::string::npos);
    EXPECT_EQ(lines[1][4], '-');
    EXPECT_EQ(Snapshot(data.Path()), before) << "the tool changes nothing";
}

TEST_F(StoreTool, PendingPrintsTheNewestPendingSave) {
    auto older = testkit::GenerateBook(30, 3);
    auto newer = testkit::GenerateBook(30, 4);
    ASSERT_TRUE(store.SaveLocal(kAccount, 42, older.get()));
    ASSERT_TRUE(store.SaveLocal(kAccount, 42, newer.get()));
    const auto before = Snapshot(data.Path());

    const ToolRun run = RunTool(io, "store pending " + Target());

    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, book::BookToXml(newer.get()));
    EXPECT_EQ(Snapshot(data.Path()), before);
}

TEST_F(StoreTool, ProblemsGiveOneLineAndAStatus) {
    // Book 7: a pending save that deciphers but is no book; the tool still
    // shows its text.
    const std::filesystem::path broken = store.BookFolder(kAccount, 7);
    // 13 bytes: exactly the fragment, with no terminating null.
    core::Buffer bytes("<book><items>", 13);
    ASSERT_TRUE(book::EncryptLocalData(bytes));
    ASSERT_TRUE(
        book::WriteWholeFile(broken / "7_202401010000000000.pbf", bytes.Data(), bytes.Length()));
    // Book 8: a folder with confirmed saves only.
    ASSERT_TRUE(store.SaveLocal(kAccount, 8, testkit::GenerateBook(5).get()));
    // Every save of book 8 gets .ok, so none of them is pending.
    store.AddSuffix(store.ListFiles(kAccount, 8, "*.pbf", false), ".ok");
    const auto before = Snapshot(data.Path());

    // Status 1 marks a problem with the store or the book, and status 2 a usage error; the first
    // case still prints the undecodable text on stdout, and every status 1 case must write exactly
    // one line to stderr.
    const struct {
        std::string args;
        int status;
        std::string errorPart;
        std::string out;
    } cases[] = {
        {"store pending " + Target(7), 1, "does not load as a book", "<book><items>"},
        {"store pending " + Target(8), 1, "has no pending save", ""},
        {"store list " + Target(99), 1, "no save files for book 99", ""},
        {"store pending " + Target(99), 1, "no save files for book 99", ""},
        {"store list " + Quote(kAccount) + " -3", 2, "usage:", ""},
        {"store list " + Quote(kAccount) + " 12x", 2, "usage:", ""},
        {"store list '' 42", 2, "usage:", ""},
        {"store list " + Quote(kAccount) + " 42 --data", 2, "usage:", ""},
        {"store remove " + Target(), 2, "usage:", ""},
        {"store", 2, "usage:", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const ToolRun run = RunTool(io, c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.err.find(c.errorPart), std::string::npos) << run.err;
        EXPECT_EQ(run.out, c.out);
        if (c.status == 1) {
            EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
        }
    }
    // Besides leaving every file as it was, looking up book 99 must not create a folder for it.
    EXPECT_EQ(Snapshot(data.Path()), before) << "no folder was created for book 99";
}
