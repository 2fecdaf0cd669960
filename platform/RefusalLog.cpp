#include "platform/RefusalLog.h"

#include "support/core/Utf8.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace platform {

namespace {

std::atomic<std::uint64_t> g_lines{0};
std::mutex g_mutex;

// At most `limit` bytes, cut at a character boundary, control characters as '?'.
std::string Clean(const std::string& text, std::size_t limit) {
    std::string out = core::CutUtf8(core::IsValidUtf8(text) ? text : std::string("?"), limit);
    for (char& c : out) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            c = '?';
        }
    }
    return out;
}

} // namespace

void RefusalLog::Write(const std::string& service, const std::string& peer, const std::string& what,
                       const std::string& why) {
    const std::string line = "yarnly-local: refused " + Clean(service, 32) + " " + Clean(peer, 64) +
                             " " + Clean(what, 96) + ": " + Clean(why, 160) + "\n";
    std::lock_guard lock(g_mutex);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    ++g_lines;
}

std::uint64_t RefusalLog::Count() {
    return g_lines.load();
}

} // namespace platform
