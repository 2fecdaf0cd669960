// libFuzzer target: book texts and local save files, as the editor opens them.
#include "fuzz/BookFuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzz::FuzzBookText(data, size);
}
