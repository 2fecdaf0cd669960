#include "web/AnnouncementService.h"

#include "services/ServerRegistry.h"
#include "web/HttpClient.h"
#include "web/JsonEnvelope.h"

#include <rapidjson/document.h>

namespace web {

services::ServiceResult AnnouncementService::ReadAnswer(std::string_view body, bool& published,
                                                        std::string& url) {
    rapidjson::Document document;
    document.Parse(body.data(), body.size());
    if (document.HasParseError()) {
        return services::ServiceResult::Failure("解析服务器列表出错!");
    }
    if (!document.IsObject()) {
        return services::ServiceResult::Failure("服务器列表为空！");
    }
    std::int64_t result = 0;
    std::string address;
    if (!ReadInt64(document, "result", result) || !ReadString(document, "url", address)) {
        return services::ServiceResult::Failure("获取URL失败！");
    }
    published = result == 1;
    url = std::move(address);
    return services::ServiceResult::Success();
}

bool AnnouncementService::CheckAnnouncement() {
    std::lock_guard lock(m_mutex);
    const services::GateAddress address = m_registry.AnnouncementAddress();
    if (address.host.empty() || address.port <= 0) {
        return false;
    }
    std::string body;
    if (!HttpGet("http://" + address.host + ":" + std::to_string(address.port) +
                     "/publish/judgenotice?ostype=4&pid=&version=1.2",
                 body)) {
        return false;
    }
    bool published = false;
    std::string url;
    if (!ReadAnswer(body, published, url) || !published) {
        return false;
    }
    m_url = std::move(url);
    return !m_url.empty();
}

std::string AnnouncementService::GetAnnouncementUrl() const {
    std::lock_guard lock(m_mutex);
    return m_url;
}

} // namespace web
