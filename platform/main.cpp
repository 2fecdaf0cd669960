// yarnly-local: a local Yarnly platform on loopback.
//
//   yarnly-local --data DIR [--host 127.0.0.1 [--allow-remote]] [--ports auto|BASE]
//   yarnly-local --data DIR --print-public-pem
//   yarnly-local [--data DIR] [--host H] [--ports BASE] --print-server-xml
//   yarnly-local [--data DIR] [--host H] [--ports BASE] --print-announcement-xml
//
// When every service listens, one JSON line with the ports goes to stdout.
// SIGINT and SIGTERM stop it cleanly.

#include "book/FileAccess.h"
#include "platform/Platform.h"

#include <arpa/inet.h>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <malloc.h>
#include <netdb.h>
#include <netinet/in.h>
#include <optional>
#include <pthread.h>
#include <rapidjson/document.h>
#include <string>
#include <sys/prctl.h>

namespace {

struct CommandLine {
    std::filesystem::path dataDir;
    std::string host = "127.0.0.1";
    std::optional<int> basePort; // none: auto
    bool portsGiven = false;
    bool allowRemote = false; // listen on an address other machines reach
    bool printPem = false;
    bool printServerXml = false;
    bool printAnnouncementXml = false;
    // End with this process (a test's): the platform must not outlive it.
    std::optional<pid_t> parent;
};

int Usage(const std::string& problem) {
    std::cerr << "yarnly-local: " << problem << "\n"
              << "usage: yarnly-local --data DIR [--host 127.0.0.1 [--allow-remote]] "
                 "[--ports auto|BASE] [--parent PID]\n"
              << "       yarnly-local --data DIR --print-public-pem\n"
              << "       yarnly-local [--data DIR] [--host H] [--ports BASE] "
                 "--print-server-xml | --print-announcement-xml\n";
    return 2;
}

bool IsPlainHost(const std::string& host) {
    return !host.empty() && host.find_first_of(" \"'<>&") == std::string::npos;
}

// True when every address `host` names is a loopback address.
bool IsLoopback(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), "0", &hints, &found) != 0 || found == nullptr) {
        return false;
    }
    bool loopback = true;
    for (const addrinfo* address = found; address != nullptr; address = address->ai_next) {
        if (address->ai_family == AF_INET) {
            const auto& in = *reinterpret_cast<const sockaddr_in*>(address->ai_addr);
            loopback = loopback && (ntohl(in.sin_addr.s_addr) >> 24) == 127;
        } else if (address->ai_family == AF_INET6) {
            const auto& in6 = *reinterpret_cast<const sockaddr_in6*>(address->ai_addr);
            loopback = loopback && IN6_IS_ADDR_LOOPBACK(&in6.sin6_addr);
        } else {
            loopback = false;
        }
    }
    ::freeaddrinfo(found);
    return loopback;
}

// The gate and announcement ports for the printed XML: from --ports, else
// from the ports.json of the data folder's last start, else the default.
std::optional<std::pair<int, int>> ConfiguredPorts(const CommandLine& cmd) {
    if (cmd.basePort) {
        return std::pair{*cmd.basePort, *cmd.basePort + 6};
    }
    if (!cmd.dataDir.empty()) {
        core::Buffer buffer;
        if (book::ReadWholeFile(cmd.dataDir / "ports.json", buffer)) {
            rapidjson::Document document;
            document.Parse(reinterpret_cast<const char*>(buffer.Data()), buffer.Length());
            if (!document.HasParseError() && document.IsObject() && document.HasMember("gate") &&
                document["gate"].IsInt() && document.HasMember("announcement") &&
                document["announcement"].IsInt()) {
                return std::pair{document["gate"].GetInt(), document["announcement"].GetInt()};
            }
        }
    }
    if (cmd.portsGiven) {
        return std::nullopt; // --ports auto and no earlier start to ask
    }
    return std::pair{platform::Platform::kDefaultBasePort,
                     platform::Platform::kDefaultBasePort + 6};
}

std::string GateXml(const char* root, const std::string& host, int port, bool backup) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + std::string(root) +
                       ">\n\t<gate ip=\"" + host + "\" port=\"" + std::to_string(port) + "\" />\n";
    if (backup) {
        text += "\t<gate_backup ip=\"" + host + "\" port=\"" + std::to_string(port) + "\" />\n";
    }
    return text + "</" + root + ">\n";
}

} // namespace

