#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace network {

class PacketWire;

// Leaves new bytes uninitialised when a byte vector grows: received frames
// and packed fields are always written over at once, and zero-filling a large
// payload first would cost as much as copying it.
template <typename T>
struct UninitialisedAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() = default;
    template <typename U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
    template <typename U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// The bytes of a packet's fields.
using FieldBytes = std::vector<std::uint8_t, UninitialisedAllocator<std::uint8_t>>;

// Base of every protocol message. A message writes its fields in Pack and
// reads them in Unpack with the typed writers and readers below; the framing
// layer (FrameReader, EncodeFrame, TCPConn, TCPServer) puts the id and length
// around them.
//
// Integers travel in network byte order (big-endian). The integer writers and
// readers convert themselves; bytes passed to WriteData/ReadData are copied as
// they are, so a message that writes an integer through them (the length
// prefixes of texts) swaps it first when IsByteOrderSwapped() says so.
//
// Every writer and reader returns false, and changes nothing, when there is no
// room (the fields would exceed kMaxFieldBytes) or not enough data left.
class Packet {
public:
    // Most bytes the fields of one message may take on the wire.
    static constexpr std::size_t kMaxFieldBytes = 64u * 1024u * 1024u - 2u;

    Packet() = default;
    Packet(const Packet&) = default;
    Packet& operator=(const Packet&) = default;
    Packet(Packet&&) = default;
    Packet& operator=(Packet&&) = default;
    virtual ~Packet() = default;

    // The message id, as registered with the PacketFactory.
    virtual std::uint16_t GetPacketId() const = 0;
    // Writes the fields. The default writes none.
    virtual bool Pack();
    // Reads the fields. The default reads none.
    virtual bool Unpack();
    // Called on a received reply after Unpack, on the thread that sent the
    // request. Returns 1 when the reply was accepted. The default accepts
    // nothing and returns 4.
    virtual int Dispatch(int value);
    // The id of the reply a request expects, or 0 to accept any registered
    // message. TCPConn refuses a reply with another id.
    virtual std::uint16_t GetReplyPacketId() const { return 0; }

    // True when the host's byte order differs from the wire's.
    static constexpr bool IsByteOrderSwapped() { return std::endian::native != std::endian::big; }

protected:
    bool WriteUint8(const std::uint8_t& value);
    bool WriteInt8(const std::int8_t& value);
    bool WriteUint16(const std::uint16_t& value);
    bool WriteInt16(const std::int16_t& value);
    bool WriteInt32(const std::int32_t& value);
    bool WriteUint32(const std::uint32_t& value);
    bool WriteInt64(const std::int64_t& value);
    bool WriteUint64(const std::uint64_t& value);
    // Copies `length` bytes as they are.
    bool WriteData(const void* bytes, std::size_t length);
    // Copies `length` bytes of a field bounded by `maximum`; refuses a longer
    // one. Only the given bytes are written (no padding to the maximum).
    bool WriteFixedData(const void* bytes, std::size_t length, std::size_t maximum);

    bool ReadUint8(std::uint8_t& value);
    bool ReadInt8(std::int8_t& value);
    bool ReadUint16(std::uint16_t& value);
    bool ReadInt16(std::int16_t& value);
    bool ReadInt32(std::int32_t& value);
    bool ReadUint32(std::uint32_t& value);
    bool ReadInt64(std::int64_t& value);
    bool ReadUint64(std::uint64_t& value);
    bool ReadData(void* buffer, std::size_t length);
    bool ReadFixedData(void* buffer, std::size_t length, std::size_t maximum);
    // Passes over `length` bytes.
    bool Skip(std::size_t length);
    // Bytes not yet read.
    std::size_t ReadableBytes() const { return m_fields.size() - m_cursor; }

private:
    friend class PacketWire;

    template <typename T>
    bool WriteInteger(T value);
    template <typename T>
    bool ReadInteger(T& value);

    FieldBytes m_fields;      // the packed fields, without the frame header
    std::size_t m_cursor = 0; // read position in m_fields
};

// The framing layer's access to a packet's field bytes. Not for messages.
class PacketWire {
public:
    // Clears the fields and runs Pack. False when Pack fails.
    static bool PackFields(Packet& packet);
    static const FieldBytes& Fields(const Packet& packet) { return packet.m_fields; }
    // The buffer that received bytes go into; reading starts again at its
    // beginning.
    static FieldBytes& ReceiveBuffer(Packet& packet) {
        packet.m_cursor = 0;
        return packet.m_fields;
    }
    // Runs Unpack from the first byte. False when Unpack fails.
    static bool UnpackFields(Packet& packet);
    static std::size_t UnreadBytes(const Packet& packet) { return packet.ReadableBytes(); }
};

} // namespace network
