#pragma once
// What the default allocator (AllocatorCore) has handed out and not taken
// back yet: live blocks and their bytes (a size class's block size, or what
// the system heap gave for a large block). Each thread counts its own
// requests and releases without a shared write; a reading sums them.
#include <cstdint>

namespace Varn
{
struct AllocatorUsage
{
    int64_t bytes;
    int64_t allocations;
};

// A snapshot of the counts; any thread. Blocks freed on another thread than
// the one that took them are counted there, so only the sum is meaningful.
AllocatorUsage GetDefaultAllocatorUsage();
} // namespace Varn
