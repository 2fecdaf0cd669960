/*
 * Turns the web server's upgrade reply into an UpgradeInfo. RequestUpgrade fetches the body
 * through the ServerCaller without showing anything and passes it to ReadUpgradeAnswer, which
 * checks the envelope first and then the payload.
 */
#include "services/UpgradeCheck.h"

#include "services/ServerCaller.h"
#include "support/core/JsonEnvelope.h"

#include <rapidjson/document.h>

namespace services {

core::ServiceResult ReadUpgradeAnswer(std::string_view body, UpgradeInfo& info) {
    rapidjson::Document document;
    document.Parse(body.data(), body.size());
    bool result = false;
    std::string error;
    // Any break in the envelope gives the envelope text: a body that is not an object, no bool
    // result, no string err, or data that is not an object. A well-formed envelope with result
    // false passes the server's err on instead.
    if (document.HasParseError() || !document.IsObject() ||
        !core::ReadBool(document, "result", result) || !core::ReadString(document, "err", error) ||
        !document.HasMember("data") || !document["data"].IsObject()) {
        return core::ServiceResult::Failure(core::kReplyNotEnvelopeText);
    }
    if (!result) {
        return core::ServiceResult::Failure(error);
    }
    const rapidjson::Value& data = document["data"];
    // The fields are read into a local, so `info` changes only when all eight are present with the
    // right types.
    UpgradeInfo read;
    int force = 0;
    if (!core::ReadString(data, "version", read.version) ||
        !core::ReadString(data, "fid", read.fid) ||
        !core::ReadString(data, "fromver", read.fromVersion) ||
        !core::ReadString(data, "tover", read.toVersion) ||
        !core::ReadString(data, "md5", read.md5) ||
        !core::ReadString(data, "changelog", read.changelog) ||
        !core::ReadInt(data, "force", force) || !core::ReadInt(data, "size", read.size)) {
        return core::ServiceResult::Failure(core::kReplyPayloadText);
    }
    // Only a positive value means forced; 0 and -1 both give false.
    read.force = force > 0;
    info = std::move(read);
    return core::ServiceResult::Success();
}

core::ServiceResult UpgradeCheck::RequestUpgrade(UpgradeInfo& info) {
    CallPolicy policy;
    policy.show = CallPolicy::Show::Nothing;
    const auto body = m_caller.WebGet("/editer/upgrade", policy);
    if (!body) {
        return body.Result();
    }
    return ReadUpgradeAnswer(*body, info);
}

} // namespace services
