#include "varn/BlockPool.h"

#include <new>

namespace Varn
{
BlockPool::BlockPool(size_t blockSize, size_t blocksPerPage, Allocator* bufferAllocator,
                     Allocator* nodeAllocator)
    : m_blockSize(blockSize), m_blocksPerPage(blocksPerPage), m_bufferAllocator(bufferAllocator),
      m_pages(nullptr), m_nodeAllocator(nodeAllocator)
{
}

BlockPool::~BlockPool()
{
    Page* page = m_pages;
    while (page != nullptr)
    {
        Page* next = page->m_next;
        ReleasePage(page);
        page = next;
    }
}

void* BlockPool::Allocate()
{
    Page* last = nullptr;
    for (Page* page = m_pages; page != nullptr; page = page->m_next)
    {
        if (void* block = page->m_pool.Allocate())
        {
            ++page->m_liveCount;
            return block;
        }
        last = page;
    }

    Page* page = CreatePage();
    if (page == nullptr)
        return nullptr;
    if (last != nullptr)
        last->m_next = page;
    else
        m_pages = page;

    void* block = page->m_pool.Allocate();
    if (block != nullptr)
        ++page->m_liveCount;
    return block;
}

bool BlockPool::Owns(const void* pointer) const
{
    for (const Page* page = m_pages; page != nullptr; page = page->m_next)
        if (page->m_pool.Owns(pointer))
            return true;
    return false;
}

bool BlockPool::Free(void* pointer)
{
    Page* previous = nullptr;
    for (Page* page = m_pages; page != nullptr; previous = page, page = page->m_next)
    {
        if (!page->m_pool.Owns(pointer))
            continue;
        page->m_pool.Free(pointer);
        if (--page->m_liveCount == 0)
        {
            if (previous != nullptr)
                previous->m_next = page->m_next;
            else
                m_pages = page->m_next;
            ReleasePage(page);
        }
        return true;
    }
    return false;
}

size_t BlockPool::GetPageCount() const
{
    size_t count = 0;
    for (const Page* page = m_pages; page != nullptr; page = page->m_next)
        ++count;
    return count;
}

BlockPool::Page* BlockPool::CreatePage()
{
    void* node = m_nodeAllocator->Allocate(sizeof(Page));
    if (node == nullptr)
        return nullptr;
    const size_t bitmapBytes = BitmapPool::GetBitmapBytes(m_blocksPerPage);
    void* buffer = m_bufferAllocator->Allocate(m_blockSize * m_blocksPerPage + bitmapBytes);
    if (buffer == nullptr)
    {
        m_nodeAllocator->Deallocate(node);
        return nullptr;
    }
    Page* page = new (node) Page{nullptr, BitmapPool(), m_bufferAllocator, 0};
    page->m_pool.Init(buffer, m_blockSize, m_blocksPerPage, bitmapBytes);
    return page;
}

void BlockPool::ReleasePage(Page* page)
{
    page->m_bufferAllocator->Deallocate(page->m_pool.GetBuffer());
    page->~Page();
    m_nodeAllocator->Deallocate(page);
}
} // namespace Varn
