/*
 * Asks the announcement server whether a notice is published and keeps its address for later
 * readers. CheckAnnouncement fetches the answer over HTTP and ReadAnswer checks its shape. The
 * mutex orders checks against reads of the stored address.
 */
#include "web/AnnouncementService.h"

#include "support/core/JsonEnvelope.h"
#include "support/network/HttpClient.h"
#include "web/ServerDirectory.h"

#include <rapidjson/document.h>

namespace web {

core::ServiceResult AnnouncementService::ReadAnswer(std::string_view body, bool& published,
                                                    std::string& url) {
    rapidjson::Document document;
    document.Parse(body.data(), body.size());
    if (document.HasParseError()) {
        return core::ServiceResult::Failure("解析服务器列表出错!");
    }
    if (!document.IsObject()) {
        return core::ServiceResult::Failure("服务器列表为空！");
    }
    std::int64_t result = 0;
    std::string address;
    if (!core::ReadInt64(document, "result", result) ||
        !core::ReadString(document, "url", address)) {
        return core::ServiceResult::Failure("获取URL失败！");
    }
    // Any other value of "result", such as 0 or 2, reads as not published but still succeeds.
    published = result == 1;
    url = std::move(address);
    return core::ServiceResult::Success();
}

bool AnnouncementService::CheckAnnouncement() {
    std::lock_guard lock(m_mutex);
    const network::GateAddress address = m_registry.AnnouncementAddress();
    // With an empty host or a port that is not positive, no request is made.
    if (address.host.empty() || address.port <= 0) {
        return false;
    }
    std::string body;
    if (!network::HttpGet(address.Url("/publish/judgenotice?ostype=4&pid=&version=1.2"), body)) {
        return false;
    }
    bool published = false;
    std::string url;
    if (!ReadAnswer(body, published, url) || !published) {
        return false;
    }
    // Only a published answer changes m_url, so a failed check leaves an earlier address in place
    // even though it returns false.
    m_url = std::move(url);
    return !m_url.empty();
}

std::string AnnouncementService::GetAnnouncementUrl() const {
    std::lock_guard lock(m_mutex);
    return m_url;
}

} // namespace web
