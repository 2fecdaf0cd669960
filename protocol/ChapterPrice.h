/*
 * Holds one chapter number and its price; Fields handles chapter, then price, both as U32.
 */
#pragma once

#include <cstdint>

// The price of one chapter.
struct ChapterPrice {
    std::uint32_t chapter = 0;
    std::uint32_t price = 0;

    bool operator==(const ChapterPrice&) const = default;

    template <class Io>
    bool Fields(Io& io) {
        return io.U32(chapter) && io.U32(price);
    }
};
