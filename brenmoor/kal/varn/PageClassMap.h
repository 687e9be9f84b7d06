#pragma once
// Which size class's page holds an address, looked up without visiting the
// classes and their pages.
//
// The address space is cut into chunks of 4 MiB. Each chunk's entry names the
// page that runs into the chunk from below (up to an end offset) and the page
// that starts in the chunk and runs past its top (from a start offset). Pages
// at least one chunk long never meet more than these two in a chunk; a page
// that starts and ends inside one chunk is not recorded. Entries sit in leaves
// of 4,096 chunks (16 GiB of address space), made on first use from the
// system heap. Lookups and additions may run on any threads at once.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

#include "varn/AllocatorPosix.h"

namespace Varn
{
class PageClassMap
{
public:
    static constexpr unsigned CHUNK_SHIFT = 22;
    static constexpr uintptr_t CHUNK_BYTES = uintptr_t(1) << CHUNK_SHIFT;
    // Classes 0..MAX_CLASS can be recorded.
    static constexpr size_t MAX_CLASS = 15;

    constexpr PageClassMap() : m_top{} {}
    PageClassMap(const PageClassMap&) = delete;
    PageClassMap& operator=(const PageClassMap&) = delete;

    ~PageClassMap()
    {
        for (auto& slot : m_top)
        {
            if (std::atomic<uint64_t>* leaf = slot.load(std::memory_order_acquire))
                AllocatorPosix().Deallocate(leaf);
        }
    }

    // The class whose recorded page holds the address, or -1.
    int Find(const void* pointer) const
    {
        const auto address = reinterpret_cast<uintptr_t>(pointer);
        if (address >> ADDRESS_BITS != 0)
            return -1;
        const std::atomic<uint64_t>* leaf = m_top[address >> LEAF_SHIFT].load(std::memory_order_acquire);
        if (leaf == nullptr)
            return -1;
        const uint64_t entry = leaf[(address >> CHUNK_SHIFT) & LEAF_MASK].load(std::memory_order_relaxed);
        const uintptr_t offset = address & CHUNK_MASK;
        // Most chunks of a page lie wholly inside it: parts from below.
        if (__builtin_expect(offset < (entry & LENGTH_MASK), 1))
            return static_cast<int>((entry >> LENGTH_BITS) & CLASS_MASK);
        const uint64_t above = entry >> HIGH_SHIFT;
        if (CHUNK_BYTES - offset <= (above & LENGTH_MASK))
            return static_cast<int>((above >> LENGTH_BITS) & CLASS_MASK);
        return -1;
    }

    // Records the page [begin, end) of a class. The page must not overlap a
    // page recorded before. False when the class cannot be recorded or a
    // leaf cannot be had; lookups of the page's addresses then find nothing.
    bool Add(uintptr_t begin, uintptr_t end, size_t index)
    {
        if (index > MAX_CLASS || end <= begin || (end - 1) >> ADDRESS_BITS != 0)
            return false;
        bool complete = true;
        for (uintptr_t chunk = begin & ~CHUNK_MASK; chunk < end; chunk += CHUNK_BYTES)
        {
            const bool fromBelow = begin <= chunk;
            const bool pastTop = end - chunk >= CHUNK_BYTES;
            if (!fromBelow && !pastTop)
            {
                complete = false;
                continue;
            }
            const uint64_t length =
                fromBelow ? (pastTop ? CHUNK_BYTES : end - chunk) : chunk + CHUNK_BYTES - begin;
            const uint64_t part = (static_cast<uint64_t>(index) << LENGTH_BITS) | length;
            const unsigned shift = fromBelow ? 0 : HIGH_SHIFT;
            std::atomic<uint64_t>* leaf = Leaf(chunk);
            if (leaf == nullptr)
                return false;
            std::atomic<uint64_t>& entry = leaf[(chunk >> CHUNK_SHIFT) & LEAF_MASK];
            uint64_t old = entry.load(std::memory_order_relaxed);
            while (!entry.compare_exchange_weak(old, (old & ~(PART_MASK << shift)) | (part << shift),
                                                std::memory_order_relaxed))
            {
            }
        }
        return complete;
    }

private:
    // User-space addresses of x86-64 (four-level paging).
    static constexpr unsigned ADDRESS_BITS = 47;
    static constexpr uintptr_t CHUNK_MASK = CHUNK_BYTES - 1;
    static constexpr unsigned LEAF_SHIFT = 34;
    static constexpr size_t LEAF_ENTRIES = size_t(1) << (LEAF_SHIFT - CHUNK_SHIFT);
    static constexpr uintptr_t LEAF_MASK = LEAF_ENTRIES - 1;
    static constexpr size_t TOP_ENTRIES = size_t(1) << (ADDRESS_BITS - LEAF_SHIFT);
    // An entry: the part from below in the low 32 bits, the part past the top
    // in the high ones; each part a length in bytes (up to a whole chunk) and
    // its class above it. A length of 0 is no part: an offset inside a part
    // proves that the part is there.
    static constexpr unsigned LENGTH_BITS = CHUNK_SHIFT + 1;
    static constexpr uint64_t LENGTH_MASK = (uint64_t(1) << LENGTH_BITS) - 1;
    static constexpr uint64_t CLASS_MASK = 0xF;
    static constexpr uint64_t PART_MASK = (CLASS_MASK << LENGTH_BITS) | LENGTH_MASK;
    static constexpr unsigned HIGH_SHIFT = 32;
    static_assert(MAX_CLASS <= CLASS_MASK, "every class fits in a part");
    static_assert(PART_MASK < (uint64_t(1) << HIGH_SHIFT), "a part fits in half an entry");

    std::atomic<uint64_t>* Leaf(uintptr_t chunk)
    {
        std::atomic<std::atomic<uint64_t>*>& slot = m_top[chunk >> LEAF_SHIFT];
        std::atomic<uint64_t>* leaf = slot.load(std::memory_order_acquire);
        if (leaf != nullptr)
            return leaf;
        void* memory = AllocatorPosix().Allocate(LEAF_ENTRIES * sizeof(std::atomic<uint64_t>));
        if (memory == nullptr)
            return nullptr;
        auto* made = static_cast<std::atomic<uint64_t>*>(memory);
        for (size_t i = 0; i < LEAF_ENTRIES; ++i)
            new (&made[i]) std::atomic<uint64_t>(0);
        if (slot.compare_exchange_strong(leaf, made, std::memory_order_acq_rel, std::memory_order_acquire))
            return made;
        AllocatorPosix().Deallocate(memory);
        return leaf;
    }

    std::atomic<std::atomic<uint64_t>*> m_top[TOP_ENTRIES];
};
} // namespace Varn
