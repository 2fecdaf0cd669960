// `taleloom-tool layout` and `taleloom-tool edit`, run as the real executable
// on real files: scripts hold the engine to its rules from outside.

#include "book/BookXml.h"
#include "tests/common/TempDir.h"
#include "tests/editor/BookNotation.h"

#include <cstdlib>
#include <sys/wait.h>

#include <gtest/gtest.h>

using testkit::ReadText;
using testkit::TempDir;
using testkit::WriteText;

namespace {

// Runs the command-line tool as a separate process against book files written into a temporary
// folder and checks its exit status, its standard output and its standard error. `RunTool` joins
// the quoted executable path, the arguments and redirections into a shell command, and reads both
// streams back from files in the folder. The `layout` tests compare the printed boxes, bands and
// open ends line by line. The `edit` tests run scripts whose printed dialogue comes before a `---`
// line and the written book's XML after it. Both commands are also given malformed arguments,
// files and scripts to pin down their exit codes.
struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

// Single quotes make the shell pass spaces and other special characters in the path through
// unchanged, as one word.
std::string Quote(const std::filesystem::path& path) {
    std::string quoted = "'";
    quoted += path.string();
    quoted += '\'';
    return quoted;
}

// Each run overwrites `stdout` and `stderr` in `dir`, so a result must be read before the next
// call with the same folder.
ToolRun RunTool(const TempDir& dir, const std::string& args) {
    std::string command = Quote(TALELOOM_TOOL_PATH);
    command += ' ';
    command += args;
    command += " > " + Quote(dir / "stdout") + " 2> " + Quote(dir / "stderr");
    // `std::system` returns a wait status, not the exit code. A tool ended by a signal yields -1,
    // which matches none of the expected statuses.
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadText(dir / "stdout"),
            ReadText(dir / "stderr")};
}

// Always writes to the same `book.xml`, so a second call in one folder replaces the first book.
std::filesystem::path WriteBook(const TempDir& dir, const std::string& notation) {
    const auto path = dir / "book.xml";
    WriteText(path, book::BookToXml(editortest::MakeBook(notation).get()));
    return path;
}

TEST(ToolLayout, PrintsBoxesBandsAndOpenEnds) {
    TempDir dir;
    const auto book = WriteBook(dir, "0t?1,2 1o>3 2o@1 3o^4 4t");
    const ToolRun run = RunTool(dir, "layout " + Quote(book) +
                                         " --client 1000,800 --wide 0,1,120,11 --narrow 0,1,60,11");
    // The error text is streamed only on failure, so a crash or refusal shows why.
    ASSERT_EQ(run.status, 0) << run.err;
    // Options centred at 500 -+ 55 overlap by 130: the first moves 150 left.
    // Below them every box is placed from its parent's box before that move
    // (children never move with a parent), so the chapter end sits at 445
    // with its next below it, until the chapter end itself moves 150 left
    // off the proxy of 2. Chapter 2 starts at the bottom of chapter 1's band.
    // Its first node is listed after its chapter end, so its own row (an
    // open text: the full bar) is the last to write its open end.
    EXPECT_EQ(run.out, "box 0 440 180 560 257\n"
                       "box 1 175 340 415 395\n"
                       "box 2 435 340 675 395\n"
                       "box 3 175 500 415 555\n"
                       "box 4 385 629 505 706\n"
                       "box 1000000002 435 500 675 555\n"
                       "band 0 175 180 675 629\n"
                       "band 1 385 629 505 780\n"
                       "open 4 0\n");
    EXPECT_EQ(run.err, "");
}

// Exit 2 marks usage errors: a missing or malformed size, a non-number, an unknown flag. Exit 1
// marks a missing file, a file that is not a book, or a negative client size. In every case
// nothing may reach standard output and standard error must explain.
TEST(ToolLayout, RefusesBadArguments) {
    TempDir dir;
    const auto book = WriteBook(dir, "0t");
    WriteText(dir / "bad.xml", "<notabook/>");
    const std::string sizes = " --client 10,10 --wide 0,0,1,1 --narrow 0,0,1,1";
    const std::pair<std::string, int> cases[] = {
        {"layout " + Quote(book), 2},
        {"layout " + Quote(book) + " --client 10 --wide 0,0,1,1 --narrow 0,0,1,1", 2},
        {"layout " + Quote(book) + " --client 10,10 --wide 0,0,1 --narrow 0,0,1,1", 2},
        {"layout " + Quote(book) + " --client 10,10 --wide 0,0,1,x --narrow 0,0,1,1", 2},
        {"layout " + Quote(book) + sizes + " --frob", 2},
        {"layout " + Quote(dir / "missing.xml") + sizes, 1},
        {"layout " + Quote(dir / "bad.xml") + sizes, 1},
        {"layout " + Quote(book) + " --client -5,10 --wide 0,0,1,1 --narrow 0,0,1,1", 1},
    };
    for (const auto& [args, status] : cases) {
        const ToolRun run = RunTool(dir, args);
        EXPECT_EQ(run.status, status) << args;
        EXPECT_EQ(run.out, "") << args;
        EXPECT_FALSE(run.err.empty()) << args;
    }
}

