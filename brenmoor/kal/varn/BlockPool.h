#pragma once
// A growable pool of equal blocks: a list of bitmap pools (pages) that grows
// at the tail when every page is full and drops a page as soon as its last
// block is freed. Not thread-safe: its owner serialises access.
#include <cstddef>

#include "varn/Allocator.h"
#include "varn/BitmapPool.h"

namespace Varn
{
class BlockPool
{
public:
    // Page buffers and page nodes come from the given allocators (the default
    // allocator unless others are given).
    BlockPool(size_t blockSize, size_t blocksPerPage, Allocator* bufferAllocator = AllocatorCore::Instance(),
              Allocator* nodeAllocator = AllocatorCore::Instance());
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;
    // Returns every page, blocks still in use included.
    ~BlockPool();

    // A block from the first page that has one, or from a new page; null when
    // no page can be made.
    void* Allocate();
    // Frees a block of this pool; false (and nothing changes) when no page
    // holds the pointer.
    bool Free(void* pointer);
    // Whether one of the pool's pages holds the pointer.
    bool Owns(const void* pointer) const;

    size_t GetPageCount() const;
    size_t GetBlockSize() const { return m_blockSize; }
    size_t GetBlocksPerPage() const { return m_blocksPerPage; }

private:
    struct Page
    {
        Page* m_next;
        BitmapPool m_pool;
        Allocator* m_bufferAllocator;
        size_t m_liveCount;
    };

    Page* CreatePage();
    void ReleasePage(Page* page);

    size_t m_blockSize;
    size_t m_blocksPerPage;
    Allocator* m_bufferAllocator;
    Page* m_pages;
    Allocator* m_nodeAllocator;
};
} // namespace Varn
