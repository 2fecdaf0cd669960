// libFuzzer target: frame parsing and every message's Unpack.
#include "fuzz/FuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzz::FuzzFrame(data, size);
}
