#pragma once
// Makes the pools of one size class: a storage buffer from the base allocator
// and a pool initialised over it.
#include <cstddef>
#include <cstdint>

#include "varn/AllocatorPosix.h"

namespace Varn
{
template <class BaseAllocator, class Pool>
class BlockAllocatorCreator
{
public:
    using PoolType = Pool;

    BlockAllocatorCreator(const BaseAllocator& base, size_t blockSize, size_t blockCount)
        : m_blockSize(blockSize), m_blockCount(blockCount), m_base(base)
    {
    }

    // Gives the pool fresh storage; false when none can be had. Pool offsets
    // are 32-bit, so storage of 4 GiB or more is never made.
    bool Create(Pool& pool) const
    {
        if (m_blockCount != 0 && m_blockSize > (UINT64_C(0xFFFFFFFF) / m_blockCount))
            return false;
        void* storage = m_base.Allocate(m_blockSize * m_blockCount);
        if (storage == nullptr)
            return false;
        AllocatorPosix::AdviseHugePages(storage, m_blockSize * m_blockCount);
        pool.Init(storage, m_blockSize, m_blockCount);
        return true;
    }

    // Returns the pool's storage to the base allocator.
    void Destroy(Pool& pool) const
    {
        if (pool.GetStorage() != nullptr)
            m_base.Deallocate(pool.GetStorage());
    }

    size_t GetBlockSize() const { return m_blockSize; }
    size_t GetBlockCount() const { return m_blockCount; }
    const BaseAllocator& GetBaseAllocator() const { return m_base; }

private:
    size_t m_blockSize;
    size_t m_blockCount;
    BaseAllocator m_base;
};
} // namespace Varn
