#pragma once

#include "platform/PlatformStorage.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// What the platform announces to every editor: the newest upgrade package and
// the current announcement. Also keeps what editors report back: usage events
// and client logs.
class NoticeStore {
public:
    struct Upgrade {
        std::string version;
        std::string fid;
        int force = 0;
        std::string fromVersion;
        std::string toVersion;
        std::string md5;
        std::int64_t size = 0;
        std::string changelog;
    };
    struct Announcement {
        std::int64_t id = 0;
        std::string url;
        std::string title;
        std::string body;
    };
    struct AnalyticsEvent {
        std::int64_t id = 0;
        std::string type;
        std::string data;
        std::int64_t received = 0;
    };
    struct ClientLog {
        std::int64_t id = 0;
        std::string system;
        std::string phonecode;
        std::string appversion;
        std::string storedName;
        std::int64_t size = 0;
    };

    explicit NoticeStore(PlatformStorage& storage) : m_storage(storage) {}

    bool PublishUpgrade(const Upgrade& upgrade);
    std::optional<Upgrade> LatestUpgrade();

    // Makes the announcement current; its id, or 0 on failure.
    std::int64_t PublishAnnouncement(const Announcement& announcement);
    bool ClearAnnouncement();
    std::optional<Announcement> CurrentAnnouncement();
    std::optional<Announcement> GetAnnouncement(std::int64_t id);

    bool AddEvent(const std::string& type, const std::string& data);
    std::vector<AnalyticsEvent> EventsAfter(std::int64_t id, int limit);
    bool AddClientLog(const ClientLog& log);
    std::vector<ClientLog> ClientLogs();

private:
    PlatformStorage& m_storage;
};

} // namespace platform
