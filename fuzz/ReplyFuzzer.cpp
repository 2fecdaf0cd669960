// libFuzzer target: the Unpack of each of the 27 replies.
#include "fuzz/FuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzz::FuzzReply(data, size);
}
