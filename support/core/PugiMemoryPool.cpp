/*
 * Keeps a process-wide pool of freed blocks for pugixml, installed as its allocator from a static
 * initializer. Each allocation gets a header in front of the returned pointer that holds its size
 * class, or -1 for a plain malloc block. Deallocate reads that header to decide between caching
 * the block and freeing it. Cached blocks sit on one free list per class under a mutex, up to
 * kMaxCached bytes in all.
 */
#include "support/core/PugiMemoryPool.h"

#include <array>
#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <pugixml.hpp>
#include <vector>

namespace core {

namespace {

// Blocks are pooled in power-of-two size classes from 32 KiB (pugixml's page
// size) to 8 MiB; anything else goes straight to malloc.
constexpr std::size_t kHeader = alignof(std::max_align_t);
constexpr std::size_t kSmallest = std::size_t{32} * 1024;
constexpr int kClasses = 9;
constexpr std::size_t kMaxCached = std::size_t{64} * 1024 * 1024;

// The smallest class whose block holds `size`, or -1 above 8 MiB: for a total of 100000 bytes, 32
// KiB and 64 KiB are too small, so class 2 (128 KiB) is returned.
int ClassOf(std::size_t size) {
    std::size_t classSize = kSmallest;
    for (int c = 0; c < kClasses; ++c, classSize *= 2) {
        if (size <= classSize) {
            return c;
        }
    }
    return -1;
}

std::size_t ClassSize(int c) {
    return kSmallest << c;
}

class Pool {
public:
    void* Allocate(std::size_t size) {
        const std::size_t total = size + kHeader;
        // Small requests stay with malloc, which handles them well.
        const int c = total * 2 > kSmallest ? ClassOf(total) : -1;
        void* block = nullptr;
        if (c >= 0) {
            std::lock_guard lock(m_mutex);
            auto& list = m_free[static_cast<std::size_t>(c)];
            if (!list.empty()) {
                block = list.back();
                list.pop_back();
                m_cached -= ClassSize(c);
            }
        }
        if (block == nullptr) {
            block = std::malloc(c >= 0 ? ClassSize(c) : total);
            if (block == nullptr) {
                return nullptr;
            }
        }
        *static_cast<int*>(block) = c;
        return static_cast<unsigned char*>(block) + kHeader;
    }

    void Deallocate(void* pointer) {
        if (pointer == nullptr) {
            return;
        }
        void* block = static_cast<unsigned char*>(pointer) - kHeader;
        const int c = *static_cast<int*>(block);
        if (c >= 0) {
            std::lock_guard lock(m_mutex);
            // Past the cap the block goes back to the system, so the cache never holds more than
            // kMaxCached bytes.
            if (m_cached + ClassSize(c) <= kMaxCached) {
                m_free[static_cast<std::size_t>(c)].push_back(block);
                m_cached += ClassSize(c);
                return;
            }
        }
        std::free(block);
    }

private:
    std::mutex m_mutex;
    std::array<std::vector<void*>, kClasses> m_free;
    std::size_t m_cached = 0;
};

// Never destroyed: documents may still be freed during static destruction,
// and the cached blocks stay reachable for leak checkers.
Pool& ThePool() {
    static Pool* pool = new Pool();
    return *pool;
}

void* PoolAllocate(std::size_t size) {
    return ThePool().Allocate(size);
}

void PoolDeallocate(void* pointer) {
    ThePool().Deallocate(pointer);
}

} // namespace

bool InstallPugiMemoryPool() {
    static const bool installed = [] {
        ThePool();
        pugi::set_memory_management_functions(PoolAllocate, PoolDeallocate);
        return true;
    }();
    return installed;
}

namespace {
const bool kPoolInstalled = InstallPugiMemoryPool();
} // namespace

} // namespace core
