#pragma once

#include "support/core/Buffer.h"

#include <cstddef>

namespace core {

// zlib-format (RFC 1950) compression of whole buffers, as exchanged with the
// main server.
class Compresser {
public:
    // Decompressed output larger than this is refused, so that a hostile
    // stream cannot make us allocate without bound.
    static constexpr std::size_t kMaxDecompressedSize = std::size_t{512} * 1024 * 1024;

    // Compresses `in` into `out`. False leaves `out` unchanged.
    static bool ZlibCompress(const Buffer& in, Buffer& out);

    // Inflates a complete zlib stream; bytes after its end are ignored. False
    // on a damaged or truncated stream or an output above `maxSize`; `out` is
    // then unchanged.
    static bool ZlibDecompress(const Buffer& in, Buffer& out,
                               std::size_t maxSize = kMaxDecompressedSize);
};

} // namespace core
