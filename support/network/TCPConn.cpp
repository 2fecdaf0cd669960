/*
 * Runs one request over a fresh TCP connection. Exchange packs the frame header, connects, sends
 * header and fields in one gather send, then receives and unpacks one reply frame. Request adds
 * the reply's Dispatch.
 */
#include "support/network/TCPConn.h"

#include "support/network/ErrorCodes.h"
#include "support/network/Frame.h"
#include "support/network/FrameReader.h"
#include "support/network/Socket.h"

#include <array>

namespace network {

int TCPConn::Exchange(Packet& packet, const char* host, unsigned port, unsigned timeout,
                      std::unique_ptr<Packet>& reply) {
    // Cleared first, so on every failure the caller sees a null reply.
    reply.reset();
    std::array<std::uint8_t, kFrameHeaderSize> header{};
    int result = PackFrame(packet, header);
    if (result != kOk) {
        return result;
    }
    // One deadline for connect, send and receive together. For example, with timeout 500, a
    // connect that takes 200 ms leaves 300 ms for the rest.
    const Deadline deadline{std::chrono::milliseconds(timeout)};
    Socket socket;
    result = ConnectTo(host, port, deadline, socket);
    if (result != kOk) {
        return result;
    }
    const FieldBytes& fields = PacketWire::Fields(packet);
    std::array<iovec, 2> parts{{{header.data(), header.size()},
                                {const_cast<std::uint8_t*>(fields.data()), fields.size()}}};
    result = socket.SendAll(parts, deadline);
    if (result != kOk) {
        return result;
    }
    FrameReader reader;
    result = socket.ReceiveFrame(reader, deadline);
    // Closed before unpacking and Dispatch, so a handler may open connections of its own.
    socket.Close();
    if (result != kOk) {
        return result;
    }
    const std::uint16_t expected = packet.GetReplyPacketId();
    // A reply id of 0 means any reply id is accepted.
    if (expected != 0 && reader.MessageId() != expected) {
        return kUnexpectedReply;
    }
    std::unique_ptr<Packet> received = reader.TakePacket();
    result = UnpackFrameFields(*received);
    if (result != kOk) {
        return result;
    }
    reply = std::move(received);
    return kOk;
}

int TCPConn::Request(Packet& packet, const char* host, unsigned port, unsigned timeout) {
    std::unique_ptr<Packet> reply;
    const int result = Exchange(packet, host, port, timeout, reply);
    if (result != kOk) {
        return result;
    }
    return reply->Dispatch(packet.GetPacketId()) == 1 ? kOk : kRejected;
}

} // namespace network
