#pragma once
// The composed engine allocators: the process-wide "global_allocator" and the
// named allocators that managers embed.
#include "varn/Allocator.h"
#include "varn/AllocatorPosix.h"
#include "varn/AtomicPagedPersistentBlockAllocator.h"
#include "varn/BlockAllocatorCreator.h"
#include "varn/BucketizerAllocator.h"
#include "varn/BucketizerAllocatorCreators.h"
#include "varn/FallbackAllocator.h"
#include "varn/PoolAllocator.h"
#include "varn/ProfilingAllocator.h"
#include "varn/WrappedAllocator.h"

namespace Varn
{
// Requests of 1..256 bytes from eight lock-free size classes with large pages,
// everything else (and anything the classes cannot serve) from the system heap.
using GlobalAllocator = ProfilingPolymorphicAllocator<FallbackAllocator<
    BucketizerAllocator<
        1, 256, 32,
        GlobalBucketizerPagedPoolAllocatorCreator<AtomicPagedPersistentBlockAllocator<
            AllocatorPosix,
            BlockAllocatorCreator<AllocatorPosix, PoolAllocator<AllocatorPosix, 1, 16, 200001>>,
            AllocatorPosix>>>,
    AllocatorPosix>>;

// The same with 16 KiB pages, every page, page node and large request going
// through a wrapped allocator (the default allocator unless another one is
// given). Destroying it returns all its pages. Build it with a name, and
// optionally a WrappedAllocator: ManagerAllocator("health_manager").
using ManagerAllocator = ProfilingPolymorphicAllocator<FallbackAllocator<
    BucketizerAllocator<
        1, 256, 32,
        MultipoolExponentialBucketizerPagedPoolAllocatorCreator<AtomicPagedPersistentBlockAllocator<
            WrappedAllocator,
            BlockAllocatorCreator<WrappedAllocator, PoolAllocator<WrappedAllocator, 1, 16, 200002>>,
            WrappedAllocator>>>,
    WrappedAllocator>>;

// The process-wide global allocator: made by CreateGlobalAllocator on the
// first call (from any thread, possibly before main) and never destroyed.
GlobalAllocator* GetGlobalAllocator();

// A new global allocator in system-heap memory (16-byte aligned), or null.
GlobalAllocator* CreateGlobalAllocator();
} // namespace Varn
