#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzz {

// Skins are downloaded, so their archives and style texts are outside input.
// The first byte picks the reader: even, the rest is a style.txt for
// ReadPreviewStyles; odd, the rest is a skin archive, opened and read entry by
// entry as the preview does. Aborts when a property fails: a refused style
// changes nothing, a read one gives colours that are opaque. The preview
// tests run it over every saved input in fuzz/regressions/preview.
int FuzzPreviewSkin(const std::uint8_t* data, std::size_t size);

} // namespace fuzz
