#pragma once

#include "support/core/ServiceResult.h"
#include "web/ServerDirectory.h"

#include <mutex>
#include <string>
#include <string_view>

namespace web {

// The start-up question to the announcement service: is there an
// announcement to show, and at which address. The service's host and port
// are those of announcementserver.xml, which the registry read when the
// services started. Safe to use from any thread.
class AnnouncementService {
public:
    explicit AnnouncementService(const ServerDirectory& registry) : m_registry(registry) {}

    // True when an announcement with a non-empty address is published. Any
    // failure counts as no announcement.
    bool CheckAnnouncement();
    std::string GetAnnouncementUrl() const;

    // The answer's reading: "result" must be an integer and "url" a string;
    // on success `published` tells whether "result" is 1 and `url` holds
    // "url". A failure's text says why (never shown).
    static core::ServiceResult ReadAnswer(std::string_view body, bool& published, std::string& url);

private:
    const ServerDirectory& m_registry;
    mutable std::mutex m_mutex;
    std::string m_url;
};

} // namespace web
