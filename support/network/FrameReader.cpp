/*
 * Reads a frame in two phases: Space hands out room in the six-byte header and then in the
 * packet's receive buffer, Commit records what was written there, and Feed loops the two over a
 * block of bytes. OnHeader decodes a complete header: it checks the length, makes the packet by id
 * and sizes the body. Fail drops the packet and freezes the status. TakePacket hands over a
 * complete packet and resets the counts for the next frame.
 */
#include "support/network/FrameReader.h"

#include "support/network/ErrorCodes.h"
#include "support/network/PacketFactory.h"

#include <algorithm>
#include <cstring>

namespace network {

namespace {

constexpr std::size_t kMinGrowth = 64u * 1024u;

} // namespace

FrameReader::FrameReader(std::uint32_t maxLength, LimitFor limitFor)
    : m_maxLength(maxLength), m_limitFor(std::move(limitFor)) {}

std::size_t FrameReader::PendingGrowth() const {
    if (m_status != Status::kNeedMore || !HeaderDone()) {
        return 0;
    }
    const std::size_t size = PacketWire::ReceiveBuffer(*m_packet).size();
    // A buffer with room left needs no growth yet.
    if (size != m_bodyFilled) {
        return 0;
    }
    // The buffer grows to double the bytes received, at least 64 KiB, never past the announced
    // body: a 2 MB body goes 0, 64 KiB, 128 KiB, 256 KiB; a 1000-byte body is sized at 1000 at
    // once.
    return std::min(m_bodyLength, std::max(kMinGrowth, 2 * m_bodyFilled)) - size;
}

void FrameReader::Fail(int error) {
    m_status = Status::kFailed;
    m_error = error;
    m_packet.reset();
}

void FrameReader::OnHeader() {
    const std::uint32_t length = (std::uint32_t{m_header[0]} << 24) |
                                 (std::uint32_t{m_header[1]} << 16) |
                                 (std::uint32_t{m_header[2]} << 8) | std::uint32_t{m_header[3]};
    m_id = static_cast<std::uint16_t>((m_header[4] << 8) | m_header[5]);
    if (length < 2) {
        Fail(kFrameTooShort);
        return;
    }
    if (length > m_maxLength) {
        Fail(kFrameTooLarge);
        return;
    }
    m_packet = PacketFactory::Instance()->Create(m_id);
    if (!m_packet) {
        Fail(kUnknownMessage);
        return;
    }
    // The per-id limit is checked after Create, so an unknown id reports kUnknownMessage rather
    // than kFrameTooLarge.
    if (m_limitFor && length > m_limitFor(m_id)) {
        Fail(kFrameTooLarge);
        return;
    }
    m_bodyLength = length - 2;
    m_bodyFilled = 0;
    PacketWire::ReceiveBuffer(*m_packet).clear();
    // A length of exactly 2 carries only the id, so the frame is complete with its header.
    if (m_bodyLength == 0) {
        m_status = Status::kComplete;
    }
}

std::span<std::uint8_t> FrameReader::Space() {
    if (m_status != Status::kNeedMore) {
        return {};
    }
    if (m_headerFilled < kFrameHeaderSize) {
        return {m_header.data() + m_headerFilled, kFrameHeaderSize - m_headerFilled};
    }
    FieldBytes& body = PacketWire::ReceiveBuffer(*m_packet);
    if (body.size() == m_bodyFilled) {
        // Doubling: larger steps measured many times slower for a 2 MB
        // frame on loopback (bench/ProtocolBench.cpp).
        body.resize(body.size() + PendingGrowth());
    }
    return {body.data() + m_bodyFilled, body.size() - m_bodyFilled};
}

FrameReader::Status FrameReader::Commit(std::size_t count) {
    if (m_status != Status::kNeedMore || count == 0) {
        return m_status;
    }
    if (m_headerFilled < kFrameHeaderSize) {
        // Space offered only the header's remainder, so bytes never spill from header into body
        // here.
        m_headerFilled += std::min(count, kFrameHeaderSize - m_headerFilled);
        if (m_headerFilled == kFrameHeaderSize) {
            OnHeader();
        }
        return m_status;
    }
    const std::size_t room = PacketWire::ReceiveBuffer(*m_packet).size() - m_bodyFilled;
    m_bodyFilled += std::min(count, room);
    if (m_bodyFilled == m_bodyLength) {
        m_status = Status::kComplete;
    }
    return m_status;
}

std::size_t FrameReader::Feed(const std::uint8_t* data, std::size_t size) {
    std::size_t taken = 0;
    while (taken < size && m_status == Status::kNeedMore) {
        const std::span<std::uint8_t> space = Space();
        const std::size_t count = std::min(space.size(), size - taken);
        std::memcpy(space.data(), data + taken, count);
        taken += count;
        Commit(count);
    }
    return taken;
}

std::unique_ptr<Packet> FrameReader::TakePacket() {
    if (m_status != Status::kComplete) {
        return nullptr;
    }
    std::unique_ptr<Packet> packet = std::move(m_packet);
    m_status = Status::kNeedMore;
    m_error = kOk;
    m_headerFilled = 0;
    m_bodyLength = 0;
    m_bodyFilled = 0;
    return packet;
}

} // namespace network
