#pragma once

#include <cstdint>
#include <rapidjson/document.h>
#include <string>
#include <string_view>

namespace core {

// The texts an author sees when a reply does not have the expected shape.
inline constexpr char kReplyNotJsonText[] = "请求异常，网络响应返回数据格式错误!";
inline constexpr char kReplyNotEnvelopeText[] = "解析数据失败，服务器返回数据格式不正确。";
inline constexpr char kReplyPayloadText[] = "数据解失败！";

// The common reply shape of the web services: an object with a boolean
// "result", an error text and a payload, under keys each service names.
class JsonEnvelope {
public:
    // Parses and checks `text`. `payloadKey` "" means the root itself is the
    // payload. On false, `error` holds the text to show: the server's own
    // error text when "result" is false, else one of the texts above.
    bool Check(std::string_view text, const char* errorKey, const char* payloadKey,
               std::string& error);

    // Valid after a successful Check.
    const rapidjson::Value& Payload() const { return *m_payload; }

private:
    rapidjson::Document m_document;
    const rapidjson::Value* m_payload = nullptr;
};

// Typed reads of one member of a JSON object; false when the value is not an
// object, the member is missing or has another JSON type.
bool ReadString(const rapidjson::Value& object, const char* key, std::string& out);
bool ReadInt64(const rapidjson::Value& object, const char* key, std::int64_t& out);
bool ReadInt(const rapidjson::Value& object, const char* key, int& out);
bool ReadBool(const rapidjson::Value& object, const char* key, bool& out);

} // namespace core
