#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace core {

// An owned, growable byte buffer.
class Buffer {
public:
    Buffer() = default;
    Buffer(const void* bytes, std::size_t length);

    // Replaces the content with a copy of the given bytes. A null pointer is
    // only accepted together with a zero length.
    bool Set(const void* bytes, std::size_t length);
    bool Set(const Buffer& other);

    unsigned char* Data() { return m_bytes.data(); }
    const unsigned char* Data() const { return m_bytes.data(); }
    std::size_t Length() const { return m_bytes.size(); }
    bool Empty() const { return m_bytes.empty(); }

    // New bytes are zero.
    void Resize(std::size_t length) { m_bytes.resize(length); }
    void Clear() { m_bytes.clear(); }
    void Append(const void* bytes, std::size_t length);

    // The bytes seen as text (no terminator is implied).
    std::string_view View() const {
        return {reinterpret_cast<const char*>(m_bytes.data()), m_bytes.size()};
    }

    bool operator==(const Buffer& other) const = default;

private:
    std::vector<unsigned char> m_bytes;
};

} // namespace core
