#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace testkit {

// Builds expected wire bytes by hand, independently of the message classes:
// big-endian integers and length-prefixed texts.
class WireBytes {
public:
    WireBytes& U8(std::uint8_t value) { return Int(value, 1); }
    WireBytes& U16(std::uint16_t value) { return Int(value, 2); }
    WireBytes& U32(std::uint32_t value) { return Int(value, 4); }
    WireBytes& I32(std::int32_t value) { return Int(static_cast<std::uint32_t>(value), 4); }
    WireBytes& U64(std::uint64_t value) { return Int(value, 8); }
    WireBytes& I64(std::int64_t value) { return Int(static_cast<std::uint64_t>(value), 8); }
    // u16 length, then the bytes.
    WireBytes& Str(std::string_view text) {
        U16(static_cast<std::uint16_t>(text.size()));
        return Raw(text);
    }
    // u32 length, then the bytes.
    WireBytes& Long(std::string_view text) {
        U32(static_cast<std::uint32_t>(text.size()));
        return Raw(text);
    }
    WireBytes& Raw(std::string_view bytes) {
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        return *this;
    }

    const std::vector<std::uint8_t>& Fields() const { return m_bytes; }
    // The whole frame: u32 length (2 + fields), u16 id, the fields.
    std::vector<std::uint8_t> Frame(std::uint16_t id) const {
        WireBytes frame;
        frame.U32(static_cast<std::uint32_t>(m_bytes.size() + 2)).U16(id);
        frame.m_bytes.insert(frame.m_bytes.end(), m_bytes.begin(), m_bytes.end());
        return frame.m_bytes;
    }

private:
    WireBytes& Int(std::uint64_t value, int bytes) {
        for (int i = bytes - 1; i >= 0; --i) {
            m_bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        }
        return *this;
    }

    std::vector<std::uint8_t> m_bytes;
};

} // namespace testkit
