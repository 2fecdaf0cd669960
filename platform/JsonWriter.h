/*
 * Builds compact JSON text in memory with chained rapidjson calls, each of which returns the
 * writer. Nothing is checked here, so callers must balance Start and End calls and put a Key
 * before each value inside an object.
 */
#pragma once

#include <cstdint>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <string>
#include <string_view>

namespace platform {

// Compact JSON text for HTTP answers. Keys and values go in as written.
class JsonWriter {
public:
    // m_buffer is declared before m_writer, so it is constructed first and the writer can be bound
    // to it.
    JsonWriter() : m_writer(m_buffer) {}

    JsonWriter& StartObject() {
        m_writer.StartObject();
        return *this;
    }
    JsonWriter& EndObject() {
        m_writer.EndObject();
        return *this;
    }
    JsonWriter& StartArray() {
        m_writer.StartArray();
        return *this;
    }
    JsonWriter& EndArray() {
        m_writer.EndArray();
        return *this;
    }
    JsonWriter& Key(std::string_view key) {
        m_writer.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
        return *this;
    }
    JsonWriter& String(std::string_view value) {
        m_writer.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
        return *this;
    }
    JsonWriter& Int(std::int64_t value) {
        m_writer.Int64(value);
        return *this;
    }
    JsonWriter& Bool(bool value) {
        m_writer.Bool(value);
        return *this;
    }
    JsonWriter& Field(std::string_view key, std::string_view value) {
        return Key(key).String(value);
    }
    // Without this overload a string literal would pick the bool overload, because pointer-to-bool
    // is a standard conversion and beats the user-defined conversion to string_view.
    JsonWriter& Field(std::string_view key, const char* value) { return Key(key).String(value); }
    JsonWriter& Field(std::string_view key, const std::string& value) {
        return Key(key).String(value);
    }
    JsonWriter& Field(std::string_view key, std::int64_t value) { return Key(key).Int(value); }
    // Without it a plain int argument would be ambiguous between the int64_t and bool overloads.
    JsonWriter& Field(std::string_view key, int value) { return Key(key).Int(value); }
    JsonWriter& Field(std::string_view key, bool value) { return Key(key).Bool(value); }

    std::string Text() const { return std::string(m_buffer.GetString(), m_buffer.GetSize()); }

private:
    rapidjson::StringBuffer m_buffer;
    rapidjson::Writer<rapidjson::StringBuffer> m_writer;
};

} // namespace platform
