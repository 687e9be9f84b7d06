#pragma once
// Fixed-size blocks in one piece of storage with a lock-free free list.
//
// The free list lives inside the free blocks: the first 8 bytes of a free
// block hold the address of the next free block (0 for the last). The head is
// one 64-bit word: the low 32 bits are the byte offset of the first free block
// from the storage start (0xFFFFFFFF when none is free), the high 32 bits a
// change counter that every successful allocation and release increments, so
// a compare-and-swap made with a stale head fails and is retried.
//
// Blocks that were never handed out are not chained up front: they are cut
// from the untouched end of the storage, in address order, once the free list
// is empty. The order in which blocks are handed out is the same as with a
// fully chained page (released blocks first, last released first, then the
// fresh ones by address), but a new page costs no writes, so the system only
// commits the memory of a page as its blocks are used.
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace Varn
{
// MinBlockCount: creators never make a pool with fewer blocks. InstanceTag
// tells the pools of the global allocator (200001) from those of the manager
// allocators (200002) apart. Neither changes the behaviour of a pool.
template <class BaseAllocator, size_t MinBlockCount, size_t Alignment, size_t InstanceTag>
class PoolAllocator
{
public:
    static constexpr uint32_t EMPTY = 0xFFFFFFFFu;
    // Written into bytes 8..15 of every block when it is first handed out.
    static constexpr uint64_t GUARD = 0x0000C0FFEEC0FFEEull;
    static constexpr size_t MIN_BLOCK_SIZE = 8;

    PoolAllocator()
        : m_storage(nullptr), m_blockCount(0), m_blockSize(0), m_beforeHead{}, m_freeHead(EMPTY),
          m_carved(0), m_afterHead{}
    {
    }
    PoolAllocator(const PoolAllocator&) = delete;
    PoolAllocator& operator=(const PoolAllocator&) = delete;

    // Takes storage of blockCount x blockSize bytes; nothing of it is
    // touched yet. The pool must not be in use by other threads yet.
    void Init(void* storage, size_t blockSize, size_t blockCount)
    {
        m_storage = static_cast<char*>(storage);
        m_blockSize = blockSize < MIN_BLOCK_SIZE ? MIN_BLOCK_SIZE : blockSize;
        m_blockCount = blockCount;
        m_carved.store(0, std::memory_order_relaxed);
        // The head goes last: the pool is complete once it is visible.
        m_freeHead.exchange(EMPTY, std::memory_order_release);
    }

    // Pops the first free block, or null when none is free.
    void* Allocate()
    {
        uint64_t head = m_freeHead.load(std::memory_order_acquire);
        for (;;)
        {
            const uint32_t offset = static_cast<uint32_t>(head);
            if (offset == EMPTY)
                return Carve();
            char* block = m_storage + offset;
            // Another thread may take this block meanwhile and write into it;
            // the counter in the head then makes the swap below fail.
            const uint64_t nextAddress = LoadLink(block);
            const uint32_t nextOffset =
                nextAddress == 0
                    ? EMPTY
                    : static_cast<uint32_t>(nextAddress - reinterpret_cast<uintptr_t>(m_storage));
            const uint64_t newHead = (((head >> 32) + 1) << 32) | nextOffset;
            if (m_freeHead.compare_exchange_weak(head, newHead, std::memory_order_acq_rel,
                                                 std::memory_order_acquire))
                return block;
        }
    }

    // Pushes a block of this pool back as the first free one.
    void Deallocate(void* pointer) { DeallocateChain(pointer, pointer); }

    // Takes up to maxCount blocks off the free list with one swap of the
    // head, or, when the list is empty, cuts up to maxCount fresh blocks. They
    // come chained through their links in the order single allocations would
    // have handed them out, the last link 0. Returns how many; 0 when the
    // pool has no block left.
    size_t AllocateChain(size_t maxCount, void*& first, void*& last)
    {
        if (maxCount == 0)
            return 0;
        if (const size_t count = PopChain(maxCount, first, last))
            return count;
        return CarveChain(maxCount, first, last);
    }

    // Pushes a chain of blocks of this pool (first to last through their
    // links) back in front of the free list with one swap of the head, in
    // the order of the chain. The last block's link is overwritten.
    void DeallocateChain(void* first, void* last)
    {
        const uint32_t offset = static_cast<uint32_t>(static_cast<char*>(first) - m_storage);
        char* tail = static_cast<char*>(last);
        uint64_t head = m_freeHead.load(std::memory_order_relaxed);
        for (;;)
        {
            const uint32_t headOffset = static_cast<uint32_t>(head);
            StoreLink(tail, headOffset == EMPTY ? 0 : reinterpret_cast<uintptr_t>(m_storage + headOffset));
            const uint64_t newHead = (((head >> 32) + 1) << 32) | offset;
            if (m_freeHead.compare_exchange_weak(head, newHead, std::memory_order_release,
                                                 std::memory_order_relaxed))
                return;
        }
    }

    bool Owns(const void* pointer) const
    {
        const char* p = static_cast<const char*>(pointer);
        return m_storage <= p && p < m_storage + m_blockSize * m_blockCount;
    }

    void* GetStorage() const { return m_storage; }
    size_t GetBlockCount() const { return m_blockCount; }
    size_t GetBlockSize() const { return m_blockSize; }
    uint64_t GetFreeHead() const { return m_freeHead.load(std::memory_order_acquire); }

    // Number of blocks cut from the fresh end of the storage so far.
    size_t GetCarvedCount() const { return m_carved.load(std::memory_order_acquire); }

private:
    // Walks up to maxCount blocks from the head of the free list and swaps the
    // head past them. The links are read before the swap and may be stale
    // (another thread may have taken a block and written into it): the swap
    // then fails because the change counter moved, and the walk starts again.
    // A stale link may point anywhere, so the walk only follows links into
    // the storage, and only to where a whole block fits. Each failed swap
    // halves the walk, so a busy list cannot keep a long walk from ever
    // finishing.
    size_t PopChain(size_t maxCount, void*& first, void*& last)
    {
        const uintptr_t storage = reinterpret_cast<uintptr_t>(m_storage);
        const uintptr_t lastBlock = m_blockSize * (m_blockCount - 1);
        uint64_t head = m_freeHead.load(std::memory_order_acquire);
        for (;;)
        {
            const uint32_t offset = static_cast<uint32_t>(head);
            if (offset == EMPTY)
                return 0;
            char* block = m_storage + offset;
            char* tail = block;
            size_t count = 1;
            uint64_t next = LoadLink(tail);
            while (count < maxCount && next != 0 && next - storage <= lastBlock)
            {
                tail = reinterpret_cast<char*>(next);
                ++count;
                next = LoadLink(tail);
            }
            const uint32_t nextOffset = next == 0 ? EMPTY : static_cast<uint32_t>(next - storage);
            const uint64_t newHead = (((head >> 32) + 1) << 32) | nextOffset;
            if (m_freeHead.compare_exchange_weak(head, newHead, std::memory_order_acq_rel,
                                                 std::memory_order_acquire))
            {
                StoreLink(tail, 0);
                first = block;
                last = tail;
                return count;
            }
            maxCount = maxCount > 1 ? maxCount / 2 : 1;
        }
    }

    // Cuts up to maxCount never-used blocks from the fresh end of the storage
    // with one swap and chains them in address order.
    size_t CarveChain(size_t maxCount, void*& first, void*& last)
    {
        uint32_t index = m_carved.load(std::memory_order_relaxed);
        uint32_t end = 0;
        do
        {
            if (index >= m_blockCount)
                return 0;
            const size_t wanted = index + maxCount;
            end = static_cast<uint32_t>(wanted < m_blockCount ? wanted : m_blockCount);
        } while (!m_carved.compare_exchange_weak(index, end, std::memory_order_acq_rel,
                                                 std::memory_order_relaxed));
        char* block = m_storage + static_cast<size_t>(index) * m_blockSize;
        first = block;
        for (uint32_t i = index; i < end; ++i, block += m_blockSize)
        {
            StoreLink(block, i + 1 < end ? reinterpret_cast<uintptr_t>(block + m_blockSize) : 0);
            if (m_blockSize >= 16)
                __atomic_store_n(reinterpret_cast<uint64_t*>(block + 8), GUARD, __ATOMIC_RELAXED);
        }
        last = block - m_blockSize;
        return end - index;
    }

    // Hands out the next never-used block, or null when the storage is used up.
    void* Carve()
    {
        uint32_t index = m_carved.load(std::memory_order_relaxed);
        while (index < m_blockCount)
        {
            if (m_carved.compare_exchange_weak(index, index + 1, std::memory_order_acq_rel,
                                               std::memory_order_relaxed))
            {
                char* block = m_storage + static_cast<size_t>(index) * m_blockSize;
                // Blocks under 16 bytes have no room for the guard behind the link.
                if (m_blockSize >= 16)
                    __atomic_store_n(reinterpret_cast<uint64_t*>(block + 8), GUARD, __ATOMIC_RELAXED);
                return block;
            }
        }
        return nullptr;
    }

    static uint64_t LoadLink(const char* block)
    {
        return __atomic_load_n(reinterpret_cast<const uint64_t*>(block), __ATOMIC_RELAXED);
    }
    static void StoreLink(char* block, uint64_t next)
    {
        __atomic_store_n(reinterpret_cast<uint64_t*>(block), next, __ATOMIC_RELAXED);
    }

    static constexpr size_t CACHE_LINE = 64;

    char* m_storage;
    size_t m_blockCount;
    size_t m_blockSize;
    // Every allocation and release swaps the head, while every release reads
    // the fields above (and those of the pools before it) to find its page:
    // the head gets a cache line of its own.
    char m_beforeHead[CACHE_LINE];
    std::atomic<uint64_t> m_freeHead;
    std::atomic<uint32_t> m_carved;
    char m_afterHead[CACHE_LINE - sizeof(uint64_t) - sizeof(uint32_t)];
};
} // namespace Varn
