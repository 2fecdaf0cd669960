/*
 * Encodes and decodes a message's fields in one byte vector. Writers append to m_fields; readers
 * copy from it at m_cursor and move the cursor on. Every check runs before anything changes, so a
 * failed call leaves both the vector and the cursor as they were. Integers go most significant
 * byte first, whatever the host order. PacketWire resets the vector or the cursor before running
 * the virtual Pack or Unpack, so a message is packed from empty and unpacked from its first byte.
 */
#include "support/network/Packet.h"

#include <cstring>
#include <type_traits>

namespace network {

bool Packet::Pack() {
    return true;
}

bool Packet::Unpack() {
    return true;
}

int Packet::Dispatch(int /*value*/) {
    return 4;
}

// Going through the unsigned type keeps the shifts defined for negative values: an int16 of -2
// becomes 0xFFFE and is written as FF, then FE.
template <typename T>
bool Packet::WriteInteger(T value) {
    if (m_fields.size() + sizeof(T) > kMaxFieldBytes) {
        return false;
    }
    using U = std::make_unsigned_t<T>;
    const U bits = static_cast<U>(value);
    // i counts down from sizeof(T)-1 to 0, so the highest byte goes out first.
    for (std::size_t i = sizeof(T); i-- > 0;) {
        m_fields.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    }
    return true;
}

template <typename T>
bool Packet::ReadInteger(T& value) {
    if (ReadableBytes() < sizeof(T)) {
        return false;
    }
    using U = std::make_unsigned_t<T>;
    U bits = 0;
    // Each step shifts in the next byte, which rebuilds the big-endian value: the bytes 12 34 give
    // 0x1234.
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        bits = static_cast<U>((bits << 8) | m_fields[m_cursor + i]);
    }
    m_cursor += sizeof(T);
    value = static_cast<T>(bits);
    return true;
}

bool Packet::WriteUint8(const std::uint8_t& value) {
    return WriteInteger(value);
}
bool Packet::WriteInt8(const std::int8_t& value) {
    return WriteInteger(value);
}
bool Packet::WriteUint16(const std::uint16_t& value) {
    return WriteInteger(value);
}
bool Packet::WriteInt16(const std::int16_t& value) {
    return WriteInteger(value);
}
bool Packet::WriteInt32(const std::int32_t& value) {
    return WriteInteger(value);
}
bool Packet::WriteUint32(const std::uint32_t& value) {
    return WriteInteger(value);
}
bool Packet::WriteInt64(const std::int64_t& value) {
    return WriteInteger(value);
}
bool Packet::WriteUint64(const std::uint64_t& value) {
    return WriteInteger(value);
}

bool Packet::ReadUint8(std::uint8_t& value) {
    return ReadInteger(value);
}
bool Packet::ReadInt8(std::int8_t& value) {
    return ReadInteger(value);
}
bool Packet::ReadUint16(std::uint16_t& value) {
    return ReadInteger(value);
}
bool Packet::ReadInt16(std::int16_t& value) {
    return ReadInteger(value);
}
bool Packet::ReadInt32(std::int32_t& value) {
    return ReadInteger(value);
}
bool Packet::ReadUint32(std::uint32_t& value) {
    return ReadInteger(value);
}
bool Packet::ReadInt64(std::int64_t& value) {
    return ReadInteger(value);
}
bool Packet::ReadUint64(std::uint64_t& value) {
    return ReadInteger(value);
}

bool Packet::WriteData(const void* bytes, std::size_t length) {
    // An empty write succeeds even with a null pointer.
    if (length == 0) {
        return true;
    }
    // Comparing length with the room left, rather than adding it to the size, keeps a huge length
    // from wrapping round past the check.
    if (bytes == nullptr || length > kMaxFieldBytes - m_fields.size()) {
        return false;
    }
    const auto* begin = static_cast<const std::uint8_t*>(bytes);
    m_fields.insert(m_fields.end(), begin, begin + length);
    return true;
}

bool Packet::WriteFixedData(const void* bytes, std::size_t length, std::size_t maximum) {
    if (length > maximum) {
        return false;
    }
    return WriteData(bytes, length);
}

bool Packet::ReadData(void* buffer, std::size_t length) {
    if (length == 0) {
        return true;
    }
    if (buffer == nullptr || ReadableBytes() < length) {
        return false;
    }
    std::memcpy(buffer, m_fields.data() + m_cursor, length);
    m_cursor += length;
    return true;
}

bool Packet::ReadFixedData(void* buffer, std::size_t length, std::size_t maximum) {
    if (length > maximum) {
        return false;
    }
    return ReadData(buffer, length);
}

// Moves the cursor without copying anything, and refuses to go past the end.
bool Packet::Skip(std::size_t length) {
    if (ReadableBytes() < length) {
        return false;
    }
    m_cursor += length;
    return true;
}

// Clearing first means a packet that is packed twice holds only the fields from the second run.
bool PacketWire::PackFields(Packet& packet) {
    packet.m_fields.clear();
    packet.m_cursor = 0;
    return packet.Pack();
}

bool PacketWire::UnpackFields(Packet& packet) {
    // Only the cursor is reset; the received bytes stay in place for Unpack to read.
    packet.m_cursor = 0;
    return packet.Unpack();
}

} // namespace network