// One scripted session: the book to start from, the script, whether the book is long-form, and the
// expected transcript and result.
struct EditCase {
    const char* name;
    const char* book;
    const char* script;
    // Adds `--long` to the command line. `AddChapterNeedsALongBook` shows that without it
    // `add-chapter` leaves the book unchanged and reports `current: -1`.
    bool longForm;
    const char* shown; // the output before "---"
    const char* after; // the book after, in the notation of BookNotation.h
};

class ToolEdit : public ::testing::TestWithParam<EditCase> {};

TEST_P(ToolEdit, ShowsWhatTheAuthorSeesAndWritesTheBook) {
    const EditCase& c = GetParam();
    TempDir dir;
    const auto book = WriteBook(dir, c.book);
    WriteText(dir / "edit.script", c.script);
    const ToolRun run = RunTool(dir, "edit " + Quote(book) + " " + Quote(dir / "edit.script") +
                                         (c.longForm ? " --long" : ""));
    ASSERT_EQ(run.status, 0) << run.err;
    // Only the first `---` line splits the output, so the transcript part must not contain one.
    const auto separator = run.out.find("---\n");
    ASSERT_NE(separator, std::string::npos) << run.out;
    EXPECT_EQ(run.out.substr(0, separator), c.shown);
    // The 4 skips the separator `---\n` itself, leaving exactly the XML the tool wrote.
    const std::string xml = run.out.substr(separator + 4);
    const auto edited = book::BookFromXml(xml);
    ASSERT_NE(edited, nullptr) << xml;
    // Reserialising the parsed book must give the same bytes, so the tool's output is already in
    // the form `BookToXml` produces.
    EXPECT_EQ(book::BookToXml(edited.get()), xml) << "the XML text is in its normal form";
    EXPECT_EQ(editortest::Describe(*edited), c.after);
}

