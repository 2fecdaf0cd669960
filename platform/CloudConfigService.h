#pragma once

#include "platform/PlatformStorage.h"

#include <cstdint>
#include <string>

namespace platform {

// Named configuration texts with stamps. Every change gives a larger stamp.
class CloudConfigService {
public:
    struct ConfigReply {
        std::uint16_t code = 0;
        std::int64_t stamp = 0;
        std::string name;
        std::string content;
    };

    explicit CloudConfigService(PlatformStorage& storage) : m_storage(storage) {}

    ConfigReply Get(const std::string& name);
    // Stores the content; the new stamp, or -1 on failure.
    std::int64_t Set(const std::string& name, const std::string& content);

private:
    PlatformStorage& m_storage;
};

} // namespace platform
