#pragma once

#include "support/network/Buffer.h"
#include "support/network/Packet.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// How the messages of the catalogue describe their fields. Every message (and
// record) lists its fields once, in wire order, in a member template
//
//     template <class Io> bool Fields(Io& io) { return io.I64(bookId) && io.Str(name, 64); }
//
// Pack runs it with a FieldWriter and Unpack with a FieldReader, so the
// program's requests and the server's replies (and the reverse) can never
// drift apart. Both stop at the first field that fails and return false.
//
// Field kinds (docs/PROTOCOL.md has the byte layout):
//   U8 I8 U16 I32 U32 I64 U64  integers, network byte order
//   Str(text, N)   u16 length n <= N, then n bytes. A longer text is cut to N
//                  bytes when written; when read, a length above N keeps the
//                  first N bytes and passes over the rest.
//   Text           u16 length, then the bytes (unbounded up to 65535)
//   LongText       u32 length, then the bytes
//   Bytes          u32 length, then the bytes (a network::Buffer)
//   List(items, f) u16 count, then f(io, item) for each item
//
// The length prefixes of Str, Text and LongText go through WriteData/ReadData
// as raw bytes and are swapped here when the packet's byte order differs from
// the host's; the Bytes length and the List count go through the typed
// integer operations.
namespace protocol {

class FieldWriter;
class FieldReader;

// Base of every message class: opens the packet's typed operations to the
// field writer and reader.
class MessageBase : public network::Packet {
protected:
    friend class FieldWriter;
    friend class FieldReader;
};

class FieldWriter {
public:
    static constexpr bool kReading = false;

    explicit FieldWriter(MessageBase& message) : m_message(message) {}

    bool U8(const std::uint8_t& value) { return m_message.WriteUint8(value); }
    bool I8(const std::int8_t& value) { return m_message.WriteInt8(value); }
    bool U16(const std::uint16_t& value) { return m_message.WriteUint16(value); }
    bool I32(const std::int32_t& value) { return m_message.WriteInt32(value); }
    bool U32(const std::uint32_t& value) { return m_message.WriteUint32(value); }
    bool I64(const std::int64_t& value) { return m_message.WriteInt64(value); }
    bool U64(const std::uint64_t& value) { return m_message.WriteUint64(value); }
    bool Str(const std::string& text, std::size_t bound);
    bool Text(const std::string& text);
    bool LongText(const std::string& text);
    bool Bytes(const network::Buffer& bytes);

    template <typename T, typename Each>
    bool List(std::vector<T>& items, Each each) {
        if (items.size() > 0xffff || !U16(static_cast<std::uint16_t>(items.size()))) {
            return false;
        }
        for (T& item : items) {
            if (!each(*this, item)) {
                return false;
            }
        }
        return true;
    }

private:
    MessageBase& m_message;
};

class FieldReader {
public:
    static constexpr bool kReading = true;

    explicit FieldReader(MessageBase& message) : m_message(message) {}

    bool U8(std::uint8_t& value) { return m_message.ReadUint8(value); }
    bool I8(std::int8_t& value) { return m_message.ReadInt8(value); }
    bool U16(std::uint16_t& value) { return m_message.ReadUint16(value); }
    bool I32(std::int32_t& value) { return m_message.ReadInt32(value); }
    bool U32(std::uint32_t& value) { return m_message.ReadUint32(value); }
    bool I64(std::int64_t& value) { return m_message.ReadInt64(value); }
    bool U64(std::uint64_t& value) { return m_message.ReadUint64(value); }
    bool Str(std::string& text, std::size_t bound);
    bool Text(std::string& text);
    bool LongText(std::string& text);
    bool Bytes(network::Buffer& bytes);

    // Items read before a failing one stay in the list.
    template <typename T, typename Each>
    bool List(std::vector<T>& items, Each each) {
        items.clear();
        std::uint16_t count = 0;
        if (!U16(count)) {
            return false;
        }
        for (std::uint16_t i = 0; i < count; ++i) {
            T item{};
            if (!each(*this, item)) {
                return false;
            }
            items.push_back(std::move(item));
        }
        return true;
    }

private:
    MessageBase& m_message;
};

// A request of the catalogue: its id, the id of its reply, and both
// directions from Self::Fields.
template <std::uint16_t Id, std::uint16_t ReplyId, typename Self>
class RequestMessage : public MessageBase {
public:
    static constexpr std::uint16_t kPacketId = Id;
    static constexpr std::uint16_t kReplyId = ReplyId;

    std::uint16_t GetPacketId() const override { return Id; }
    std::uint16_t GetReplyPacketId() const override { return ReplyId; }
    bool Pack() override {
        FieldWriter writer(*this);
        return static_cast<Self&>(*this).Fields(writer);
    }
    bool Unpack() override {
        FieldReader reader(*this);
        return static_cast<Self&>(*this).Fields(reader);
    }
};

// Base of every reply: the result code comes first on the wire. Dispatch
// hands the reply to the handler registered for its id in the
// ReplyHandlerTable.
class ReplyBase : public MessageBase {
public:
    std::uint16_t code = 0; // the result code (ResultText.h)

    int Dispatch(int value) override;
};

// A reply of the catalogue: the code, then Self::Fields.
template <std::uint16_t Id, typename Self>
class ReplyMessage : public ReplyBase {
public:
    static constexpr std::uint16_t kPacketId = Id;

    std::uint16_t GetPacketId() const override { return Id; }
    bool Pack() override {
        FieldWriter writer(*this);
        return writer.U16(code) && static_cast<Self&>(*this).Fields(writer);
    }
    bool Unpack() override {
        FieldReader reader(*this);
        return reader.U16(code) && static_cast<Self&>(*this).Fields(reader);
    }
};

} // namespace protocol

// Header H: the first three fields of every main-server request.
struct MainHeader {
    std::string account;   // the logged-in account
    std::string signature; // MainRequestSignature (Signature.h)
    std::string token;     // the session token

    template <class Io>
    bool Fields(Io& io) {
        return io.Str(account, 48) && io.Str(signature, 32) && io.Str(token, 32);
    }
};
