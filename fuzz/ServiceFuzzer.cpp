// libFuzzer target: the readers of server answers and configuration texts.
#include "fuzz/ServiceFuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzz::FuzzServiceText(data, size);
}
