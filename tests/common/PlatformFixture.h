#pragma once

#include "tests/common/TempDir.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <sys/types.h>

namespace testkit {

// A real yarnly-local for a test: started as a child process on free loopback
// ports with its data in a temp folder (or a given folder), stopped with
// SIGTERM and waited for when the fixture goes. Restart() keeps the data
// folder, so a test can check what survives a restart.
class PlatformFixture {
public:
    struct Ports {
        int gate = 0;
        int login = 0;
        int main = 0;
        int web = 0;
        int file = 0;
        int log = 0;
        int announcement = 0;
        int admin = 0;
    };
    struct Reply {
        int status = 0; // 0 when the request did not complete
        std::string body;
    };
    using Params = std::map<std::string, std::string>;

    // Data in a fresh temp folder that goes with the fixture.
    PlatformFixture();
    // Data in `dataDir`, which outlives the fixture.
    explicit PlatformFixture(std::filesystem::path dataDir);
    ~PlatformFixture();
    PlatformFixture(const PlatformFixture&) = delete;
    PlatformFixture& operator=(const PlatformFixture&) = delete;

    // Starts the program and waits (up to 30 s) for its ports. False with
    // `error` set when it did not come up.
    bool Start(std::string* error = nullptr);
    // SIGTERM and wait; true when it ended by itself with status 0.
    bool Stop();
    // Ends it at once with SIGKILL (a crash).
    void Kill();
    bool Restart(std::string* error = nullptr);
    // Starts on eight consecutive ports from a free base instead of ports the
    // program picks, so that Restart (after Kill too) listens on the same
    // ports again and clients keep their addresses.
    bool StartOnFixedPorts(std::string* error = nullptr);
    bool Running() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }

    const Ports& GetPorts() const { return m_ports; }
    const std::string& Host() const { return m_host; }
    const std::filesystem::path& DataDir() const { return m_dataDir; }
    std::string BaseUrl(int port) const;

    // What the data folder holds for clients and tests.
    std::string AdminToken() const;
    std::string PublicPem() const;
    std::string DemoAccount() const;
    std::string DemoPassword() const;

    // The editors' side, with the admin token. Parameters go as a
    // URL-encoded form (POST) or query (GET).
    Reply AdminPost(const std::string& path, const Params& params = {}) const;
    Reply AdminGet(const std::string& path, const Params& params = {}) const;

    // Plain HTTP to one of the services (no token).
    Reply Get(int port, const std::string& pathAndQuery) const;

    // The path of the yarnly-local program this build made.
    static std::filesystem::path ProgramPath();

private:
    std::string DemoValue(const std::string& key) const;

    std::unique_ptr<TempDir> m_temp;
    std::filesystem::path m_dataDir;
    std::string m_host = "127.0.0.1";
    Ports m_ports;
    std::string m_portsArgument = "auto";
    pid_t m_pid = -1;
    int m_stdout = -1;
};

} // namespace testkit
