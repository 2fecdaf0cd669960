#pragma once

#include "support/core/ServiceResult.h"
#include "web/ServerDirectory.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace web {

struct MusicInfo {
    std::int32_t id = 0;
    std::string name;
    std::string fid; // the audio file on the file server
    std::string group;
    std::int64_t version = 0;

    bool operator==(const MusicInfo&) const = default;
};

// The background music. A refresh replaces the list only when it brings at
// least one entry: an empty answer leaves the old list. Safe to use from any
// thread.
class MusicCatalogue {
public:
    explicit MusicCatalogue(const ServerDirectory& registry) : m_registry(registry) {}

    core::ServiceResult RefreshMusic();
    core::ServiceResult Apply(std::string_view body);

    // Refreshes first while nothing is held (its failure is not reported).
    std::vector<MusicInfo> GetMusic();

private:
    const ServerDirectory& m_registry;
    mutable std::mutex m_mutex;
    std::vector<MusicInfo> m_music;
};

} // namespace web
