/*
 * Tests the crash reporting chain. RecentLog holds the latest debug lines in a process-wide ring.
 * CMiniDumper writes a text dump from a fatal signal, and ReadCrashReport and FormatCrashReport
 * parse and show it. A command-line tool prints it, and CrashDumpUploader sends dumps and removes
 * the ones it sent. Real crashes happen in forked children so the test process survives; the
 * parent waits and then reads the dump files they leave in temporary folders. The handler tests
 * are skipped under AddressSanitizer, which takes the fatal signals itself.
 */
#include "shell/CrashReport.h"

#include "shell/CMiniDumper.h"
#include "shell/CrashDumpUploader.h"
#include "support/core/DebugOutput.h"
#include "support/core/RecentLog.h"
#include "tests/common/TempDir.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang reports AddressSanitizer through __has_feature.
#define UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
// GCC reports AddressSanitizer through __SANITIZE_ADDRESS__. Either compiler sets the same flag.
#define UNDER_ASAN 1
#endif

namespace {

using testkit::ReadText;
using testkit::TempDir;
using testkit::WriteText;

// Lists the dumps in one folder through the uploader's own search, so the tests count exactly what
// would be uploaded.
std::vector<std::filesystem::path> Dumps(const std::filesystem::path& folder) {
    return shell::CrashDumpUploader::FindDumps({folder});
}

// ---------------------------------------------------------------- the log ring

TEST(RecentLog, KeepsTheNewestWholeLines) {
    // The ring is process-wide, so each test clears it first and last to avoid seeing lines from
    // other tests.
    core::RecentLog::Clear();
    TempDir temp;
    const auto path = temp / "log";
    // WriteTo takes a raw file descriptor, so the lambda opens a fresh truncated file each time
    // and returns its text.
    auto written = [&] {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        core::RecentLog::WriteTo(fd);
        ::close(fd);
        return ReadText(path);
    };
    EXPECT_EQ(written(), "");
    core::DebugOutput("first line\r\n");
    core::DebugOutput("two\nparts");
    // The trailing "\r\n" is dropped and the inner newline becomes a space, so each DebugOutput
    // call stays exactly one line.
    EXPECT_EQ(written(), "first line\ntwo parts\n");

    // Far more than the ring holds: the oldest lines go, and what is left
    // starts at a line's beginning.
    for (int i = 0; i < 2000; ++i) {
        // 2000 lines of roughly 20 bytes are far beyond kCapacity, which forces the ring to drop
        // its oldest lines.
        core::RecentLog::Append("line " + std::to_string(i) + " of the run");
    }
    const std::string text = written();
    EXPECT_LE(text.size(), core::RecentLog::kCapacity);
    // rfind with position 0 is a starts-with test: the cut must fall on a line boundary, not
    // inside a line.
    EXPECT_EQ(text.rfind("line ", 0), 0u) << text.substr(0, 40);
    EXPECT_NE(text.find("line 1999 of the run\n"), std::string::npos);
    EXPECT_EQ(text.find("first line"), std::string::npos);
    EXPECT_EQ(text.back(), '\n');
    core::RecentLog::Clear();
}

// ---------------------------------------------------------------- reading a dump

TEST(CrashReport, ReadsWhatTheDumperWrites) {
    // Clearing first leaves exactly one log line, which the size check below relies on.
    core::RecentLog::Clear();
    core::DebugOutput("[TEST] before the report");
    TempDir temp;
    const auto path = temp / "direct.dmp";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    // WriteDump is called directly with no signal context, into an open descriptor, so the format
    // can be read without crashing.
    shell::CMiniDumper::WriteDump(fd, SIGSEGV, nullptr, nullptr);
    ::close(fd);

    shell::CrashReport report;
    std::string error;
    ASSERT_TRUE(shell::ReadCrashReport(ReadText(path), report, error)) << error;
    EXPECT_EQ(report.version, "1.0.0.118");
    EXPECT_EQ(report.signal, SIGSEGV);
    EXPECT_EQ(report.signalName, "SIGSEGV");
    EXPECT_EQ(report.pid, ::getpid());
    EXPECT_FALSE(report.frames.empty());
    ASSERT_EQ(report.log.size(), 1u);
    EXPECT_EQ(report.log[0], "[TEST] before the report");
    // This test program is among the modules, with a build id, and holds the
    // code of this test.
    const auto here = reinterpret_cast<std::uintptr_t>(&ReadText);
    const shell::CrashReport::Module* module = report.ModuleOf(here);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(std::filesystem::path(module->path), std::filesystem::read_symlink("/proc/self/exe"));
    // The build id is expected as a 40-character string.
    EXPECT_EQ(module->buildId.size(), 40u);
    std::set<std::string> paths;
    for (const auto& m : report.modules) {
        paths.insert(std::filesystem::path(m.path).filename().string());
        EXPECT_LT(m.start, m.end) << m.path;
    }
    // The list of loaded modules must also contain the C library.
    EXPECT_TRUE(std::any_of(paths.begin(), paths.end(),
                            [](const std::string& p) { return p.rfind("libc.so", 0) == 0; }));
    core::RecentLog::Clear();

    const std::string shown = shell::FormatCrashReport(report);
    // The formatted report shows the signal number with its name in parentheses.
    EXPECT_NE(shown.find("signal:     11 (SIGSEGV)"), std::string::npos) << shown;
    EXPECT_NE(shown.find("[TEST] before the report"), std::string::npos);
}

// A dump is a header line followed by keyword lines. Anything that is not a dump, or that holds an
// unknown keyword or a bad number, is refused. A dump that simply ends early, in the log or after
// the modules, still reads.
TEST(CrashReport, RefusesWhatIsNoDumpAndReadsACutOne) {
    const struct {
        const char* name;
        std::string text;
        bool ok;
    } cases[] = {
        {"empty", "", false},
        {"another file", "hello\n", false},
        {"a bad number", "Taleloom crash report 1\npid x\n", false},
        {"an unknown line", "Taleloom crash report 1\nweather fine\n", false},
        {"cut in the log", "Taleloom crash report 1\nsignal 6 SIGABRT\nframe 0x10\nlog-begin\nsome",
         true},
        {"cut after the modules", "Taleloom crash report 1\nmodule 0x1000 0x2000 0x0 - /bin/x\n",
         true},
    };
    for (const auto& c : cases) {
        shell::CrashReport report;
        std::string error;
        EXPECT_EQ(shell::ReadCrashReport(c.text, report, error), c.ok) << c.name << ": " << error;
        // The error text is empty exactly when the read succeeds.
        EXPECT_EQ(error.empty(), c.ok) << c.name;
    }
}

// ---------------------------------------------------------------- a real crash

enum class Way { NullWrite, Abort, RaiseFpe, RaiseBus, RaiseIll };

// Kept out of line so it has code of its own, which lets the test place the faulting pc within 256
// bytes of its address. The Abort case needs no break because std::abort does not return.
[[gnu::noinline]] void CrashTheChild(Way way) {
    switch (way) {
    case Way::NullWrite:
        *static_cast<volatile int*>(nullptr) = 1;
        break;
    case Way::Abort:
        std::abort();
    case Way::RaiseFpe:
        std::raise(SIGFPE);
        break;
    case Way::RaiseBus:
        std::raise(SIGBUS);
        break;
    case Way::RaiseIll:
        std::raise(SIGILL);
        break;
    }
}

// Forks a child that installs the handler with `executable` as its dump
// prefix and crashes; returns the child's wait status.
int CrashChild(const std::filesystem::path& executable, const std::filesystem::path& fallback,
               Way way) {
    // The child marks its line in the log, installs the handler and crashes. The exit codes 3
    // (install failed) and 4 (survived the crash) let the parent's WIFSIGNALED check catch both
    // failures.
    const pid_t child = ::fork();
    if (child == 0) {
        core::RecentLog::Append("[CHILD] about to crash");
        if (!shell::CMiniDumper::Install(executable, fallback)) {
            ::_exit(3);
        }
        CrashTheChild(way);
        ::_exit(4);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

// Under AddressSanitizer the handler is not installed, so every test in this fixture is skipped.
class CrashHandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
#if defined(UNDER_ASAN)
        GTEST_SKIP() << "AddressSanitizer owns the fatal signals; the crash handler is not "
                        "installed in this build";
#endif
    }
};

TEST_F(CrashHandlerTest, EveryFatalSignalLeavesOneDumpAndStillEndsTheProcess) {
    const struct {
        Way way;
        int signal;
        const char* name;
    } cases[] = {
        {Way::NullWrite, SIGSEGV, "SIGSEGV"}, {Way::Abort, SIGABRT, "SIGABRT"},
        {Way::RaiseFpe, SIGFPE, "SIGFPE"},    {Way::RaiseBus, SIGBUS, "SIGBUS"},
        {Way::RaiseIll, SIGILL, "SIGILL"},
    };
    for (const auto& c : cases) {
        TempDir temp;
        const auto executable = temp / "taleloom";
        // After writing its dump, the handler must still end the child with the original signal.
        const int status = CrashChild(executable, temp / "data", c.way);
        ASSERT_TRUE(WIFSIGNALED(status)) << c.name << " status " << status;
        EXPECT_EQ(WTERMSIG(status), c.signal) << c.name;
        const auto dumps = Dumps(temp.Path());
        ASSERT_EQ(dumps.size(), 1u) << c.name;
        const std::string name = dumps[0].filename().string();
        EXPECT_EQ(name.rfind("taleloom.", 0), 0u) << name;
        // "%s.%ld.dmp": the executable's path, the time in seconds.
        const std::string seconds = name.substr(9, name.size() - 9 - 4);
        // The seconds in the name must be within a minute of now.
        EXPECT_LE(std::llabs(std::stoll(seconds) - static_cast<long long>(std::time(nullptr))), 60)
            << name;
        // No partly written .part file may remain beside the finished dump.
        EXPECT_FALSE(std::filesystem::exists(dumps[0].string() + ".part"));

        shell::CrashReport report;
        std::string error;
        ASSERT_TRUE(shell::ReadCrashReport(ReadText(dumps[0]), report, error)) << error;
        EXPECT_EQ(report.signal, c.signal);
        EXPECT_EQ(report.signalName, c.name);
        EXPECT_FALSE(report.registers.empty());
        ASSERT_FALSE(report.log.empty());
        // The child's own line, appended just before the crash, is the newest in the dumped log.
        EXPECT_EQ(report.log.back(), "[CHILD] about to crash");
        if (c.way == Way::NullWrite) {
            EXPECT_EQ(report.address, 0u);
            // The first frame is the faulting instruction, in CrashTheChild.
            ASSERT_FALSE(report.frames.empty());
            // For the null write the fault address is 0, and the first frame is the pc itself.
            EXPECT_EQ(report.frames[0], report.pc);
            const auto crasher = reinterpret_cast<std::uintptr_t>(&CrashTheChild);
            EXPECT_GE(report.pc, crasher);
            EXPECT_LT(report.pc, crasher + 256);
        }
    }
}

TEST_F(CrashHandlerTest, FallsBackToTheDataFolderWhenTheProgramsFolderCannotBeWritten) {
    TempDir temp;
    // A folder that is not there cannot be written, even by root.
    const int status = CrashChild(temp / "gone" / "taleloom", temp / "data", Way::NullWrite);
    ASSERT_TRUE(WIFSIGNALED(status));
    // The handler does not create the missing folder; it writes into the fallback data folder
    // instead.
    EXPECT_FALSE(std::filesystem::exists(temp / "gone"));
    const auto dumps = Dumps(temp / "data");
    ASSERT_EQ(dumps.size(), 1u);
    EXPECT_EQ(dumps[0].filename().string().rfind("taleloom.", 0), 0u);
    shell::CrashReport report;
    std::string error;
    EXPECT_TRUE(shell::ReadCrashReport(ReadText(dumps[0]), report, error)) << error;
}

TEST_F(CrashHandlerTest, ToolPrintsTheDumpAndNamesTheFrames) {
    TempDir temp;
    CrashChild(temp / "taleloom", temp / "data", Way::NullWrite);
    const auto dumps = Dumps(temp.Path());
    ASSERT_EQ(dumps.size(), 1u);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const auto run = [&](const std::string& args) {
        // Stderr is merged into the output, and the tool's exit status is appended as "[exit N]"
        // so the expectations can check it.
        const std::string command = std::string(TALELOOM_TOOL_PATH) + " " + args + " 2>&1";
        std::string out;
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char buffer[4096];
            std::size_t got = 0;
            while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
                out.append(buffer, got);
            }
            const int status = ::pclose(pipe);
            out += "\n[exit " + std::to_string(WEXITSTATUS(status)) + "]";
        }
        return out;
    };
    const std::string plain = run("crash-report '" + dumps[0].string() + "'");
    EXPECT_NE(plain.find("Crash of taleloom 1.0.0.118"), std::string::npos) << plain;
    EXPECT_NE(plain.find("signal:     11 (SIGSEGV)"), std::string::npos) << plain;
    EXPECT_NE(plain.find("Backtrace:\n  #0   0x"), std::string::npos) << plain;
    EXPECT_NE(plain.find("[exit 0]"), std::string::npos);

    const std::string named =
        run("crash-report '" + dumps[0].string() + "' --symbols '" + self + "'");
    EXPECT_NE(named.find("CrashTheChild"), std::string::npos) << named;
    EXPECT_NE(named.find("[exit 0]"), std::string::npos);

    // With no dump argument the tool exits with 2, a file that is no dump gives 1, and a symbols
    // file that matches no module is reported.
    EXPECT_NE(run("crash-report").find("[exit 2]"), std::string::npos);
    EXPECT_NE(run("crash-report '" + self + "'").find("not a Taleloom crash dump\n\n[exit 1]"),
              std::string::npos);
    EXPECT_NE(run("crash-report '" + dumps[0].string() + "' --symbols /bin/true")
                  .find("is none of the modules"),
              std::string::npos);
}

