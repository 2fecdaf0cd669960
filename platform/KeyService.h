#pragma once

#include "platform/PlatformStorage.h"

#include <cstdint>
#include <string>

namespace platform {

// Book content keys. A key belongs to the author who asked for it; nobody
// else is given it.
class KeyService {
public:
    struct KeyReply {
        std::uint16_t code = 0;
        std::int64_t cryptoId = 0;
        std::string key;
    };

    explicit KeyService(PlatformStorage& storage) : m_storage(storage) {}

    KeyReply NewKey(const std::string& account);
    KeyReply GetKey(const std::string& account, std::int64_t cryptoId);

private:
    PlatformStorage& m_storage;
};

} // namespace platform
