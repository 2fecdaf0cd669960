#include "support/core/Compresser.h"

#include <algorithm>
#include <limits>
#include <zlib.h>

namespace core {

namespace {

// Keeps each zlib call within the 32-bit sizes of z_stream.
constexpr std::size_t kChunk = std::size_t{1} << 30;

class InflateStream {
public:
    InflateStream() { m_ok = inflateInit(&m_stream) == Z_OK; }
    ~InflateStream() {
        if (m_ok) {
            inflateEnd(&m_stream);
        }
    }
    InflateStream(const InflateStream&) = delete;
    InflateStream& operator=(const InflateStream&) = delete;

    bool Ok() const { return m_ok; }
    z_stream& Get() { return m_stream; }

private:
    z_stream m_stream{};
    bool m_ok = false;
};

} // namespace

bool Compresser::ZlibCompress(const Buffer& in, Buffer& out) {
    if (in.Length() > std::numeric_limits<uLong>::max()) {
        return false;
    }
    uLongf bound = compressBound(static_cast<uLong>(in.Length()));
    Buffer result;
    result.Resize(bound);
    // compress2 with a null source is fine for zero bytes but keep it explicit.
    static const Bytef kEmpty = 0;
    const Bytef* source = in.Length() ? in.Data() : &kEmpty;
    if (compress2(result.Data(), &bound, source, static_cast<uLong>(in.Length()),
                  Z_DEFAULT_COMPRESSION) != Z_OK) {
        return false;
    }
    result.Resize(bound);
    out = std::move(result);
    return true;
}

bool Compresser::ZlibDecompress(const Buffer& in, Buffer& out, std::size_t maxSize) {
    if (in.Empty()) {
        return false;
    }
    InflateStream inflater;
    if (!inflater.Ok()) {
        return false;
    }
    z_stream& stream = inflater.Get();

    Buffer result;
    std::size_t produced = 0;
    std::size_t consumed = 0;
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        if (stream.avail_in == 0 && consumed < in.Length()) {
            const std::size_t take = std::min(kChunk, in.Length() - consumed);
            stream.next_in = const_cast<Bytef*>(in.Data() + consumed);
            stream.avail_in = static_cast<uInt>(take);
            consumed += take;
        }
        if (produced == result.Length()) {
            if (produced >= maxSize) {
                return false;
            }
            const std::size_t grow = std::max<std::size_t>(in.Length() * 2, 4096);
            result.Resize(std::min(maxSize, produced + std::min(grow, kChunk)));
        }
        stream.next_out = result.Data() + produced;
        const std::size_t room = result.Length() - produced;
        stream.avail_out = static_cast<uInt>(room);
        status = inflate(&stream, Z_NO_FLUSH);
        produced += room - stream.avail_out;
        if (status == Z_BUF_ERROR && stream.avail_out != 0) {
            return false; // needs input that is not there: a truncated stream
        }
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
            return false;
        }
    }
    // Bytes after the end of the stream are ignored, as zlib's own
    // uncompress() does: enciphered book contents carry the cipher's zero
    // padding there.
    result.Resize(produced);
    out = std::move(result);
    return true;
}

} // namespace core
