#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzz {

// A local save file is outside input: it can be damaged, or planted by
// someone else. The first byte picks the reader: even, the bytes are a book's
// XML text for BookFromXml; odd, they are a save file's bytes for
// DecryptLocalData and then BookFromXml. A book that loads must write a text
// that loads again into as many items, and that text must be a fixed point
// of writing and loading. Aborts when a property fails. The book tests run it
// over every saved input in fuzz/regressions/book.
int FuzzBookText(const std::uint8_t* data, std::size_t size);

} // namespace fuzz
