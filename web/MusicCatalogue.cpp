/*
 * Holds the background music list fetched from the web server. RefreshMusic fetches the list and
 * hands the body to Apply, which parses it outside the lock and swaps the list in under m_mutex.
 * GetMusic refreshes on its own when the list is empty.
 */
#include "web/MusicCatalogue.h"

#include "support/core/JsonEnvelope.h"
#include "web/CatalogueReply.h"

namespace web {

core::ServiceResult MusicCatalogue::RefreshMusic() {
    std::string body;
    const core::ServiceResult fetched =
        FetchFromWebServer(m_registry, "/user/book/musiclist", body);
    return fetched ? Apply(body) : fetched;
}

core::ServiceResult MusicCatalogue::Apply(std::string_view body) {
    std::vector<MusicInfo> music;
    const core::ServiceResult read =
        ReadCatalogueReply(body, [&music](const rapidjson::Value& element) {
            MusicInfo info;
            // All five members must be present with these types, or the element is skipped.
            if (core::ReadInt(element, "id", info.id) &&
                core::ReadString(element, "name", info.name) &&
                core::ReadString(element, "fid", info.fid) &&
                core::ReadString(element, "group", info.group) &&
                core::ReadInt64(element, "version", info.version)) {
                music.push_back(std::move(info));
            }
        });
    if (read && !music.empty()) {
        std::lock_guard lock(m_mutex);
        m_music = std::move(music);
    }
    return read;
}

std::vector<MusicInfo> MusicCatalogue::GetMusic() {
    bool empty = false;
    {
        std::lock_guard lock(m_mutex);
        empty = m_music.empty();
    }
    // The lock is released before refreshing because Apply takes m_mutex itself and std::mutex is
    // not recursive, so two callers may both refresh.
    if (empty) {
        RefreshMusic();
    }
    std::lock_guard lock(m_mutex);
    return m_music;
}

} // namespace web
