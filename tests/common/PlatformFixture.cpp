/*
 * Runs the local platform program as a child process and learns its service ports from the first
 * line it prints on stdout, a JSON object. It offers HTTP helpers against those ports. Start sets
 * m_pid and m_stdout (the read end of a pipe), Stop and Kill clear them, and the destructor stops
 * the child, killing it if the stop fails. The data folder is either a fresh temporary folder the
 * fixture owns or one the caller passes in. StartOnFixedPorts picks an explicit port base so that
 * Restart brings the services back on the same ports.
 */
#include "tests/common/PlatformFixture.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <httplib.h>
#include <poll.h>
#include <random>
#include <rapidjson/document.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace testkit {

namespace {

// Strips only trailing '\n', '\r' and spaces; leading characters are kept.
std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

// Waits for the child to end, up to `timeout`; true with its status when it did.
bool WaitFor(pid_t pid, std::chrono::milliseconds timeout, int& status) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // WNOHANG makes this a poll. An interrupted call is retried, and any other error ends the
        // wait with false.
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            return true;
        }
        if (done < 0 && errno != EINTR) {
            return false;
        }
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// A request with no response leaves the reply at its default values.
PlatformFixture::Reply ToReply(const httplib::Result& result) {
    PlatformFixture::Reply reply;
    if (result) {
        reply.status = result->status;
        reply.body = result->body;
    }
    return reply;
}

} // namespace

std::filesystem::path PlatformFixture::ProgramPath() {
    return TALELOOM_YARNLY_LOCAL_PATH;
}

PlatformFixture::PlatformFixture() : m_temp(std::make_unique<TempDir>()) {
    m_dataDir = m_temp->Path() / "platform";
}

// m_temp stays empty here, so the fixture has no temporary folder of its own for this data folder.
PlatformFixture::PlatformFixture(std::filesystem::path dataDir) : m_dataDir(std::move(dataDir)) {}

PlatformFixture::~PlatformFixture() {
    if (m_pid > 0 && !Stop()) {
        Kill();
    }
}

bool PlatformFixture::Start(std::string* error) {
    auto fail = [error](const std::string& text) {
        if (error != nullptr) {
            *error = text;
        }
        return false;
    };
    // A second Start while the child runs does nothing and reports success.
    if (m_pid > 0) {
        return true;
    }
    int pipeFds[2];
    // Both ends are close-on-exec so the child does not inherit them. The dup2 file action gives
    // the child its write end as stdout, which dup2 leaves open across exec.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        return fail("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    const std::string program = ProgramPath().string();
    const std::string data = m_dataDir.string();
    // Its messages go to a file in its folder, not to the test's output: a
    // platform left behind by a test process that died must not keep the
    // test runner waiting for the end of that output.
    std::error_code made;
    // Any error in `made` is ignored.
    std::filesystem::create_directories(m_dataDir, made);
    const std::string errors = (m_dataDir / "yarnly-local.err").string();
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
    // It ends with this process, also when this one dies without stopping it.
    std::vector<std::string> args = {program,         "--data",   data,
                                     "--host",        m_host,     "--ports",
                                     m_portsArgument, "--parent", std::to_string(::getpid())};
    std::vector<char*> argv;
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    // The child inherits this process's environment.
    const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (rc != 0) {
        ::close(pipeFds[0]);
        return fail("cannot start " + program);
    }
    m_pid = pid;
    m_stdout = pipeFds[0];

    // The first line on stdout is the ports, written once every service
    // listens.
    std::string line;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Reads go on until some newline arrives. Only the text before the first '\n' is parsed, and
    // any later bytes are discarded.
    while (line.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        pollfd pfd{m_stdout, POLLIN, 0};
        // Each poll waits only for what is left of the 30 s deadline. A timeout or poll error
        // kills the child, so no half-started platform is left behind.
        if (left.count() <= 0 || ::poll(&pfd, 1, static_cast<int>(left.count())) <= 0) {
            Kill();
            return fail("yarnly-local did not print its ports in time");
        }
        char buffer[512];
        const ssize_t got = ::read(m_stdout, buffer, sizeof buffer);
        if (got <= 0) {
            Kill();
            return fail("yarnly-local ended before printing its ports");
        }
        line.append(buffer, static_cast<std::size_t>(got));
    }
    rapidjson::Document document;
    document.Parse(line.data(), line.find('\n'));
    if (document.HasParseError() || !document.IsObject()) {
        Kill();
        return fail("unreadable ports line: " + line);
    }
    auto port = [&document](const char* name) {
        // A missing or non-integer member gives port 0 instead of failing the start.
        return document.HasMember(name) && document[name].IsInt() ? document[name].GetInt() : 0;
    };
    m_ports = {port("gate"), port("login"), port("main"),         port("web"),
               port("file"), port("log"),   port("announcement"), port("admin")};
    return true;
}

