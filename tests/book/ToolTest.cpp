// Runs the real taleloom-tool executable on real files.

#include "book/BookXml.h"
#include "book/FileAccess.h"
#include "book/LocalCipher.h"
#include "tests/common/BookGenerator.h"
#include "tests/common/TempDir.h"

#include <cstdlib>
#include <sys/wait.h>

#include <gtest/gtest.h>

using testkit::ReadText;
using testkit::TempDir;
using testkit::WriteText;

namespace {

struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

// Builds one shell line that runs the tool with `args` pasted in unquoted, so callers wrap each
// path with Quote. Its output and errors go to files in `dir` and are read back after the run
// ends. The status is the tool's exit code, or -1 when the shell did not exit normally.
ToolRun RunTool(const TempDir& dir, const std::string& args) {
    const std::string command = std::string("'") + TALELOOM_TOOL_PATH + "' " + args + " > '" +
                                (dir / "stdout").string() + "' 2> '" + (dir / "stderr").string() +
                                "'";
    // std::system returns a wait status rather than the exit code, so it is decoded with WIFEXITED
    // and WEXITSTATUS.
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadText(dir / "stdout"),
            ReadText(dir / "stderr")};
}

std::string Quote(const std::filesystem::path& path) {
    std::string quoted = "'";
    quoted += path.string();
    quoted += '\'';
    return quoted;
}

} // namespace

TEST(Tool, NormalizePrintsExactlyTheWriterOutput) {
    TempDir dir;
    const std::string text = book::BookToXml(testkit::GenerateBook(200).get());
    // Another writer's spelling of the same book: no declaration, other spacing.
    std::string loose = text.substr(text.find("<book"));
    WriteText(dir / "book.xml", loose);
    const ToolRun run = RunTool(dir, "normalize " + Quote(dir / "book.xml"));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, text);
    EXPECT_EQ(run.err, "");
}

TEST(Tool, BadInputGivesOneLineAndNonZeroStatus) {
    TempDir dir;
    WriteText(dir / "notbook.xml", "<library/>");
    WriteText(dir / "broken.xml", "<book><items>");
    WriteText(dir / "ragged.pbf", std::string(13, 'x'));
    WriteText(dir / "empty.pbf", "");
    // Status 1 is for input that cannot be read or written (not a book, broken XML, missing or
    // ragged files, an output folder that does not exist). Status 2 is for a wrong command line:
    // no -o, no file, an unknown command, or nothing at all.
    const std::pair<std::string, int> cases[] = {
        {"normalize " + Quote(dir / "notbook.xml"), 1},
        {"normalize " + Quote(dir / "broken.xml"), 1},
        {"normalize " + Quote(dir / "missing.xml"), 1},
        {"decrypt " + Quote(dir / "ragged.pbf"), 1},
        {"decrypt " + Quote(dir / "empty.pbf"), 1},
        {"decrypt " + Quote(dir / "missing.pbf"), 1},
        {"encrypt " + Quote(dir / "missing.xml") + " -o " + Quote(dir / "out"), 1},
        {"encrypt " + Quote(dir / "notbook.xml") + " -o " + Quote(dir / "no/such/out"), 1},
        {"encrypt " + Quote(dir / "notbook.xml"), 2},
        {"normalize", 2},
        {"frobnicate", 2},
        {"", 2},
    };
    for (const auto& [args, status] : cases) {
        const ToolRun run = RunTool(dir, args);
        EXPECT_EQ(run.status, status) << args;
        EXPECT_EQ(run.out, "") << args;
        // Every failure must print nothing on stdout and something on stderr.
        EXPECT_FALSE(run.err.empty()) << args;
        if (status == 1) {
            // One '\n' means exactly one terminated line; usage errors with status 2 are not held
            // to this.
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        }
    }
}

TEST(Tool, EncryptThenDecryptGivesTheText) {
    TempDir dir;
    const std::string text = book::BookToXml(testkit::GenerateBook(100).get());
    WriteText(dir / "book.xml", text);
    ToolRun run =
        RunTool(dir, "encrypt " + Quote(dir / "book.xml") + " -o " + Quote(dir / "s.pbf"));
    ASSERT_EQ(run.status, 0) << run.err;

    // The file is what the program's own loader reads.
    core::Buffer bytes;
    // The encrypted file is decrypted in place and parsed here without the tool, so the format the
    // tool writes is checked against the library.
    ASSERT_TRUE(book::ReadWholeFile(dir / "s.pbf", bytes));
    ASSERT_TRUE(book::DecryptLocalData(bytes));
    ASSERT_TRUE(book::BookFromXml(book::PlainText(bytes)));

    run = RunTool(dir, "decrypt " + Quote(dir / "s.pbf"));
    EXPECT_EQ(run.status, 0) << run.err;
    // The round trip must give back the writer's text byte for byte, not just an equal book.
    EXPECT_EQ(run.out, text);
}
