// A crash of the real program leaves a dump beside it; the next start sends
// it to the platform's client-log service and removes it, and keeps it while
// the service is down.

#include "book/FileAccess.h"
#include "shell/CrashReport.h"
#include "tests/common/TempDir.h"
#include "tests/e2e/ProgramFixture.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <rapidjson/document.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

extern char** environ;

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang reports AddressSanitizer through __has_feature and GCC through __SANITIZE_ADDRESS__, so
// either compiler sets the same flag.
#define UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define UNDER_ASAN 1
#endif

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Each test gets a fresh TempDir with its own copy of the crash probe. One ProgramFixture, which
// holds the platform and the resource zip, is shared by the whole suite. running holds the one
// child process, so TearDown can kill it if a test stops early.
class CrashUploadTest : public ::testing::Test {
protected:
    // Under ASan no fixture is created, and SetUp skips every test before it can touch the null
    // pointer. A setup failure is stored rather than asserted, so each test reports it through its
    // own assertion.
    static void SetUpTestSuite() {
#if !defined(UNDER_ASAN)
        fixture = new e2e::ProgramFixture;
        std::string error;
        if (!fixture->SetUp(&error)) {
            setUpError = error;
        }
#endif
    }
    static void TearDownTestSuite() {
        delete fixture;
        fixture = nullptr;
    }
    void SetUp() override {
#if defined(UNDER_ASAN)
        GTEST_SKIP() << "AddressSanitizer owns the fatal signals: the program installs no crash "
                        "handler in this build, so there is no dump to look for";
#endif
        ASSERT_TRUE(setUpError.empty()) << setUpError;
        // The program is copied into a folder of its own: dumps land beside
        // it, and only there.
        for (const char* folder : {"bin", "run", "data", "home", "runtime"}) {
            fs::create_directories(temp / folder);
        }
        ::chmod((temp / "runtime").c_str(), 0700);
        program = temp / "bin" / "taleloom";
        // TALELOOM_CRASH_PROBE is a path given at build time. Only the copy under bin is started,
        // so dumps written beside the executable land in temp/bin, where Dumps looks.
        fs::copy_file(TALELOOM_CRASH_PROBE, program);
        fs::copy_file(fixture->ResourceZip(), temp / "run" / "resource.zip");
    }
    void TearDown() override {
        // A test that failed between Start and Stop would otherwise leave the child running past
        // the TempDir.
        if (running > 0) {
            ::kill(running, SIGKILL);
            ::waitpid(running, nullptr, 0);
        }
        if (fixture != nullptr) {
            // The platform is shared across tests, so a fault such as the stopped log service must
            // not outlive the test that set it.
            fixture->Platform().AdminPost("/admin/fault/clear");
        }
    }

    // Starts the program in its folder; `crashAfterMs` >= 0 crashes it.
    pid_t Start(int crashAfterMs) {
        // The environment is built from scratch and only PATH is inherited. Home, data and runtime
        // all point into temp, so the user's own settings and state are never read or written.
        std::vector<std::string> env{
            "HOME=" + (temp / "home").string(),
            "XDG_DATA_HOME=" + (temp / "data").string(),
            "XDG_RUNTIME_DIR=" + (temp / "runtime").string(),
            "QT_QPA_PLATFORM=offscreen",
            "TALELOOM_DEBUG_OUTPUT=1",
        };
        if (const char* path = std::getenv("PATH")) {
            env.push_back(std::string("PATH=") + path);
        }
        if (crashAfterMs >= 0) {
            env.push_back("TALELOOM_CRASH_AFTER_MS=" + std::to_string(crashAfterMs));
        }
        // envp points into the strings of env. Both must stay alive and unchanged until
        // posix_spawn returns.
        std::vector<char*> envp;
        for (std::string& entry : env) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        std::string path = program.string();
        char* argv[] = {path.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child starts in run, where resource.zip was copied.
        posix_spawn_file_actions_addchdir_np(&actions, (temp / "run").c_str());
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        // O_APPEND lets both starts in one test write to the same stderr file without overwriting
        // each other.
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (temp / "stderr").c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0600);
        pid_t pid = -1;
        const int spawned = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(spawned, 0);
        // A failed spawn leaves running at -1, so TearDown and WaitForEnd have no pid to wait on.
        running = spawned == 0 ? pid : -1;
        return running;
    }

