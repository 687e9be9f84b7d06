#pragma once
// One size class: a lock-free list of pages, each a pool of equal blocks.
//
// Pages are only ever added, at the head, by compare-and-swap, and stay until
// the allocator is destroyed, so a thread walking the list never meets a freed
// page. Destroying the allocator returns every page (blocks still in use go
// with their page). Each page is recorded in the process's page index before
// it is installed, so a release finds its page without walking the list.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

#include "varn/PageIndex.h"

namespace Varn
{
template <class BaseAllocator, class Creator, class NodeAllocator>
class AtomicPagedPersistentBlockAllocator
{
public:
    using Pool = typename Creator::PoolType;

    struct Page
    {
        Page* m_next;
        Pool m_pool;
    };

    explicit AtomicPagedPersistentBlockAllocator(const BaseAllocator& base = BaseAllocator(),
                                                 size_t blockSize = 32, size_t blockCount = 128)
        : m_creator(base, blockSize, blockCount), m_pages(nullptr), m_nodeAllocator(base)
    {
    }

    AtomicPagedPersistentBlockAllocator(const AtomicPagedPersistentBlockAllocator&) = delete;
    AtomicPagedPersistentBlockAllocator& operator=(const AtomicPagedPersistentBlockAllocator&) = delete;

    ~AtomicPagedPersistentBlockAllocator()
    {
        Page* page = m_pages.load(std::memory_order_acquire);
        while (page != nullptr)
        {
            Page* next = page->m_next;
            DestroyPage(page);
            page = next;
        }
    }

    // A block of the class, or null when no page has one and no page can be
    // added. The size is the caller's; every block has the class size.
    void* Allocate(size_t /*size*/ = 0)
    {
        if (void* block = AllocateFromPages())
            return block;
        if (!AddPage())
            return nullptr;
        return AllocateFromPages();
    }

    // Gives the block back to the page that contains it; false when no page
    // of this class does.
    bool Deallocate(void* pointer) { return Deallocate(pointer, PageIndex::Find(pointer)); }

    // The same with what the page index holds for the pointer, looked up by
    // the caller (who may ask several classes about one pointer).
    bool Deallocate(void* pointer, const PageIndex::Slots& slots)
    {
        Page* page = FindPageOf(pointer, slots);
        if (page == nullptr)
            return false;
        page->m_pool.Deallocate(pointer);
        return true;
    }

    // Up to maxCount blocks of the class for a cache in front of it, chained
    // through their links (the last link 0), taken from the first page that
    // has any, in the order single allocations would take them; a page is
    // added when none has a block. Returns how many; 0 when no page has a
    // block and none can be added.
    size_t AllocateChain(size_t maxCount, void*& first, void*& last)
    {
        if (const size_t count = AllocateChainFromPages(maxCount, first, last))
            return count;
        if (!AddPage())
            return 0;
        return AllocateChainFromPages(maxCount, first, last);
    }

    // Gives back count blocks of the class chained through their links from
    // first: the blocks of each page go back as one chain with one swap of
    // that page's head, keeping their order. Every block must lie in a page
    // of this class.
    void DeallocateList(void* first, size_t count)
    {
        // Classes rarely have more than one page; blocks of pages beyond
        // these go back one by one.
        constexpr size_t OPEN_CHAINS = 4;
        struct Chain
        {
            Page* page;
            uintptr_t begin; // the page's storage, for a test in registers
            uintptr_t bytes;
            void* first;
            void* last;
        };
        Chain chains[OPEN_CHAINS];
        size_t open = 0;
        size_t current = 0;
        void* block = first;
        for (size_t i = 0; i < count; ++i)
        {
            void* next = *static_cast<void**>(block);
            const auto address = reinterpret_cast<uintptr_t>(block);
            if (open == 0 || address - chains[current].begin >= chains[current].bytes)
                current = FindChain(chains, open, address);
            if (current < open)
            {
                *static_cast<void**>(chains[current].last) = block;
                chains[current].last = block;
            }
            else if (Page* page = FindPageOf(block))
            {
                if (open < OPEN_CHAINS)
                {
                    const auto begin = reinterpret_cast<uintptr_t>(page->m_pool.GetStorage());
                    chains[open] =
                        Chain{page, begin, page->m_pool.GetBlockSize() * page->m_pool.GetBlockCount(), block,
                              block};
                    current = open++;
                }
                else
                {
                    page->m_pool.DeallocateChain(block, block);
                    current = 0;
                }
            }
            block = next;
        }
        for (size_t i = 0; i < open; ++i)
            chains[i].page->m_pool.DeallocateChain(chains[i].first, chains[i].last);
    }

    bool Owns(const void* pointer) const { return FindPageOf(pointer) != nullptr; }
    bool Owns(const void* pointer, const PageIndex::Slots& slots) const
    {
        return FindPageOf(pointer, slots) != nullptr;
    }

