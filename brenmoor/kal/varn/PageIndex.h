#pragma once
// Which page of a size class holds an address, looked up without walking the
// class's list of pages.
//
// A size class records each page here before it installs it and takes the
// record out when it returns the page; the records of every class of the
// process share one index. The address space is cut into chunks of 8 KiB.
// A chunk's entry names the page that holds its first byte and the page that
// holds its last byte, each with the class that owns it: no other page of
// 8 KiB or more can meet the chunk, so such pages are always found. A page
// that lies wholly inside a chunk, or whose place is already taken (a page
// laid out inside another page's storage), is only counted in the entry: a
// lookup there tells the caller to search its own pages.
//
// Entries sit in leaves of 1,024 chunks (8 MiB of address space) under nodes
// of 4,096 leaves, made on first use from the system heap and kept for the
// life of the process. Lookups, additions and removals may run on any
// threads at once.
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace Varn
{
class PageIndex
{
public:
    static constexpr unsigned CHUNK_SHIFT = 13;
    static constexpr uintptr_t CHUNK_BYTES = uintptr_t(1) << CHUNK_SHIFT;

    // What the index holds about an address: up to two recorded pages that
    // may hold it (a null owner is no page), and whether pages that may hold
    // it went unrecorded. A page named here is only known to hold the address
    // once its owner has checked its bounds.
    struct Slots
    {
        const void* owners[2];
        void* pages[2];
        bool unrecorded;
    };

    // The records of the address's chunk.
    static Slots Find(const void* pointer)
    {
        Slots slots{{nullptr, nullptr}, {nullptr, nullptr}, false};
        const auto address = reinterpret_cast<uintptr_t>(pointer);
        if (address >> ADDRESS_BITS != 0)
            return slots;
        const Node* node = s_top[address >> NODE_SHIFT].load(std::memory_order_acquire);
        if (node == nullptr)
            return slots;
        const Leaf* leaf = node->leaves[(address >> LEAF_SHIFT) & NODE_MASK].load(std::memory_order_acquire);
        if (leaf == nullptr)
            return slots;
        const Entry& entry = leaf->entries[(address >> CHUNK_SHIFT) & LEAF_MASK];
        for (size_t i = 0; i < 2; ++i)
        {
            // The owner is stored after the page and cleared before it: a
            // page read after its owner belongs to that owner.
            slots.owners[i] = entry.parts[i].owner.load(std::memory_order_acquire);
            if (slots.owners[i] != nullptr)
                slots.pages[i] = entry.parts[i].page.load(std::memory_order_relaxed);
        }
        slots.unrecorded = entry.unrecorded.load(std::memory_order_acquire) != 0;
        return slots;
    }

    // Records the page whose storage is [begin, end) for its owner. False,
    // with nothing recorded, when the range lies outside the indexed address
    // space or the index cannot grow. The storage must not overlap another
    // recorded page's, except as a page made inside that page's storage.
    static bool Add(uintptr_t begin, uintptr_t end, const void* owner, void* page);

    // Takes out what Add recorded for the same page.
    static void Remove(uintptr_t begin, uintptr_t end, const void* owner, void* page);

private:
    // User-space addresses of x86-64 (four-level paging).
    static constexpr unsigned ADDRESS_BITS = 47;
    static constexpr unsigned LEAF_SHIFT = CHUNK_SHIFT + 10;
    static constexpr unsigned NODE_SHIFT = LEAF_SHIFT + 12;
    static constexpr uintptr_t LEAF_MASK = (uintptr_t(1) << (LEAF_SHIFT - CHUNK_SHIFT)) - 1;
    static constexpr uintptr_t NODE_MASK = (uintptr_t(1) << (NODE_SHIFT - LEAF_SHIFT)) - 1;
    static constexpr size_t TOP_ENTRIES = size_t(1) << (ADDRESS_BITS - NODE_SHIFT);

    struct Part
    {
        std::atomic<const void*> owner;
        std::atomic<void*> page;
    };
    // parts[0]: the page holding the chunk's first byte; parts[1]: the page
    // holding its last byte, when that is another page.
    struct Entry
    {
        Part parts[2];
        std::atomic<uint32_t> unrecorded;
    };
    struct Leaf
    {
        Entry entries[LEAF_MASK + 1];
    };
    struct Node
    {
        std::atomic<Leaf*> leaves[NODE_MASK + 1];
    };

    static Entry* EntryOf(uintptr_t chunk, bool grow);

    static std::atomic<Node*> s_top[TOP_ENTRIES];
};
} // namespace Varn