    // Waits for the program to end by itself; its wait status, or -1.
    int WaitForEnd(std::chrono::milliseconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            int status = 0;
            // WNOHANG makes this a poll every 20 ms. With a 200 ms limit that gives about ten
            // checks before giving up.
            if (::waitpid(running, &status, WNOHANG) == running) {
                running = -1;
                return status;
            }
            std::this_thread::sleep_for(20ms);
        }
        // -1 means the child was still alive at the limit, and running stays set so that Stop or
        // TearDown can end it.
        return -1;
    }

    void Stop() {
        ::kill(running, SIGTERM);
        ::waitpid(running, nullptr, 0);
        running = -1;
    }

    std::vector<fs::path> Dumps() {
        std::vector<fs::path> dumps;
        for (const auto& entry : fs::directory_iterator(temp / "bin")) {
            if (entry.path().extension() == ".dmp") {
                dumps.push_back(entry.path());
            }
        }
        return dumps;
    }

    // The client logs the platform keeps: (file, size).
    std::vector<std::pair<std::string, std::int64_t>> ClientLogs() {
        const auto reply = fixture->Platform().AdminGet("/admin/clientlogs");
        rapidjson::Document json;
        json.Parse(reply.body.c_str());
        std::vector<std::pair<std::string, std::int64_t>> logs;
        if (json.IsObject() && json.HasMember("logs")) {
            for (const auto& log : json["logs"].GetArray()) {
                logs.emplace_back(log["file"].GetString(), log["size"].GetInt64());
            }
        }
        return logs;
    }

    // Crashes the program once; the dump it left.
    fs::path CrashOnce() {
        // 300 ms reaches the probe through TALELOOM_CRASH_AFTER_MS. The crash must be a SIGSEGV
        // that leaves exactly one dump.
        Start(300);
        const int status = WaitForEnd(30s);
        EXPECT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), SIGSEGV);
        const auto dumps = Dumps();
        EXPECT_EQ(dumps.size(), 1u);
        // An empty path lets the caller's ASSERT_FALSE stop the test when no dump was found.
        return dumps.empty() ? fs::path() : dumps.front();
    }

    static e2e::ProgramFixture* fixture;
    static std::string setUpError;
    testkit::TempDir temp;
    fs::path program;
    pid_t running = -1;
};

e2e::ProgramFixture* CrashUploadTest::fixture = nullptr;
std::string CrashUploadTest::setUpError;

// The condition is polled every 50 ms, then checked once more after the deadline, so a result
// reached during the last sleep still counts.
template <typename Done>
bool WaitUntil(Done done, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(50ms);
    }
    return done();
}

TEST_F(CrashUploadTest, CrashLeavesADumpThatTheNextStartSendsAndRemoves) {
    const fs::path dump = CrashOnce();
    ASSERT_FALSE(dump.empty());
    // "%s.%ld.dmp" after the executable's full path.
    EXPECT_EQ(dump.filename().string().rfind("taleloom.", 0), 0u) << dump;
    core::Buffer bytes;
    ASSERT_TRUE(book::ReadWholeFile(dump, bytes));
    const std::string text(bytes.View());
    shell::CrashReport report;
    std::string error;
    ASSERT_TRUE(shell::ReadCrashReport(text, report, error)) << error;
    EXPECT_EQ(report.signalName, "SIGSEGV");
    EXPECT_EQ(report.address, 0u);
    EXPECT_EQ(fs::path(report.executable), program);
    ASSERT_FALSE(report.log.empty());
    EXPECT_EQ(report.log.back(), "[PROBE] crashing on purpose");
    // The crashing pc must fall inside the copied program itself, and that module must carry a
    // build id.
    const auto* module = report.ModuleOf(report.pc);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(fs::path(module->path), program);
    EXPECT_FALSE(module->buildId.empty());

    // Logs left by earlier tests stay on the shared platform, so only the growth by one is
    // checked.
    const std::size_t before = ClientLogs().size();
    Start(-1);
    ASSERT_TRUE(WaitUntil([&] { return !fs::exists(dump); }, 30s)) << "the dump is still there";
    const auto logs = ClientLogs();
    ASSERT_EQ(logs.size(), before + 1);
    // The stored size and then the stored bytes must both equal the dump, so the upload is byte
    // for byte.
    EXPECT_EQ(logs.back().second, static_cast<std::int64_t>(text.size()));
    core::Buffer kept;
    ASSERT_TRUE(book::ReadWholeFile(logs.back().first, kept));
    EXPECT_EQ(std::string(kept.View()), text);
    // The program keeps running after its upload.
    EXPECT_EQ(WaitForEnd(200ms), -1);
    Stop();
}

TEST_F(CrashUploadTest, DumpStaysWhileTheLogServiceIsDown) {
    const fs::path dump = CrashOnce();
    ASSERT_FALSE(dump.empty());
    // The log service is stopped before the restart, so the first upload attempt finds it down.
    fixture->Platform().AdminPost("/admin/fault", {{"service", "log"}, {"stopped", "1"}});
    const std::size_t before = ClientLogs().size();
    Start(-1);
    // The first pass comes 5 s after the start; it finds the service gone.
    std::this_thread::sleep_for(9s);
    // Nine seconds give about four seconds after the first pass, leaving time for that pass to
    // fail while the dump is kept.
    EXPECT_TRUE(fs::exists(dump));
    Stop();
    EXPECT_EQ(ClientLogs().size(), before);
    // Back up: the next start sends it.
    fixture->Platform().AdminPost("/admin/fault/clear");
    Start(-1);
    EXPECT_TRUE(WaitUntil([&] { return !fs::exists(dump); }, 30s));
    EXPECT_EQ(ClientLogs().size(), before + 1);
    Stop();
}

} // namespace