    // Position of the page that contains the pointer, counted from the newest
    // page (0), or -1 when none does.
    int FindPage(const void* pointer) const
    {
        int index = 0;
        for (const Page* page = m_pages.load(std::memory_order_acquire); page != nullptr;
             page = page->m_next, ++index)
        {
            if (page->m_pool.Owns(pointer))
                return index;
        }
        return -1;
    }

    size_t GetPageCount() const
    {
        size_t count = 0;
        for (const Page* page = m_pages.load(std::memory_order_acquire); page != nullptr; page = page->m_next)
            ++count;
        return count;
    }

    size_t GetBlockSize() const { return m_creator.GetBlockSize(); }
    size_t GetBlocksPerPage() const { return m_creator.GetBlockCount(); }
    const Page* GetFirstPage() const { return m_pages.load(std::memory_order_acquire); }

private:
    void* AllocateFromPages()
    {
        for (Page* page = m_pages.load(std::memory_order_acquire); page != nullptr; page = page->m_next)
        {
            if (void* block = page->m_pool.Allocate())
                return block;
        }
        return nullptr;
    }

    size_t AllocateChainFromPages(size_t maxCount, void*& first, void*& last)
    {
        for (Page* page = m_pages.load(std::memory_order_acquire); page != nullptr; page = page->m_next)
        {
            if (const size_t count = page->m_pool.AllocateChain(maxCount, first, last))
                return count;
        }
        return 0;
    }

    Page* FindPageOf(const void* pointer) const { return FindPageOf(pointer, PageIndex::Find(pointer)); }

    // The page of this class among those the index names for the pointer;
    // the list is searched only where the index left pages unrecorded.
    Page* FindPageOf(const void* pointer, const PageIndex::Slots& slots) const
    {
        for (size_t i = 0; i < 2; ++i)
        {
            if (slots.owners[i] == this)
            {
                auto* page = static_cast<Page*>(slots.pages[i]);
                if (page != nullptr && page->m_pool.Owns(pointer))
                    return page;
            }
        }
        if (!slots.unrecorded)
            return nullptr;
        for (Page* page = m_pages.load(std::memory_order_acquire); page != nullptr; page = page->m_next)
        {
            if (page->m_pool.Owns(pointer))
                return page;
        }
        return nullptr;
    }

    // The index of the open chain whose page holds the address, or open.
    template <class Chain>
    static size_t FindChain(const Chain* chains, size_t open, uintptr_t address)
    {
        for (size_t i = 0; i < open; ++i)
        {
            if (address - chains[i].begin < chains[i].bytes)
                return i;
        }
        return open;
    }

    static uintptr_t StorageBegin(const Page* page)
    {
        return reinterpret_cast<uintptr_t>(page->m_pool.GetStorage());
    }
    static uintptr_t StorageEnd(const Page* page)
    {
        return StorageBegin(page) + page->m_pool.GetBlockSize() * page->m_pool.GetBlockCount();
    }

    // Returns a page that was never recorded, with its storage if it has any.
    void FreePage(Page* page)
    {
        m_creator.Destroy(page->m_pool);
        page->~Page();
        m_nodeAllocator.Deallocate(page);
    }

    // Takes the page out of the index and returns it with its storage.
    void DestroyPage(Page* page)
    {
        PageIndex::Remove(StorageBegin(page), StorageEnd(page), this, page);
        FreePage(page);
    }

    // Creates a page, records it and links it in as the new head. False when
    // its node or its storage cannot be had or it cannot be recorded; then
    // nothing is installed. Recorded first: once it is installed, any thread
    // may take a block from it and another one free that block.
    bool AddPage()
    {
        void* memory = m_nodeAllocator.Allocate(sizeof(Page));
        if (memory == nullptr)
            return false;
        Page* page = new (memory) Page{nullptr, {}};
        if (!m_creator.Create(page->m_pool) ||
            !PageIndex::Add(StorageBegin(page), StorageEnd(page), this, page))
        {
            FreePage(page);
            return false;
        }

        Page* head = m_pages.load(std::memory_order_acquire);
        if (head != nullptr)
        {
            do
            {
                page->m_next = head;
            } while (!m_pages.compare_exchange_weak(head, page, std::memory_order_release,
                                                    std::memory_order_acquire));
            return true;
        }
        if (!m_pages.compare_exchange_strong(head, page, std::memory_order_release,
                                             std::memory_order_acquire))
        {
            // Another thread installed the first page meanwhile: use that one.
            DestroyPage(page);
        }
        return true;
    }

    Creator m_creator;
    std::atomic<Page*> m_pages;
    NodeAllocator m_nodeAllocator;
};
} // namespace Varn
