/*
 * Copies bytes into, out of and onto the vector that backs Buffer.
 */
#include "support/core/Buffer.h"

#include <cstring>

namespace core {

Buffer::Buffer(const void* bytes, std::size_t length) {
    Set(bytes, length);
}

bool Buffer::Set(const void* bytes, std::size_t length) {
    // Rejected input leaves the content as it was.
    if (bytes == nullptr && length != 0) {
        return false;
    }
    const auto* begin = static_cast<const unsigned char*>(bytes);
    m_bytes.assign(begin, begin + length);
    return true;
}

bool Buffer::Set(const Buffer& other) {
    if (this != &other) {
        m_bytes = other.m_bytes;
    }
    return true;
}

void Buffer::Append(const void* bytes, std::size_t length) {
    // The early return lets a null pointer with zero length pass.
    if (length == 0) {
        return;
    }
    const auto* begin = static_cast<const unsigned char*>(bytes);
    m_bytes.insert(m_bytes.end(), begin, begin + length);
}

} // namespace core
