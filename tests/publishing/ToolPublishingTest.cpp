// taleloom-tool stats and modified, run as the real executable on real files.

#include "book/BookXml.h"
#include "book/LocalCipher.h"
#include "editor/TextRules.h"
#include "publishing/BookStatistics.h"
#include "tests/common/TempDir.h"
#include "tests/editor/BookNotation.h"

#include <algorithm>
#include <cstdlib>
#include <sys/wait.h>

#include <gtest/gtest.h>

namespace {

using testkit::TempDir;

// Exit status, stdout and stderr of one run of the tool.
struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

// Single quotes keep spaces in the temporary paths from splitting shell arguments.
std::string Quote(const std::filesystem::path& path) {
    return "'" + path.string() + "'";
}

// std::system runs the command through the shell, with both streams redirected into files in the
// test directory that are read back afterwards. The status is the exit code when the process
// exited normally and -1 otherwise, for example when it was killed by a signal.
ToolRun RunTool(const TempDir& dir, const std::string& args) {
    const std::string command = std::string("'") + TALELOOM_TOOL_PATH + "' " + args + " > " +
                                Quote(dir / "stdout") + " 2> " + Quote(dir / "stderr");
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, testkit::ReadText(dir / "stdout"),
            testkit::ReadText(dir / "stderr")};
}

void WriteBook(const std::filesystem::path& path, const book::CBook& book) {
    testkit::WriteText(path, book::BookToXml(&book));
}

TEST(ToolPublishing, StatsPrintsEachChapterRecordAndTheTotals) {
    TempDir dir;
    // Chapter 0: a branch of two options, one ending its story line, the
    // other closing the chapter; chapter 1: a story wait.
    auto book = editortest::MakeBook("0t?1,2 1o! 2o^3 3w");
    book->SetText(book->FindItem(0), "春天，来了！");
    WriteBook(dir / "book.xml", *book);
    const ToolRun run = RunTool(dir, "stats " + Quote(dir / "book.xml"));
    EXPECT_EQ(run.status, 0) << run.err;
    // The counting itself is BookStatistics' (tested on its own); the tool
    // prints its records in this order:
    // chapter C CHARS BRANCHES OPTIONS CHAPTER_ENDS LINE_ENDS WAITS
    // total CHARS BRANCHES OPTIONS LINE_ENDS WAITS CHAPTER_ENDS
    publishing::BookStatistics stats;
    stats.Compute(*book);
    const int first = stats.FindChapter(0)->characters;
    const int second = stats.FindChapter(1)->characters;
    // A positive count for chapter 1 keeps the check meaningful: with zero, a tool that skipped
    // that chapter's text would still match.
    ASSERT_GT(second, 0);
    // The total sums to 1 branch, 2 options, 1 line end, 1 wait and 1 chapter end. It lists them
    // in a different order from the chapter records, which is why it reads "1 2 1 1 1".
    EXPECT_EQ(run.out, "chapter 0 " + std::to_string(first) + " 1 2 1 1 0\n" + "chapter 1 " +
                           std::to_string(second) + " 0 0 0 0 1\n" + "total " +
                           std::to_string(first + second) + " 1 2 1 1 1\n");
}

TEST(ToolPublishing, ModifiedListsChangesOfPublishedChapters) {
    TempDir dir;
    const char* notation = "0t>1 1t>2 2o^3 3t>4 4o^5 5t";
    auto online = editortest::MakeBook(notation);
    online->SetText(online->FindItem(1), "第一段\n第二段");
    online->SetText(online->FindItem(3), "旧的说法");
    online->SetText(online->FindItem(5), "旧的结尾");
    auto local = editortest::MakeBook(notation);
    // Item 1 differs from the online text only by ApplyIndent. Items 3 and 5 are reworded as well.
    local->SetText(local->FindItem(1), editor::ApplyIndent("第一段\n第二段"));
    local->SetText(local->FindItem(3), editor::ApplyIndent("新的说法"));
    local->SetText(local->FindItem(5), editor::ApplyIndent("新的结尾"));
    WriteBook(dir / "local.xml", *local);
    WriteBook(dir / "online.xml", *online);
    const std::string files = Quote(dir / "local.xml") + " " + Quote(dir / "online.xml");

    // The output has one line per reworded item, starting with its item number. --last-published 1
    // reports only item 3, 2 adds item 5, and 0 reports nothing.
    const std::pair<std::string, std::string> cases[] = {
        // Only the rewording counts.
        {"--last-published 1 --indent", "3 1\n"},
        {"--indent --last-published 2", "3 1\n5 2\n"},
        {"--last-published 0 --indent", ""},
        // Without it the indent the local texts carry is still formatting,
        // not the author's change.
        {"--last-published 2", "3 1\n5 2\n"},
    };
    for (const auto& [options, out] : cases) {
        const ToolRun run = RunTool(dir, "modified " + files + " " + options);
        EXPECT_EQ(run.status, 0) << options << ": " << run.err;
        EXPECT_EQ(run.out, out) << options;
    }
}

