#include "web/CatalogueReply.h"

#include "services/ServerRegistry.h"
#include "web/HttpClient.h"
#include "web/JsonEnvelope.h"

namespace web {

services::ServiceResult
ReadCatalogueReply(std::string_view body,
                   const std::function<void(const rapidjson::Value&)>& each) {
    rapidjson::Document document;
    document.Parse(body.data(), body.size());
    if (document.HasParseError()) {
        return services::ServiceResult::Failure(kReplyNotJsonText);
    }
    bool result = false;
    std::string error;
    if (!document.IsObject() || !ReadBool(document, "result", result) ||
        !ReadString(document, "err", error) || !document.HasMember("data") ||
        !document["data"].IsArray()) {
        return services::ServiceResult::Failure(kReplyNotEnvelopeText);
    }
    if (!result) {
        return services::ServiceResult::Failure(error);
    }
    for (const rapidjson::Value& element : document["data"].GetArray()) {
        if (element.IsObject()) {
            each(element);
        }
    }
    return services::ServiceResult::Success();
}

services::ServiceResult FetchFromWebServer(const services::ServerRegistry& registry,
                                           const std::string& path, std::string& body) {
    const services::ServerAddress server = registry.GetServer(services::kWebServer);
    if (!server.Known()) {
        return services::ServiceResult::Failure(services::MissingServerText(services::kWebServer));
    }
    if (!HttpGet("http://" + server.host + ":" + std::to_string(server.port) + path, body)) {
        return services::ServiceResult::Failure({});
    }
    return services::ServiceResult::Success();
}

} // namespace web