bool PlatformFixture::Stop() {
    if (m_pid <= 0) {
        return true;
    }
    ::kill(m_pid, SIGTERM);
    int status = 0;
    const bool ended = WaitFor(m_pid, std::chrono::seconds(30), status);
    if (!ended) {
        Kill();
        return false;
    }
    m_pid = -1;
    ::close(m_stdout);
    m_stdout = -1;
    // Only a normal exit with code 0 counts as a clean stop; ending by a signal returns false.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void PlatformFixture::Kill() {
    if (m_pid <= 0) {
        return;
    }
    ::kill(m_pid, SIGKILL);
    int status = 0;
    WaitFor(m_pid, std::chrono::seconds(30), status);
    m_pid = -1;
    if (m_stdout >= 0) {
        ::close(m_stdout);
        m_stdout = -1;
    }
}

bool PlatformFixture::StartOnFixedPorts(std::string* error) {
    // Eight consecutive ports from a random base below the usual ephemeral
    // range (so that no client connection takes one while the program is
    // down); another base when one of them is taken.
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<int> base(2400, 4000);
    for (int attempt = 0; attempt < 8; ++attempt) {
        // Base 2400–4000 times 8 gives a multiple of 8 between 19200 and 32000; for example, a
        // draw of 3000 passes "24000". There are up to eight tries, and if all fail the argument
        // goes back to "auto" and the last error is kept.
        m_portsArgument = std::to_string(base(random) * 8);
        if (Start(error)) {
            return true;
        }
    }
    m_portsArgument = "auto";
    return false;
}

bool PlatformFixture::Restart(std::string* error) {
    if (!Stop()) {
        if (error != nullptr) {
            *error = "yarnly-local did not stop cleanly";
        }
        return false;
    }
    // On fixed ports a port may still be held for a moment after a kill.
    for (int attempt = 0;; ++attempt) {
        if (Start(error)) {
            return true;
        }
        if (m_portsArgument == "auto" || attempt == 20) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
}

std::string PlatformFixture::BaseUrl(int port) const {
    return "http://" + m_host + ":" + std::to_string(port);
}

std::string PlatformFixture::AdminToken() const {
    return Trimmed(ReadText(m_dataDir / "admin-token"));
}

std::string PlatformFixture::PublicPem() const {
    return ReadText(m_dataDir / "public.pem");
}

// Scans the file line by line and returns the value from the first line that begins with `key=`,
// up to its '\n'. A '\r' before the newline stays in the value, and a missing key or file gives
// "".
std::string PlatformFixture::DemoValue(const std::string& key) const {
    const std::string text = ReadText(m_dataDir / "demo-account.txt");
    const std::string prefix = key + "=";
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        if (text.compare(start, prefix.size(), prefix) == 0) {
            return text.substr(start + prefix.size(), end - start - prefix.size());
        }
        start = end + 1;
    }
    return {};
}

std::string PlatformFixture::DemoAccount() const {
    return DemoValue("account");
}
std::string PlatformFixture::DemoPassword() const {
    return DemoValue("password");
}

PlatformFixture::Reply PlatformFixture::AdminPost(const std::string& path,
                                                  const Params& params) const {
    // Each call opens its own client with a 60 s read timeout.
    httplib::Client client(m_host, m_ports.admin);
    client.set_read_timeout(60, 0);
    httplib::Params form(params.begin(), params.end());
    // The token is read from the data folder on each call and sent in the X-Admin-Token header;
    // the params go as a form body.
    return ToReply(client.Post(path.c_str(), {{"X-Admin-Token", AdminToken()}}, form));
}

PlatformFixture::Reply PlatformFixture::AdminGet(const std::string& path,
                                                 const Params& params) const {
    httplib::Client client(m_host, m_ports.admin);
    client.set_read_timeout(60, 0);
    httplib::Params query(params.begin(), params.end());
    // Here the same params go into the query string instead of a body.
    return ToReply(client.Get(path.c_str(), query, {{"X-Admin-Token", AdminToken()}}));
}

PlatformFixture::Reply PlatformFixture::Get(int port, const std::string& pathAndQuery) const {
    httplib::Client client(m_host, port);
    client.set_read_timeout(60, 0);
    // No admin token is sent, and `pathAndQuery` is used exactly as given.
    return ToReply(client.Get(pathAndQuery.c_str()));
}

} // namespace testkit
