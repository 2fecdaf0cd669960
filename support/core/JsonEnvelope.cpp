/*
 * Checks a web service reply against its envelope and keeps the parsed document, whose payload
 * stays reachable through Payload until the next Check. The Read functions then pull typed members
 * out of that payload.
 */
#include "support/core/JsonEnvelope.h"

namespace core {

bool JsonEnvelope::Check(std::string_view text, const char* errorKey, const char* payloadKey,
                         std::string& error) {
    // Cleared first, so a failed Check keeps no payload from an earlier reply.
    m_payload = nullptr;
    m_document.Parse(text.data(), text.size());
    if (m_document.HasParseError()) {
        error = kReplyNotJsonText;
        return false;
    }
    if (!m_document.IsObject()) {
        error = kReplyNotEnvelopeText;
        return false;
    }
    const auto result = m_document.FindMember("result");
    const auto message = m_document.FindMember(errorKey);
    // A null or empty payloadKey makes the whole document the payload.
    const bool rootPayload = payloadKey == nullptr || *payloadKey == '\0';
    const auto payload = rootPayload ? m_document.MemberEnd() : m_document.FindMember(payloadKey);
    // The payload member may have any JSON type; only its presence is checked.
    if (result == m_document.MemberEnd() || !result->value.IsBool() ||
        message == m_document.MemberEnd() || !message->value.IsString() ||
        (!rootPayload && payload == m_document.MemberEnd())) {
        error = kReplyNotEnvelopeText;
        return false;
    }
    // Only a well-formed envelope whose "result" is false hands back the server's own text, which
    // may be empty.
    if (!result->value.GetBool()) {
        error.assign(message->value.GetString(), message->value.GetStringLength());
        return false;
    }
    m_payload = rootPayload ? &m_document : &payload->value;
    error.clear();
    return true;
}

namespace {

// A non-object value and a missing key both give null, so callers need not check the value's type.
const rapidjson::Value* Member(const rapidjson::Value& object, const char* key) {
    if (!object.IsObject()) {
        return nullptr;
    }
    const auto it = object.FindMember(key);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

} // namespace

bool ReadString(const rapidjson::Value& object, const char* key, std::string& out) {
    const rapidjson::Value* value = Member(object, key);
    if (value == nullptr || !value->IsString()) {
        return false;
    }
    out.assign(value->GetString(), value->GetStringLength());
    return true;
}

bool ReadInt64(const rapidjson::Value& object, const char* key, std::int64_t& out) {
    const rapidjson::Value* value = Member(object, key);
    if (value == nullptr || !value->IsInt64()) {
        return false;
    }
    out = value->GetInt64();
    return true;
}

// IsInt rejects numbers outside int's range, such as 3000000000, and any non-integer; `out` is
// then left as it was.
bool ReadInt(const rapidjson::Value& object, const char* key, int& out) {
    const rapidjson::Value* value = Member(object, key);
    if (value == nullptr || !value->IsInt()) {
        return false;
    }
    out = value->GetInt();
    return true;
}

bool ReadBool(const rapidjson::Value& object, const char* key, bool& out) {
    const rapidjson::Value* value = Member(object, key);
    if (value == nullptr || !value->IsBool()) {
        return false;
    }
    out = value->GetBool();
    return true;
}

} // namespace core
