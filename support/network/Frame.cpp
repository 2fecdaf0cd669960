/*
 * Builds and parses single frames on top of PacketWire. PackFrame serializes the fields into the
 * packet and derives the six-byte header from their size and the id, and EncodeFrame joins header
 * and fields into one vector. DecodeFrame runs a one-shot FrameReader over a buffer, then
 * UnpackFrameFields reads the message.
 */
#include "support/network/Frame.h"

#include "support/network/ErrorCodes.h"
#include "support/network/FrameReader.h"

namespace network {

int PackFrame(Packet& packet, std::array<std::uint8_t, kFrameHeaderSize>& header) {
    if (!PacketWire::PackFields(packet)) {
        return kPackFailed;
    }
    const std::size_t fields = PacketWire::Fields(packet).size();
    // Capping the fields at kMaxFieldBytes keeps the announced length within kMaxFrameLength.
    if (fields > Packet::kMaxFieldBytes) {
        return kPackFailed;
    }
    const auto length = static_cast<std::uint32_t>(fields + 2);
    const std::uint16_t id = packet.GetPacketId();
    // Big-endian: 10 field bytes with id 0x0102 give 00 00 00 0C 01 02.
    header = {static_cast<std::uint8_t>(length >> 24), static_cast<std::uint8_t>(length >> 16),
              static_cast<std::uint8_t>(length >> 8),  static_cast<std::uint8_t>(length),
              static_cast<std::uint8_t>(id >> 8),      static_cast<std::uint8_t>(id)};
    return kOk;
}

int EncodeFrame(Packet& packet, std::vector<std::uint8_t>& frame) {
    std::array<std::uint8_t, kFrameHeaderSize> header{};
    const int result = PackFrame(packet, header);
    if (result != kOk) {
        return result;
    }
    const FieldBytes& fields = PacketWire::Fields(packet);
    // Cleared only after packing succeeded, so a failed call leaves `frame` as it was.
    frame.clear();
    frame.reserve(header.size() + fields.size());
    frame.insert(frame.end(), header.begin(), header.end());
    frame.insert(frame.end(), fields.begin(), fields.end());
    return kOk;
}

int UnpackFrameFields(Packet& packet) {
    if (!PacketWire::UnpackFields(packet)) {
        return kBadFields;
    }
    if (PacketWire::UnreadBytes(packet) != 0) {
        return kTrailingBytes;
    }
    return kOk;
}

int DecodeFrame(const std::uint8_t* data, std::size_t size, std::unique_ptr<Packet>& out) {
    out.reset();
    FrameReader reader;
    // An empty input skips Feed and stays kNeedMore, so it reports kConnectionClosed.
    const std::size_t taken = size == 0 ? 0 : reader.Feed(data, size);
    switch (reader.GetStatus()) {
    case FrameReader::Status::kFailed:
        return reader.Error();
    case FrameReader::Status::kNeedMore:
        return kConnectionClosed;
    case FrameReader::Status::kComplete:
        break;
    }
    if (taken != size) {
        return kTrailingBytes;
    }
    std::unique_ptr<Packet> packet = reader.TakePacket();
    const int result = UnpackFrameFields(*packet);
    if (result != kOk) {
        return result;
    }
    out = std::move(packet);
    return kOk;
}

} // namespace network