const EditCase kEditCases[] = {
    {"BranchOfFiveRefused", "0t?1,2,3 1o?4,5,6 2o 3o 4o 5o 6o",
     "current 1\nconfirm ok unchecked\ndelete\n", true,
     "confirm: 请确认是否要删除节点，索引：2 -> ok unchecked\n"
     "message: 节点删除失败，子节点数量过多，不能被父节点继承\n"
     "current: 1\n",
     "0t?1,2,3 1o?4,5,6 2o 3o 4o 5o 6o"},
    {"JumpersListedWithEtc", "0t>1 1t?2,3,4,5 2o@1 3o@1 4o@1 5o@1", "current 1\ndelete\n", true,
     "message: 不允许删除，该节点是3、4、5等节点的跳转节点，如欲删除，请取消跳转关系\n"
     "current: 1\n",
     "0t>1 1t?2,3,4,5 2o@1 3o@1 4o@1 5o@1"},
    {"ChapterEndDeletionJoinsChapters", "0t>1 1o^2 2t>3 3t",
     "# the chapter end goes, chapter 2 joins chapter 1\ncurrent 1\nanswer yes\ndelete\n", true,
     "ask: 请确认是否要删除节点，索引：2 -> yes\ncurrent: 1\n", "0t>2 2t>3 3t"},
    {"UnansweredQuestionsSayNo", "0t>1 1t", "current 1\ndelete\ncurrent 1000000000\ndelete\n", true,
     "ask: 请确认是否要删除节点，索引：2 -> no (no answer queued)\ncurrent: 1\n"
     "current: 1000000000\n",
     "0t>1 1t"},
    {"WriteAChapter", "0t",
     "current 0\nedit-text 雨下了一夜。\nadd-text\nadd-branch 2\ncontinue\n"
     "input 2\nadd-jump\nadd-chapter\n",
     true,
     "edit: 2 -> 雨下了一夜。\ncurrent: 1\ncurrent: 1\ncurrent: 4\n"
     "input: 请输入指定跳转节点: -> 2\ncurrent: 4\n"
     "message: 无法创建新章节，不能把选项当做章节的结束点！\ncurrent: 4\n",
     "0t>1 1t?2,3 2o>4 3o 4t@1"},
    {"AddChapterClosesEveryLine", "0t?1,2 1o>3 2o>4 3t 4t", "add-chapter\n", true, "current: 6\n",
     "0t?1,2 1o>3 2o>4 3t>5 4t>6 5o^ 6o^"},
    {"AddChapterNeedsALongBook", "0t?1,2 1o>3 2o>4 3t 4t", "add-chapter\n", false, "current: -1\n",
     "0t?1,2 1o>3 2o>4 3t 4t"},
    {"StoryWaitAddedAndEdited", "0t>1 1t",
     "current 0\nwait-values 0 0 45 稍等 到了\nadd-wait\nwait-values 1 0 30 等\\t等 "
     "好\nedit-wait\n",
     true,
     "wait: 0 0 0   -> 0 0 45 稍等 到了\ncurrent: 2\n"
     "wait: 0 0 45 稍等 到了 -> 1 0 30 等\\t等 好\ncurrent: 2\n",
     "0t>2 1t 2w>1"},
    {"UndoTakesBackTheWholeSession", "0t>1 1t",
     "current 1\nadd-branch-end\nundo\nundo\ncurrent 0\nadd-chapter-end\nundo\n", true,
     // The restored book hands out index 2 again.
     "current: 2\ncurrent: 2\ncurrent: 2\ncurrent: 2\ncurrent: 2\n", "0t>1 1t"},
};
// Each case's `name` becomes its test name, so names must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Scripts, ToolEdit, ::testing::ValuesIn(kEditCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A wait stored with only a `time` of 90 is shown as 1 and 30 in its first two fields, that is 1
// hour 30 minutes.
TEST(ToolEditWait, OldWaitsInMinutesOpenAsHoursAndMinutes) {
    TempDir dir;
    auto book = editortest::MakeBook("0t>1 1t");
    book->SetExtend(book->FindItem(1),
                    R"({"time":"90","type":"wait","text":"W","finishtext":"F"})");
    WriteText(dir / "book.xml", book::BookToXml(book.get()));
    // `wait-cancel` queues a cancel for the wait dialog, so `edit-wait` only shows the converted
    // values and changes nothing.
    WriteText(dir / "edit.script", "current 1\nwait-cancel\nedit-wait\n");
    const ToolRun run = RunTool(dir, "edit " + Quote(dir / "book.xml") + " " +
                                         Quote(dir / "edit.script") + " --long");
    ASSERT_EQ(run.status, 0) << run.err;
    // Only the transcript before the separator is checked. The cancelled edit is not expected to
    // touch the book.
    EXPECT_EQ(run.out.substr(0, run.out.find("---")), "wait: 1 30 0 W F -> cancel\ncurrent: 1\n");
}

// Every script error exits 1 with nothing on standard output, and the message names the failing
// script line.
TEST(ToolEditErrors, BadScriptsAndFiles) {
    TempDir dir;
    const auto book = WriteBook(dir, "0t");
    const struct {
        const char* script;
        const char* error;
    } cases[] = {
        {"current 0\nfrobnicate\n", "line 2: unknown line \"frobnicate\""},
        {"current x\n", "line 1: \"current\" needs a node key"},
        {"add-branch 5\n", "line 1: \"add-branch\" needs an option count from 1 to 4"},
        {"answer maybe\n", "line 1: \"answer\" needs yes, no, ok or cancel"},
        {"confirm ok\n", "line 1: \"confirm\" needs ok or cancel, then checked or unchecked"},
        {"delete now\n", "line 1: \"delete\" takes no arguments"},
    };
    for (const auto& c : cases) {
        WriteText(dir / "edit.script", c.script);
        const ToolRun run = RunTool(dir, "edit " + Quote(book) + " " + Quote(dir / "edit.script"));
        EXPECT_EQ(run.status, 1) << c.script;
        EXPECT_EQ(run.out, "") << c.script;
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    }
    // Without a script argument the command line is incomplete: a usage error.
    EXPECT_EQ(RunTool(dir, "edit " + Quote(book)).status, 2);
    // A named script that does not exist is an input failure, 1, unlike the usage errors around
    // it.
    EXPECT_EQ(RunTool(dir, "edit " + Quote(book) + " " + Quote(dir / "none.script")).status, 1);
    EXPECT_EQ(RunTool(dir, "edit " + Quote(book) + " a b").status, 2);
    EXPECT_EQ(
        RunTool(dir, "edit " + Quote(book) + " " + Quote(dir / "edit.script") + " --x").status, 2);
    // Unused answers are only a note.
    WriteText(dir / "edit.script", "answer yes\n");
    const ToolRun unused = RunTool(dir, "edit " + Quote(book) + " " + Quote(dir / "edit.script"));
    EXPECT_EQ(unused.status, 0);
    EXPECT_NE(unused.err.find("not used"), std::string::npos);
}

} // namespace
