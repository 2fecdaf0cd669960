#include "support/core/RecentLog.h"

#include <atomic>
#include <cerrno>
#include <mutex>
#include <unistd.h>

namespace core {

namespace {

// A ring of bytes: m_written counts every byte ever appended, so the ring
// holds the last kCapacity of them.
char g_ring[RecentLog::kCapacity];
std::atomic<std::size_t> g_written{0};
std::mutex g_mutex;

void Put(char c, std::size_t& at) {
    g_ring[at % RecentLog::kCapacity] = c;
    ++at;
}

void WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

} // namespace

void RecentLog::Append(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    if (line.size() > kCapacity / 4) {
        line = line.substr(0, kCapacity / 4);
    }
    std::lock_guard lock(g_mutex);
    std::size_t at = g_written.load(std::memory_order_relaxed);
    for (const char c : line) {
        // A line is one line in the report.
        Put(c == '\n' || c == '\r' ? ' ' : c, at);
    }
    Put('\n', at);
    g_written.store(at, std::memory_order_release);
}

void RecentLog::WriteTo(int fd) {
    const std::size_t written = g_written.load(std::memory_order_acquire);
    if (written == 0) {
        return;
    }
    if (written <= kCapacity) {
        WriteAll(fd, g_ring, written);
        return;
    }
    // The oldest kept byte may be in the middle of a line: start after the
    // first line end.
    const std::size_t start = written % kCapacity;
    std::size_t skip = 0;
    while (skip < kCapacity && g_ring[(start + skip) % kCapacity] != '\n') {
        ++skip;
    }
    ++skip;
    if (skip >= kCapacity) {
        return;
    }
    const std::size_t first = start + skip;
    if (first < kCapacity) {
        WriteAll(fd, g_ring + first, kCapacity - first);
        WriteAll(fd, g_ring, start);
    } else {
        WriteAll(fd, g_ring + (first - kCapacity), start - (first - kCapacity));
    }
}

void RecentLog::Clear() {
    std::lock_guard lock(g_mutex);
    g_written.store(0, std::memory_order_release);
}

} // namespace core
