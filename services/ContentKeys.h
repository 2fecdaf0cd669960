#pragma once

#include "services/CallResult.h"

#include <cstdint>
#include <string>

namespace services {

class ServerCaller;

// A book content key as the main server issues it.
struct ContentKey {
    std::int64_t cryptoId = -1;
    std::string key;
};

// The book content keys of the main server. Each key comes back in its own
// reply, so the save and load threads may ask at once. Failures are never
// shown; a refusal fails with the network library's text.
class ContentKeys {
public:
    // The caller must outlive this object.
    explicit ContentKeys(ServerCaller& caller) : m_caller(caller) {}

    // A new key and its crypto id.
    CallResult<ContentKey> NewKey(unsigned timeoutMs);
    // The key of `cryptoId`.
    CallResult<std::string> GetKey(std::int64_t cryptoId, unsigned timeoutMs);

private:
    ServerCaller& m_caller;
};

} // namespace services