// ---------------------------------------------------------------- the upload

TEST(CrashDumpUploader, RemovesWhatWasSentKeepsTheRestAndNeverFollowsALink) {
    TempDir temp;
    const auto folder = temp / "bin";
    const auto data = temp / "data";
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(data);
    WriteText(folder / "taleloom.100.dmp", "a");
    WriteText(folder / "taleloom.200.dmp", "refused");
    WriteText(folder / "taleloom.300.dmp.part", "half");
    WriteText(folder / "notes.txt", "x");
    WriteText(data / "taleloom.400.dmp", "b");
    WriteText(temp / "secret", "not a dump");
    // A link with a dump-like name points at a file outside the folders; the uploader must neither
    // send it nor remove it.
    std::filesystem::create_symlink(temp / "secret", folder / "link.dmp");

    std::vector<std::string> sent;
    std::mutex mutex;
    // The send callback may run off the test thread, hence the mutex. Returning Failure for the
    // "refused" dump makes the uploader keep that file.
    shell::CrashDumpUploader uploader(
        {folder, data},
        [&](const std::string& path) {
            std::lock_guard lock(mutex);
            sent.push_back(std::filesystem::path(path).filename().string());
            return ReadText(path) == "refused" ? core::ServiceResult::Failure("")
                                               : core::ServiceResult::Success();
        },
        {std::chrono::milliseconds(10), std::chrono::milliseconds(1), std::chrono::hours(1)});
    uploader.Start();
    // Waits up to 500 × 10 ms = 5 s for the first pass to finish.
    for (int i = 0; i < 500 && uploader.Passes() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    uploader.Stop(); // wakes the long wait between passes at once
    ASSERT_EQ(uploader.Passes(), 1);
    // The sent list is in folder order, then name order. The .part file, notes.txt and the link
    // are skipped.
    EXPECT_EQ(sent, (std::vector<std::string>{"taleloom.100.dmp", "taleloom.200.dmp",
                                              "taleloom.400.dmp"}));
    EXPECT_FALSE(std::filesystem::exists(folder / "taleloom.100.dmp"));
    EXPECT_TRUE(std::filesystem::exists(folder / "taleloom.200.dmp"));
    EXPECT_FALSE(std::filesystem::exists(data / "taleloom.400.dmp"));
    EXPECT_TRUE(std::filesystem::exists(folder / "taleloom.300.dmp.part"));
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "link.dmp"));
    EXPECT_EQ(ReadText(temp / "secret"), "not a dump");
}

} // namespace
