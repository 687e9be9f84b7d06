#include "varn/PageIndex.h"

#include <new>

#include "varn/AllocatorPosix.h"

namespace Varn
{
// Zero before any static constructor runs, and never destroyed: size classes
// are made and used by the first allocations of the process and by the last.
std::atomic<PageIndex::Node*> PageIndex::s_top[PageIndex::TOP_ENTRIES] = {};

namespace
{
// Makes a zeroed table in the slot unless another thread was first; the
// table in the slot, or null when none can be had.
template <class Table>
Table* TableIn(std::atomic<Table*>& slot, bool grow)
{
    Table* table = slot.load(std::memory_order_acquire);
    if (table != nullptr || !grow)
        return table;
    void* memory = AllocatorPosix().Allocate(sizeof(Table));
    if (memory == nullptr)
        return nullptr;
    auto* made = new (memory) Table();
    if (slot.compare_exchange_strong(table, made, std::memory_order_acq_rel, std::memory_order_acquire))
        return made;
    made->~Table();
    AllocatorPosix().Deallocate(memory);
    return table;
}

// Which part of a chunk's entry the page [begin, end) takes: 0 when it holds
// the chunk's first byte, 1 when it holds only its last byte, 2 when it lies
// inside the chunk.
size_t PartOf(uintptr_t chunk, uintptr_t begin, uintptr_t end)
{
    if (begin <= chunk)
        return 0;
    return end - chunk >= PageIndex::CHUNK_BYTES ? 1 : 2;
}
} // namespace

PageIndex::Entry* PageIndex::EntryOf(uintptr_t chunk, bool grow)
{
    Node* node = TableIn(s_top[chunk >> NODE_SHIFT], grow);
    if (node == nullptr)
        return nullptr;
    Leaf* leaf = TableIn(node->leaves[(chunk >> LEAF_SHIFT) & NODE_MASK], grow);
    if (leaf == nullptr)
        return nullptr;
    return &leaf->entries[(chunk >> CHUNK_SHIFT) & LEAF_MASK];
}

bool PageIndex::Add(uintptr_t begin, uintptr_t end, const void* owner, void* page)
{
    if (owner == nullptr || page == nullptr || end <= begin || (end - 1) >> ADDRESS_BITS != 0)
        return false;
    const uintptr_t first = begin & ~(CHUNK_BYTES - 1);
    // Every table first: once they stand, recording cannot fail halfway.
    for (uintptr_t chunk = first; chunk < end; chunk += CHUNK_BYTES)
    {
        if (EntryOf(chunk, true) == nullptr)
            return false;
    }
    for (uintptr_t chunk = first; chunk < end; chunk += CHUNK_BYTES)
    {
        Entry& entry = *EntryOf(chunk, false);
        const size_t part = PartOf(chunk, begin, end);
        void* free = nullptr;
        if (part < 2 && entry.parts[part].page.compare_exchange_strong(free, page, std::memory_order_relaxed))
            entry.parts[part].owner.store(owner, std::memory_order_release);
        else
            entry.unrecorded.fetch_add(1, std::memory_order_release);
    }
    return true;
}

void PageIndex::Remove(uintptr_t begin, uintptr_t end, const void* owner, void* page)
{
    if (owner == nullptr || page == nullptr || end <= begin || (end - 1) >> ADDRESS_BITS != 0)
        return;
    for (uintptr_t chunk = begin & ~(CHUNK_BYTES - 1); chunk < end; chunk += CHUNK_BYTES)
    {
        Entry* entry = EntryOf(chunk, false);
        if (entry == nullptr)
            return;
        const size_t part = PartOf(chunk, begin, end);
        // Only this page's own removal frees its part, so a part that names
        // it stays its own until here.
        if (part < 2 && entry->parts[part].page.load(std::memory_order_relaxed) == page &&
            entry->parts[part].owner.load(std::memory_order_relaxed) == owner)
        {
            entry->parts[part].owner.store(nullptr, std::memory_order_release);
            entry->parts[part].page.store(nullptr, std::memory_order_release);
        }
        else
            entry->unrecorded.fetch_sub(1, std::memory_order_release);
    }
}
} // namespace Varn