TEST(ToolPublishing, CheckPrintsTheCheckersRows) {
    TempDir dir;
    auto book = editortest::MakeBook("0t>1 1t>2 2t! 3t");
    book->SetText(book->FindItem(1), "一个坏词");
    book->SetText(book->FindItem(2), "结束");
    WriteBook(dir / "book.xml", *book);
    // The same book as a local save file.
    core::Buffer saved;
    const std::string xml = book::BookToXml(book.get());
    saved.Append(xml.data(), xml.size());
    ASSERT_TRUE(book::EncryptLocalData(saved));
    testkit::WriteText(dir / "book.pbf", std::string(saved.View()));
    testkit::WriteText(dir / "review.xml",
                       "<review_short charactercount='0x10' selectcount='0'/>"
                       "<review_long charactercount='1' selectcount='0'/>"
                       "<review_long_total charactercount='1' selectcount='1'/>");
    testkit::WriteText(dir / "words.txt", "词\t类别\r\n坏词\t1\r\n");
    const std::string options =
        " --review-xml " + Quote(dir / "review.xml") + " --words " + Quote(dir / "words.txt");
    struct Case {
        std::string args;
        int status;
        std::string out;
    };
    // Each row is node, chapter, message, with -1 marking a chapter-level or whole-book row.
    // Status 3 means rows were printed. --long adds the chapter-name row and the option-count row
    // from the long limits.
    const Case cases[] = {
        {"--first 0 --last 0 --purpose review" + options, 3,
         "0 0 第1句,内容为空\n1 0 第2句,含有以下非法字符：坏词\n3 0 第4句,后续没有连接 "
         "“章节结束”或“支线结束”节点\n"},
        {"--first 0 --last 0 --purpose review --long" + options, 3,
         "-1 0 第1章的章节名还未填写\n0 0 第1句,内容为空\n1 0 第2句,含有以下非法字符：坏词\n"
         "3 0 第4句,后续没有连接 “章节结束”或“支线结束”节点\n-1 -1 选项数目少于1个\n"},
        // Without a rule text the initial limits apply; without words none match.
        {"--first 0 --last 0 --purpose sign", 3,
         "0 0 第1句,内容为空\n3 0 第4句,后续没有连接 “章节结束”或“支线结束”节点\n"
         "-1 0 字数不足5000字\n-1 0 选项数目少于30个\n"},
        {"--first 4 --last 9 --purpose review", 0, ""},
    };
    for (const char* file : {"book.xml", "book.pbf"}) {
        for (const Case& c : cases) {
            const ToolRun run = RunTool(dir, "check " + Quote(dir / file) + " " + c.args);
            EXPECT_EQ(run.status, c.status) << file << c.args << ": " << run.err;
            EXPECT_EQ(run.out, c.out) << file << c.args;
        }
    }
}

// Every failure leaves stdout empty and writes exactly one line to stderr. Status 2 appears only
// where stats or modified lack an argument. Everything else, including check with a missing or
// malformed option, gives 1.
TEST(ToolPublishing, BadInputGivesOneLineAndStatusOne) {
    TempDir dir;
    testkit::WriteText(dir / "book.xml", book::BookToXml(editortest::MakeBook("0t").get()));
    testkit::WriteText(dir / "broken.xml", "<book><items>");
    const std::string good = Quote(dir / "book.xml");
    const std::pair<std::string, int> cases[] = {
        {"stats " + Quote(dir / "missing.xml"), 1},
        {"stats " + Quote(dir / "broken.xml"), 1},
        {"modified " + good + " " + Quote(dir / "broken.xml") + " --last-published 1", 1},
        {"modified " + Quote(dir / "missing.xml") + " " + good + " --last-published 1", 1},
        {"modified " + good + " " + good + " --last-published x", 1},
        {"modified " + good + " " + good, 2},
        {"stats", 2},
        {"check " + Quote(dir / "broken.xml") + " --first 0 --last 0 --purpose review", 1},
        {"check " + good + " --first 0 --last 0 --purpose publish", 1},
        {"check " + good + " --first 0 --purpose review", 1},
        {"check " + good + " --first a --last 0 --purpose review", 1},
        {"check " + good + " --first 0 --last 0 --purpose review --words " +
             Quote(dir / "missing.txt"),
         1},
        {"check " + good + " --first 0 --last 0 --purpose review --review-xml", 1},
        {"check " + good + " " + good + " --first 0 --last 0 --purpose review", 1},
    };
    for (const auto& [args, status] : cases) {
        const ToolRun run = RunTool(dir, args);
        EXPECT_EQ(run.status, status) << args;
        EXPECT_EQ(run.out, "") << args;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << args << ": " << run.err;
    }
}

} // namespace
