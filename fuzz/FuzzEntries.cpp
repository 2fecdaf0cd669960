/*
 * Property checks behind the frame and reply fuzz targets. A frame input is decoded two ways:
 * whole by DecodeFrame, and in pieces by a FrameReader. A reply input is unpacked directly as one
 * reply's fields. Any message that decodes is then packed, decoded and packed again. Each entry
 * makes sure the protocol catalogue is registered before it asks the factory or the decoder for
 * anything.
 */
#include "fuzz/FuzzEntries.h"

#include "protocol/Catalogue.h"
#include "support/network/ErrorCodes.h"
#include "support/network/Frame.h"
#include "support/network/FrameReader.h"
#include "support/network/PacketFactory.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace fuzz {

namespace {

// Aborts rather than returning, so a failed property ends the run with a crash that the fuzzer
// records and the regression tests report.
void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// Packs `message`, decodes the frame and packs the result again: both frames
// must be the same bytes.
void CheckRepacks(network::Packet& message) {
    std::vector<std::uint8_t> first;
    Check(network::EncodeFrame(message, first) == network::kOk);
    std::unique_ptr<network::Packet> again;
    Check(network::DecodeFrame(first.data(), first.size(), again) == network::kOk);
    std::vector<std::uint8_t> second;
    Check(network::EncodeFrame(*again, second) == network::kOk);
    // Byte equality is the property: a field that unpacks to something other than what was packed
    // shows up as a difference between the two frames.
    Check(first == second);
}

} // namespace

int FuzzFrame(const std::uint8_t* data, std::size_t size) {
    // The function-local static registers the catalogue once per process, not once per input.
    static const bool registered = protocol::CatalogueRegistered();
    Check(registered);

    std::unique_ptr<network::Packet> whole;
    const int wholeResult = network::DecodeFrame(data, size, whole);
    // The result code and the output must agree: kOk exactly when a packet came back.
    Check((wholeResult == network::kOk) == (whole != nullptr));

    // The same bytes in pieces of 1 to 16 bytes, as a socket might deliver them.
    network::FrameReader reader;
    std::size_t offset = 0;
    // The piece sizes come from the first byte. For data[0] = 37, the first step is 37 % 16 + 1 =
    // 6. The next is (6 * 7 + 3) % 16 + 1 = 14, then 6 again. An empty input starts at 1 but feeds
    // nothing.
    std::size_t step = size == 0 ? 1 : (data[0] % 16) + 1;
    // Feeding stops once the reader has failed or completed a frame. Feed's return value is added
    // to offset, so offset ends where the reader stopped taking bytes.
    while (offset < size && reader.GetStatus() == network::FrameReader::Status::kNeedMore) {
        const std::size_t piece = std::min(step, size - offset);
        offset += reader.Feed(data + offset, piece);
        step = (step * 7 + 3) % 16 + 1;
    }
    switch (reader.GetStatus()) {
    case network::FrameReader::Status::kFailed:
        Check(wholeResult == reader.Error());
        break;
    case network::FrameReader::Status::kNeedMore:
        // Running out of bytes before a frame is complete must be what the whole decode reports as
        // a closed connection.
        Check(wholeResult == network::kConnectionClosed);
        break;
    case network::FrameReader::Status::kComplete: {
        std::unique_ptr<network::Packet> pieces = reader.TakePacket();
        Check(pieces != nullptr);
        // Bytes left after a complete frame must match the whole decode's kTrailingBytes.
        // Otherwise the reader's packet is unpacked here, so its result can be compared with the
        // whole decode's.
        const int result =
            offset == size ? network::UnpackFrameFields(*pieces) : network::kTrailingBytes;
        Check(result == wholeResult);
        break;
    }
    }

    if (whole) {
        CheckRepacks(*whole);
    }
    return 0;
}

int FuzzReply(const std::uint8_t* data, std::size_t size) {
    static const bool registered = protocol::CatalogueRegistered();
    Check(registered);
    if (size == 0) {
        return 0;
    }
    const std::vector<std::uint16_t>& ids = protocol::ReplyIds();
    std::unique_ptr<network::Packet> reply =
        network::PacketFactory::Instance()->Create(ids[data[0] % ids.size()]);
    Check(reply != nullptr);
    network::FieldBytes& fields = network::PacketWire::ReceiveBuffer(*reply);
    fields.assign(data + 1, data + size);
    if (network::UnpackFrameFields(*reply) == network::kOk) {
        CheckRepacks(*reply);
    }
    return 0;
}

} // namespace fuzz
