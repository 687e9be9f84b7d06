#pragma once
// The system heap as an engine allocator: stateless, 16-byte aligned blocks.
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "varn/Allocator.h"

namespace Varn
{
class AllocatorPosix
{
public:
    static constexpr size_t ALIGNMENT = 16;

    // Alignment and info are ignored: every block is 16-byte aligned.
    void* Allocate(size_t size, size_t /*alignment*/ = ALIGNMENT,
                   const AllocationInfo* /*info*/ = nullptr) const
    {
        void* block = nullptr;
        if (posix_memalign(&block, ALIGNMENT, size) != 0)
            return nullptr;
        return block;
    }

    // Frees a block of this heap (null is ignored). The heap takes every
    // pointer handed to it, so the answer is always true.
    bool Deallocate(void* pointer) const
    {
        std::free(pointer);
        return true;
    }

    // The system heap owns everything.
    bool Owns(const void* /*pointer*/) const { return true; }

    // Asks for huge pages behind a large buffer that will be touched whole
    // right away (the pages of the global allocator's size classes): far
    // fewer page faults when a class is set up, and fewer TLB misses later.
    static void AdviseHugePages(void* buffer, size_t bytes)
    {
        constexpr uintptr_t HUGE_PAGE = 2 * 1024 * 1024;
        if (bytes < 2 * HUGE_PAGE)
            return;
        const uintptr_t begin = (reinterpret_cast<uintptr_t>(buffer) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
        const uintptr_t end = (reinterpret_cast<uintptr_t>(buffer) + bytes) & ~(HUGE_PAGE - 1);
        if (end > begin)
            madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }

    bool operator==(const AllocatorPosix&) const { return true; }
    bool operator!=(const AllocatorPosix&) const { return false; }
};
} // namespace Varn
