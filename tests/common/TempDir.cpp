#include "tests/common/TempDir.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace testkit {

namespace {

constexpr std::string_view kPrefix = "taleloom-test-";

// Whether `pid` names a process that still runs: one that has ended but was
// not reaped yet (a zombie, which nobody may ever reap in a container
// without an init) runs no more.
bool Running(pid_t pid) {
    if (::kill(pid, 0) != 0 && errno == ESRCH) {
        return false;
    }
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    const auto close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) {
        return in.is_open(); // unreadable: count it as running
    }
    return stat[close + 2] != 'Z' && stat[close + 2] != 'X';
}

} // namespace

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() /
                           (std::string(kPrefix) + std::to_string(::getpid()) + "-XXXXXX"))
                              .string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    m_path = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

void RemoveStaleTempDirs() {
    std::error_code error;
    const std::filesystem::path root = std::filesystem::temp_directory_path(error);
    if (error) {
        return;
    }
    std::vector<std::filesystem::path> stale;
    for (const auto& entry : std::filesystem::directory_iterator(root, error)) {
        const std::string name = entry.path().filename().string();
        if (name.compare(0, kPrefix.size(), kPrefix) != 0) {
            continue;
        }
        const char* const first = name.data() + kPrefix.size();
        const char* const end = name.data() + name.size();
        pid_t pid = 0;
        const auto [stop, parsed] = std::from_chars(first, end, pid);
        // Only "<pid>-" names of processes that are gone; a live process (or
        // one this user may not signal) keeps its folders.
        if (parsed != std::errc{} || stop == end || *stop != '-' || pid <= 0) {
            continue;
        }
        if (!Running(pid)) {
            stale.push_back(entry.path());
        }
    }
    for (const auto& path : stale) {
        std::filesystem::remove_all(path, error);
    }
}

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

} // namespace testkit
