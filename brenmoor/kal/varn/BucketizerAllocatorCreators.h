#pragma once
// The makers of the size classes of the bucketizer allocators.
#include <cstddef>

#include "varn/AllocatorPosix.h"
#include "varn/WrappedAllocator.h"

namespace Varn
{
// Size classes of the global allocator: large pages from the system heap, so a
// class rarely needs a second page.
template <class BlockAllocator>
class GlobalBucketizerPagedPoolAllocatorCreator
{
public:
    using AllocatorType = BlockAllocator;

    // Page bytes of the classes of 32, 64, ... 256-byte blocks.
    static constexpr size_t MIB = 1024 * 1024;
    static constexpr size_t PAGE_BYTES[8] = {20 * MIB, 48 * MIB, 32 * MIB, 24 * MIB,
                                             4 * MIB,  8 * MIB,  16 * MIB, 8 * MIB};

    static constexpr size_t GetPageBytes(size_t blockSize)
    {
        const size_t index = (blockSize - 1) / 32;
        return index < 8 ? PAGE_BYTES[index] : PAGE_BYTES[7];
    }

    AllocatorType Create(size_t blockSize) const
    {
        return AllocatorType(AllocatorPosix(), blockSize, GetPageBytes(blockSize) / blockSize);
    }
};

// Size classes of the named manager allocators: small pages through the
// wrapped allocator. A class's page is min(n x 16 KiB, 4 MiB), n being how many
// block allocators this creator has made for that class.
template <class BlockAllocator>
class MultipoolExponentialBucketizerPagedPoolAllocatorCreator
{
public:
    using AllocatorType = BlockAllocator;
    static constexpr size_t PAGE_STEP = 16 * 1024;
    static constexpr size_t MAX_PAGE = 4 * 1024 * 1024;
    static constexpr size_t CLASS_COUNT = 8;

    MultipoolExponentialBucketizerPagedPoolAllocatorCreator() = default;
    explicit MultipoolExponentialBucketizerPagedPoolAllocatorCreator(const WrappedAllocator& base)
        : m_base(base)
    {
    }

    AllocatorType Create(size_t blockSize)
    {
        size_t index = (blockSize - 1) / 32;
        if (index >= CLASS_COUNT)
            index = CLASS_COUNT - 1;
        const size_t made = ++m_made[index];
        const size_t pageBytes = made * PAGE_STEP < MAX_PAGE ? made * PAGE_STEP : MAX_PAGE;
        return AllocatorType(m_base, blockSize, pageBytes / blockSize);
    }

private:
    WrappedAllocator m_base;
    size_t m_made[CLASS_COUNT] = {};
};
} // namespace Varn
