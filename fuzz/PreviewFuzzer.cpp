// libFuzzer target: preview skins, their style texts and their archives.
#include "fuzz/PreviewFuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzz::FuzzPreviewSkin(data, size);
}