int main(int argc, char** argv) {
    CommandLine cmd;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string text;
        if (arg == "--data") {
            if (!value(text) || text.empty()) {
                return Usage("--data needs a folder");
            }
            cmd.dataDir = text;
        } else if (arg == "--host") {
            if (!value(cmd.host) || !IsPlainHost(cmd.host)) {
                return Usage("--host needs an address");
            }
        } else if (arg == "--ports") {
            if (!value(text)) {
                return Usage("--ports needs auto or a base port");
            }
            cmd.portsGiven = true;
            if (text != "auto") {
                int base = 0;
                const auto result = std::from_chars(text.data(), text.data() + text.size(), base);
                if (result.ec != std::errc() || result.ptr != text.data() + text.size() ||
                    base < 1 || base > 65535 - 7) {
                    return Usage("--ports needs auto or a base port from 1 to 65528");
                }
                cmd.basePort = base;
            }
        } else if (arg == "--parent") {
            pid_t pid = 0;
            if (!value(text) ||
                std::from_chars(text.data(), text.data() + text.size(), pid).ec != std::errc() ||
                pid <= 0) {
                return Usage("--parent needs a process id");
            }
            cmd.parent = pid;
        } else if (arg == "--allow-remote") {
            cmd.allowRemote = true;
        } else if (arg == "--print-public-pem") {
            cmd.printPem = true;
        } else if (arg == "--print-server-xml") {
            cmd.printServerXml = true;
        } else if (arg == "--print-announcement-xml") {
            cmd.printAnnouncementXml = true;
        } else {
            return Usage("unknown argument " + arg);
        }
    }

    if (cmd.printServerXml || cmd.printAnnouncementXml) {
        const auto ports = ConfiguredPorts(cmd);
        if (!ports) {
            std::cerr << "yarnly-local: with --ports auto the ports are known only after a start "
                         "with --data\n";
            return 1;
        }
        std::cout << (cmd.printServerXml ? GateXml("server", cmd.host, ports->first, true)
                                         : GateXml("announcement", cmd.host, ports->second, false));
        return 0;
    }
    if (cmd.dataDir.empty()) {
        return Usage("--data is required");
    }
    // The editors' side and the stand-ins trust whoever reaches them; on an
    // address other machines reach, that is anybody on the network.
    if (!cmd.printPem && !IsLoopback(cmd.host)) {
        if (!cmd.allowRemote) {
            return Usage("--host " + cmd.host +
                         " is not a loopback address; add --allow-remote to listen on it");
        }
        std::cerr << "yarnly-local: warning: listening on " << cmd.host
                  << ": every service, the editors' side and the WeChat stand-in included, "
                     "is open to the network\n";
    }

    if (cmd.printPem) {
        platform::PlatformStorage storage;
        platform::RsaKeyPair keys;
        std::string error;
        std::error_code ec;
        std::filesystem::create_directories(cmd.dataDir, ec);
        if (!keys.LoadOrCreate(cmd.dataDir, error)) {
            std::cerr << "yarnly-local: " << error << "\n";
            return 1;
        }
        std::cout << keys.PublicPem();
        return 0;
    }

    // Signals are taken by this thread alone (sigwait); every thread started
    // from here on inherits the blocked mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    if (cmd.parent) {
        // The kernel sends SIGTERM when the parent ends, however it ends (a
        // test killed by a signal or a time-out); a parent already gone
        // before the request took hold ends this one at once.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != *cmd.parent) {
            return 1;
        }
    }

    // Buffers up to 4 MiB (a typical book save) are kept for the next
    // request instead of being handed back and faulted in again (a third of
    // a 1 MB save's time went to page faults); larger ones are mapped and
    // returned when freed, and few arenas keep what is kept together, so
    // that memory taken by a burst of large frames goes back afterwards.
    mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 16 * 1024 * 1024);
    mallopt(M_ARENA_MAX, 4);

    platform::Platform platform;
    platform::PlatformOptions options;
    options.dataDir = cmd.dataDir;
    options.host = cmd.host;
    options.basePort = cmd.basePort.value_or(0);
    std::string error;
    if (!platform.Open(options, error) || !platform.Start(error)) {
        std::cerr << "yarnly-local: " << error << "\n";
        return 1;
    }
    std::cout << platform.Ports().ToJson(cmd.host) << std::endl;

    int received = 0;
    sigwait(&signals, &received);
    platform.Stop();
    std::cerr << "yarnly-local: stopped\n";
    return 0;
}
