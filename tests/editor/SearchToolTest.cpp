// `taleloom-tool find` and `taleloom-tool replace`, run as the real
// executable on real files: the lines they print, the exit statuses, what
// OUT receives, and a save file read as well as XML.

#include "book/BookXml.h"
#include "book/FileAccess.h"
#include "book/LocalCipher.h"
#include "tests/common/TempDir.h"
#include "tests/editor/BookNotation.h"

#include <algorithm>
#include <cstdlib>
#include <sys/wait.h>

#include <gtest/gtest.h>

using testkit::ReadText;
using testkit::TempDir;
using testkit::WriteText;

namespace {

// Exit status of the tool, or -1 when it did not exit normally, with everything it wrote to stdout
// and stderr.
struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

// Single quotes make the shell pass a path with spaces as one word.
std::string Quote(const std::filesystem::path& path) {
    return "'" + path.string() + "'";
}

// Runs the tool through the shell with stdout and stderr redirected into files in dir, then reads
// both back; each run overwrites the previous run's files.
ToolRun RunTool(const TempDir& dir, const std::string& args) {
    const std::string command = Quote(TALELOOM_TOOL_PATH) + ' ' + args + " > " +
                                Quote(dir / "stdout") + " 2> " + Quote(dir / "stderr");
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadText(dir / "stdout"),
            ReadText(dir / "stderr")};
}

// Four chapters' worth of rain: 0 and 1 in chapter 0, 2 and 3 in chapter 1.
std::unique_ptr<book::CBook> RainBook() {
    // Item 1's text holds a CR LF, which the find output must escape.
    auto book = editortest::MakeBook("0t>1 1t^2 2t?3 3o>4 4w");
    book->SetText(book->FindItem(0), "雨开始下");
    book->SetText(book->FindItem(1), "雨\r\n还在下");
    book->SetText(book->FindItem(2), "没有");
    book->SetText(book->FindItem(3), "躲雨");
    return book;
}

std::filesystem::path WriteBook(const TempDir& dir, const book::CBook& book) {
    const auto path = dir / "book.xml";
    WriteText(path, book::BookToXml(&book));
    return path;
}

TEST(ToolFind, PrintsOneLinePerItem) {
    TempDir dir;
    const auto path = WriteBook(dir, *RainBook());
    ToolRun run = RunTool(dir, "find " + Quote(path) + " 雨");
    ASSERT_EQ(run.status, 0) << run.err;
    // Each line starts with the item index and its zero-based chapter, shows - when the row has no
    // label, and prints CR LF as the four characters \r\n so every item stays on one line.
    EXPECT_EQ(run.out, "0 0 0 - 雨开始下\n"
                       "1 0 0 - 雨\\r\\n还在下\n"
                       "3 1 1 - 躲雨\n");
    run = RunTool(dir, "find " + Quote(path) + " 等一等");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "4 1 0 剧情等待 【等一等】 【到了】\n");
    // A JSON member name of the stored wait settings matches nothing: exit 0, no lines.
    run = RunTool(dir, "find " + Quote(path) + " finishtext");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
}

TEST(ToolFind, ReadsSaveFilesAndRefusesOtherInput) {
    TempDir dir;
    const std::string xml = book::BookToXml(RainBook().get());
    core::Buffer bytes(xml.data(), xml.size());
    // The same XML, encrypted with the local cipher and written as a .pbf save, must give the same
    // find result.
    ASSERT_TRUE(book::EncryptLocalData(bytes));
    const auto save = dir / "77_1.pbf";
    ASSERT_TRUE(book::WriteWholeFile(save, bytes.Data(), bytes.Length()));
    ToolRun run = RunTool(dir, "find " + Quote(save) + " 躲雨");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "3 1 1 - 躲雨\n");

    WriteText(dir / "junk.txt", "no book here");
    // A file that is no book fails with exit 1 and exactly one error line naming it; a missing
    // file also gives 1, while a missing search term is a usage error, 2.
    run = RunTool(dir, "find " + Quote(dir / "junk.txt") + " x");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("junk.txt"), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    run = RunTool(dir, "find " + Quote(dir / "missing.xml") + " x");
    EXPECT_EQ(run.status, 1);
    run = RunTool(dir, "find " + Quote(dir / "junk.txt"));
    EXPECT_EQ(run.status, 2);
}

TEST(ToolReplace, StatusesExitCodesAndOut) {
    TempDir dir;
    const auto path = WriteBook(dir, *RainBook());
    const auto out = dir / "out.xml";
    struct Case {
        const char* name;
        std::string args;
        int status;
        std::string lines;
        bool written;
    };
    // Exit 3 means at least one row failed; OUT is written only when some row changed, so a partly
    // locked run writes it and a fully refused run does not. --published-through N locks chapters
    // 0 to N.
    const Case cases[] = {
        {"all succeed", "雨 雪", 0, "0 已替换\n1 已替换\n3 已替换\n", true},
        {"chapter 0 published", "雨 雪 --published-through 0", 3,
         "0 替换失败，节点已发布或处于提审锁定状态\n1 替换失败，节点已发布或处于提审锁定状态\n"
         "3 已替换\n",
         true},
        {"everything published", "雨 雪 --published-through 5", 3,
         "0 替换失败，节点已发布或处于提审锁定状态\n1 替换失败，节点已发布或处于提审锁定状态\n"
         "3 替换失败，节点已发布或处于提审锁定状态\n",
         false},
        {"option too long", "躲 " + std::string(78, 'x'), 3, "3 替换失败，替换后超长\n", false},
        {"empty replacement", "躲雨 ''", 3, "3 替换失败，节点为空\n", false},
        {"nothing found", "晴 雪", 0, "", false},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(out);
        const ToolRun run =
            RunTool(dir, "replace " + Quote(path) + " " + c.args + " -o " + Quote(out));
        EXPECT_EQ(run.status, c.status) << c.name << ": " << run.err;
        EXPECT_EQ(run.out, c.lines) << c.name;
        EXPECT_EQ(std::filesystem::exists(out), c.written) << c.name;
    }

    std::filesystem::remove(out);
    ToolRun run = RunTool(dir, "replace " + Quote(path) + " 雨 雪 -o " + Quote(out));
    ASSERT_EQ(run.status, 0);
    // Read back, item 1 keeps its CR LF with only 雨 replaced, and item 2, which never matched, is
    // untouched.
    const auto changed = book::BookFromXml(ReadText(out));
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(changed->FindItem(1)->Context(), "雪\r\n还在下");
    EXPECT_EQ(changed->FindItem(2)->Context(), "没有");

    // Refusals: nothing is written.
    std::filesystem::remove(out);
    // Replacing a term with itself or searching for an empty term gives 1; a missing -o, a
    // non-numeric --published-through or an unknown option gives 2; each prints exactly one error
    // line and writes no OUT.
    const std::pair<std::string, int> refusals[] = {
        {"雨 雨 -o " + Quote(out), 1},
        {"'' 雪 -o " + Quote(out), 1},
        {"雨 雪", 2},
        {"雨 雪 -o " + Quote(out) + " --published-through x", 2},
        {"雨 雪 -o " + Quote(out) + " --bogus", 2},
    };
    for (const auto& [args, status] : refusals) {
        run = RunTool(dir, "replace " + Quote(path) + " " + args);
        EXPECT_EQ(run.status, status) << args;
        EXPECT_FALSE(std::filesystem::exists(out)) << args;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << args << run.err;
    }
}

} // namespace
