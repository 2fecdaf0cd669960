#pragma once

#include <cstddef>
#include <cstdint>

// The bodies of the fuzz targets. The libFuzzer programs call them, and the
// protocol tests run them over every saved input in fuzz/regressions, so an
// input that once crashed stays a test. Each aborts when a property fails.
namespace fuzz {

// The bytes as one received frame: fed to a FrameReader in pieces whose sizes
// come from the data, and decoded whole with DecodeFrame; both must agree. A
// decoded message must pack again, and what it packs must decode and pack to
// the same bytes.
int FuzzFrame(const std::uint8_t* data, std::size_t size);

// The first byte picks one of the 27 replies; the rest are its fields (result
// code first) for Unpack. A reply that unpacks must pack and unpack again to
// the same bytes.
int FuzzReply(const std::uint8_t* data, std::size_t size);

} // namespace fuzz
