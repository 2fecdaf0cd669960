#pragma once

#include "support/core/ServiceResult.h"

#include <cstdint>
#include <string>

namespace services {

class ServerCaller;

// The author messages of the main server. The replies' handlers keep the
// list in the state. Network failures are shown unless `show` is false; a
// refused reply (already shown by its handler) fails with an empty text.
class MessageRequests {
public:
    // The caller must outlive this object.
    explicit MessageRequests(ServerCaller& caller) : m_caller(caller) {}

    // Messages newer than `sinceId`, merged into the list. Empty credentials,
    // a negative since-id or a zero count fail at once with an empty text.
    // `show` false: nothing is shown, and a missing server is not counted.
    core::ServiceResult RequestGetMessages(const std::string& account, const std::string& signature,
                                           const std::string& token, std::int64_t sinceId,
                                           std::uint64_t count, bool show);
    // Replaces the message list.
    core::ServiceResult RequestAuthorMessages(const std::string& account,
                                              const std::string& signature,
                                              const std::string& token, std::uint64_t first,
                                              std::uint64_t second, bool show);
    core::ServiceResult RequestAuthorSetReadMessage(std::uint64_t firstId, std::uint64_t lastId);
    // The signature main-server requests of the current session carry (the
    // message poller keeps a copy).
    std::string SessionSignature() const;

private:
    ServerCaller& m_caller;
};

} // namespace services
