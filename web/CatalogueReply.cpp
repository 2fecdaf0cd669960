/*
 * Reads the shared reply envelope of the web server's catalogue lists and fetches such replies by
 * path. FetchFromWebServer gets the body, and ReadCatalogueReply then checks it and passes each
 * object in "data" to the caller's reader.
 */
#include "web/CatalogueReply.h"

#include "support/core/JsonEnvelope.h"
#include "support/network/HttpClient.h"
#include "web/ServerDirectory.h"

namespace web {

core::ServiceResult ReadCatalogueReply(std::string_view body,
                                       const std::function<void(const rapidjson::Value&)>& each) {
    rapidjson::Document document;
    document.Parse(body.data(), body.size());
    if (document.HasParseError()) {
        return core::ServiceResult::Failure(core::kReplyNotJsonText);
    }
    bool result = false;
    std::string error;
    // All parts of the envelope are required even on success, so a reply without "err" fails as
    // not an envelope.
    if (!document.IsObject() || !core::ReadBool(document, "result", result) ||
        !core::ReadString(document, "err", error) || !document.HasMember("data") ||
        !document["data"].IsArray()) {
        return core::ServiceResult::Failure(core::kReplyNotEnvelopeText);
    }
    // A well-formed refusal returns the server's own "err" text, which may be empty.
    if (!result) {
        return core::ServiceResult::Failure(error);
    }
    for (const rapidjson::Value& element : document["data"].GetArray()) {
        // Elements that are not objects, such as a number or null in "data", are skipped without
        // failing the reply.
        if (element.IsObject()) {
            each(element);
        }
    }
    return core::ServiceResult::Success();
}

core::ServiceResult FetchFromWebServer(const ServerDirectory& registry, const std::string& path,
                                       std::string& body) {
    core::ServiceResult failure;
    const std::optional<network::ServerAddress> server =
        registry.Locate(network::kWebServer, failure);
    if (!server) {
        return failure;
    }
    if (!network::HttpGet(server->Url(path), body)) {
        // A failed transfer gives an empty failure text, which tells it apart from a missing
        // server.
        return core::ServiceResult::Failure({});
    }
    return core::ServiceResult::Success();
}

} // namespace web
