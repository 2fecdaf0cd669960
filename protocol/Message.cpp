/*
 * Writes and reads the length-prefixed field kinds of the message field lists: strings with a u16
 * or u32 length, and byte buffers with a u32 length. Each writer checks that the length fits its
 * prefix, writes the prefix, then writes the bytes. Each reader reads the prefix, checks that the
 * packet still holds that many bytes, then fills the target. ReplyBase::Dispatch hands a received
 * reply to the process-wide handler table.
 */
#include "protocol/Message.h"

#include "protocol/ReplyHandlerTable.h"
#include "support/core/Utf8.h"

#include <cstring>
#include <limits>

namespace protocol {

namespace {

// Reverses the byte order of an integer when the packet's order differs from the host's, and
// otherwise returns it unchanged. Reversing twice restores the value, so the readers use it too.
// For 0x1234, i=0 gives 0x34 and i=1 gives (0x34 << 8) | 0x12 = 0x3412.
template <typename T>
T ToWireOrder(T value) {
    if constexpr (network::Packet::IsByteOrderSwapped()) {
        T swapped = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            swapped = static_cast<T>((swapped << 8) | ((value >> (8 * i)) & 0xff));
        }
        return swapped;
    }
    return value;
}

} // namespace

bool FieldWriter::Str(const std::string& text, std::size_t bound) {
    // The bound must fit the u16 prefix, since the written length can reach it.
    if (bound > 0xffff) {
        return false;
    }
    // A longer text loses whole characters only: a cut inside one would send
    // bytes that are not UTF-8.
    const std::size_t length = core::Utf8PrefixLength(text, bound);
    const auto prefix = ToWireOrder(static_cast<std::uint16_t>(length));
    return m_message.WriteData(&prefix, sizeof(prefix)) &&
           m_message.WriteFixedData(text.data(), length, bound);
}

bool FieldWriter::Text(const std::string& text) {
    if (text.size() > 0xffff) {
        return false;
    }
    const auto prefix = ToWireOrder(static_cast<std::uint16_t>(text.size()));
    return m_message.WriteData(&prefix, sizeof(prefix)) &&
           m_message.WriteData(text.data(), text.size());
}

bool FieldWriter::LongText(const std::string& text) {
    if (text.size() > std::numeric_limits<std::uint32_t>::max()) {
        return false;
    }
    const auto prefix = ToWireOrder(static_cast<std::uint32_t>(text.size()));
    return m_message.WriteData(&prefix, sizeof(prefix)) &&
           m_message.WriteData(text.data(), text.size());
}

bool FieldWriter::Bytes(const network::Buffer& bytes) {
    if (bytes.Length() > std::numeric_limits<std::uint32_t>::max()) {
        return false;
    }
    return U32(static_cast<std::uint32_t>(bytes.Length())) &&
           m_message.WriteData(bytes.Data(), bytes.Length());
}

bool FieldReader::Str(std::string& text, std::size_t bound) {
    std::uint16_t prefix = 0;
    if (!m_message.ReadData(&prefix, sizeof(prefix))) {
        return false;
    }
    const std::size_t length = ToWireOrder(prefix);
    // A prefix larger than what is left fails here, before the string is resized to it.
    if (m_message.ReadableBytes() < length) {
        return false;
    }
    text.resize(length);
    if (!m_message.ReadData(text.data(), length)) {
        return false;
    }
    // A text longer than its bound (from a peer with a larger bound) keeps as
    // many whole characters as fit in `bound` bytes; the rest was passed over
    // with it, so the next field stays in place.
    text.resize(core::Utf8PrefixLength(text, bound));
    return true;
}

bool FieldReader::Text(std::string& text) {
    std::uint16_t prefix = 0;
    if (!m_message.ReadData(&prefix, sizeof(prefix))) {
        return false;
    }
    const std::size_t length = ToWireOrder(prefix);
    if (m_message.ReadableBytes() < length) {
        return false;
    }
    text.resize(length);
    return m_message.ReadData(text.data(), length);
}

bool FieldReader::LongText(std::string& text) {
    std::uint32_t prefix = 0;
    if (!m_message.ReadData(&prefix, sizeof(prefix))) {
        return false;
    }
    const std::size_t length = ToWireOrder(prefix);
    // Without this check a u32 prefix could grow the string toward 4 GiB before the read fails.
    if (m_message.ReadableBytes() < length) {
        return false;
    }
    text.resize(length);
    return m_message.ReadData(text.data(), length);
}

bool FieldReader::Bytes(network::Buffer& bytes) {
    std::uint32_t length = 0;
    // The length arrives through the typed U32 read, so it needs no ToWireOrder.
    if (!U32(length) || m_message.ReadableBytes() < length) {
        return false;
    }
    bytes.Resize(length);
    return m_message.ReadData(bytes.Data(), length);
}

// Passes this reply and the library's value to the handler table and returns its result as is.
int ReplyBase::Dispatch(int value) {
    return ReplyHandlerTable::Instance().Dispatch(this, value);
}

} // namespace protocol
