#pragma once

#include "support/network/Packet.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The wire framing shared by the client (TCPConn) and the server (TCPServer);
// docs/PROTOCOL.md describes it. One frame:
//
//     u32 length    bytes that follow this field: 2 + the fields' size
//     u16 id        the message id
//     fields        what the message's Pack wrote
//
// Both integers are in network byte order.
namespace network {

constexpr std::size_t kFrameHeaderSize = 6;
// Largest length a frame may announce (id and fields together): 64 MiB.
constexpr std::uint32_t kMaxFrameLength = 64u * 1024u * 1024u;
static_assert(Packet::kMaxFieldBytes + 2 == kMaxFrameLength);

// Packs the message and returns the header for its fields in `header`.
// Returns kOk or kPackFailed. The fields stay in the packet
// (PacketWire::Fields) so that they can be sent without a copy.
int PackFrame(Packet& packet, std::array<std::uint8_t, kFrameHeaderSize>& header);

// Packs the message into one contiguous frame. Returns kOk or kPackFailed.
int EncodeFrame(Packet& packet, std::vector<std::uint8_t>& frame);

// Runs Unpack on a message whose fields were received and checks that it read
// them all. Returns kOk, kBadFields or kTrailingBytes.
int UnpackFrameFields(Packet& packet);

// Makes the message of one whole frame through the PacketFactory and unpacks
// it. `size` must be exactly one frame: fewer bytes give kConnectionClosed,
// more give kTrailingBytes. On success `out` holds the message; on failure it
// is null.
int DecodeFrame(const std::uint8_t* data, std::size_t size, std::unique_ptr<Packet>& out);

} // namespace network
