/*
 * Converts between extension-info text and a flat name-to-string map with rapidjson's DOM parser
 * and streaming writer. SetJsonValue is a parse, one map update and a full rewrite.
 */
#include "book/JsonValues.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace book {

bool ParseJsonValues(std::string_view text, JsonValues& values) {
    // Cleared first, so the map is empty on every false.
    values.clear();
    if (text.empty()) {
        return true;
    }
    rapidjson::Document document;
    document.Parse(text.data(), text.size());
    if (document.HasParseError() || !document.IsObject()) {
        return false;
    }
    for (const auto& member : document.GetObject()) {
        std::string name(member.name.GetString(), member.name.GetStringLength());
        const auto& value = member.value;
        if (value.IsString()) {
            values[std::move(name)].assign(value.GetString(), value.GetStringLength());
        } else if (value.IsBool() || value.IsNumber()) {
            rapidjson::StringBuffer buffer;
            rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
            value.Accept(writer);
            values[std::move(name)] = buffer.GetString();
        }
    }
    return true;
}

std::string WriteJsonValues(const JsonValues& values) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    for (const auto& [name, value] : values) {
        writer.Key(name.data(), static_cast<rapidjson::SizeType>(name.size()));
        // Every value goes out as a JSON string, so a number read in by ParseJsonValues comes back
        // quoted.
        writer.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
    }
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

bool SetJsonValue(std::string& text, std::string_view key, std::string_view value) {
    JsonValues values;
    if (!ParseJsonValues(text, values)) {
        return false;
    }
    // Members that ParseJsonValues skipped (null, arrays, objects) are not in the map, so this
    // rewrite drops them from the text.
    values[std::string(key)] = std::string(value);
    text = WriteJsonValues(values);
    return true;
}

} // namespace book
