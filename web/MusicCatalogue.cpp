#include "web/MusicCatalogue.h"

#include "web/CatalogueReply.h"
#include "web/JsonEnvelope.h"

namespace web {

services::ServiceResult MusicCatalogue::RefreshMusic() {
    std::string body;
    const services::ServiceResult fetched =
        FetchFromWebServer(m_registry, "/user/book/musiclist", body);
    return fetched ? Apply(body) : fetched;
}

services::ServiceResult MusicCatalogue::Apply(std::string_view body) {
    std::vector<MusicInfo> music;
    const services::ServiceResult read =
        ReadCatalogueReply(body, [&music](const rapidjson::Value& element) {
            MusicInfo info;
            if (ReadInt(element, "id", info.id) && ReadString(element, "name", info.name) &&
                ReadString(element, "fid", info.fid) && ReadString(element, "group", info.group) &&
                ReadInt64(element, "version", info.version)) {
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
    if (empty) {
        RefreshMusic();
    }
    std::lock_guard lock(m_mutex);
    return m_music;
}

} // namespace web
