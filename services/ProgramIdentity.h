#pragma once

#include <string>

namespace services {

// How this program names itself to the servers, set once when the services
// start and only read afterwards.
struct ProgramIdentity {
    std::string versionText; // "1.0.0.118"
    std::string channel;     // the distribution channel ("pid")
    int versionNumber = 0;   // 100118
};

} // namespace services
