#pragma once

#include <cstdint>
#include <string>

namespace platform {

// One line on stderr for every request the platform refuses or fails:
//
//     yarnly-local: refused main 127.0.0.1 0x2204: 帧过大 (-100003)
//
// The service, the peer's address, what was asked and why. Never a
// password, token, signature, verify code or content: callers pass names
// and codes only, and the text is cut and stripped of control characters
// so that a peer cannot forge lines.
class RefusalLog {
public:
    static void Write(const std::string& service, const std::string& peer, const std::string& what,
                      const std::string& why);
    // Lines written since the start (tests and status).
    static std::uint64_t Count();
};

} // namespace platform
