#pragma once

#include "support/network/Frame.h"
#include "support/network/Packet.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace network {

// Assembles one frame from bytes as they arrive. The header is checked as soon
// as it is complete: a bad length or an unknown id fails before any of the
// body is awaited. The body goes straight into the message made by the
// PacketFactory, and its buffer grows only with the bytes that really arrive
// (never more than twice what was received plus 64 KiB), so a peer that
// announces a large frame and sends little costs little memory.
class FrameReader {
public:
    enum class Status { kNeedMore, kComplete, kFailed };
    // The largest frame length a message id may announce, below the reader's
    // own maximum (a server takes large frames only for the messages that
    // need them).
    using LimitFor = std::function<std::uint32_t(std::uint16_t id)>;

    explicit FrameReader(std::uint32_t maxLength = kMaxFrameLength, LimitFor limitFor = {});

    // Where the next received bytes go. Empty unless the status is kNeedMore.
    std::span<std::uint8_t> Space();
    // Records that `count` bytes were written at the start of Space().
    Status Commit(std::size_t count);
    // Copies from `data` what the frame still needs; returns how many bytes
    // were taken (the rest belongs to whatever follows the frame).
    std::size_t Feed(const std::uint8_t* data, std::size_t size);

    Status GetStatus() const { return m_status; }
    // The error code once the status is kFailed, else kOk.
    int Error() const { return m_error; }
    // True once any byte of the frame has arrived.
    bool Started() const { return m_headerFilled > 0; }
    // The message id, once the header is complete.
    std::uint16_t MessageId() const { return m_id; }
    // True once the six header bytes are in and were accepted.
    bool HeaderDone() const { return m_headerFilled == kFrameHeaderSize && m_packet != nullptr; }
    // Field bytes announced by the header, and received so far.
    std::size_t BodyLength() const { return m_bodyLength; }
    std::size_t BodyFilled() const { return m_bodyFilled; }
    // How many bytes the body buffer grows by at the next Space() (0 when
    // it has room or the frame is complete): a server charges this to its
    // memory budget before it lets the buffer grow.
    std::size_t PendingGrowth() const;
    // The received message (fields not yet unpacked) once complete; null
    // otherwise. The reader then starts over for the next frame.
    std::unique_ptr<Packet> TakePacket();

private:
    void Fail(int error);
    void OnHeader();

    std::uint32_t m_maxLength;
    LimitFor m_limitFor;
    Status m_status = Status::kNeedMore;
    int m_error = 0;
    std::array<std::uint8_t, kFrameHeaderSize> m_header{};
    std::size_t m_headerFilled = 0;
    std::uint16_t m_id = 0;
    std::size_t m_bodyLength = 0; // field bytes expected
    std::size_t m_bodyFilled = 0;
    std::unique_ptr<Packet> m_packet;
};

} // namespace network
