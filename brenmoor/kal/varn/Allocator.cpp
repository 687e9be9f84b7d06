#include "varn/Allocator.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>

#include "varn/AllocatorPosix.h"
#include "varn/GlobalAllocator.h"
#include "varn/ProfilingAllocator.h"

namespace Varn
{
const char* const ALLOCTYPE_GENERAL = "KAL general alloc";

namespace
{
// The allocator's own objects come from the system heap, never from operator
// new: they are made by the first operator new of the process.
template <class T, class... Args>
T* CreateOnSystemHeap(const Args&... args)
{
    void* memory = AllocatorPosix().Allocate(sizeof(T));
    if (memory == nullptr)
        return nullptr;
    return new (memory) T(args...);
}
} // namespace

AllocatorCore* AllocatorCore::Instance()
{
    // Never destroyed: destructors that run at exit may still free memory.
    static AllocatorCore* const instance = []()
    {
        AllocatorCore* core = CreateOnSystemHeap<AllocatorCore>();
        if (core == nullptr)
            std::abort();
        return core;
    }();
    return instance;
}

#if VARN_CORE_ON_SYSTEM_HEAP
// Under AddressSanitizer the default allocator hands every request to the
// system heap, so the sanitizer sees each engine string and container block
// on its own and reports overflows inside them. The pooled allocators stay
// available (and tested) through GetGlobalAllocator.
void* AllocatorCore::Allocate(size_t size, size_t /*alignment*/, const AllocationInfo* /*info*/)
{
    if (size == 0)
        return nullptr;
    return AllocatorPosix().Allocate(size);
}

void AllocatorCore::Deallocate(void* pointer)
{
    AllocatorPosix().Deallocate(pointer);
}

bool AllocatorCore::Owns(const void* /*pointer*/) const
{
    return true;
}

void FlushThreadAllocatorCache() {}

namespace
{
// Operator new and delete still use the pools here.
void* AllocateCached(size_t size)
{
    return GetGlobalAllocator()->Allocate(size);
}

void DeallocateCached(void* pointer)
{
    GetGlobalAllocator()->Deallocate(pointer);
}
} // namespace
#else
namespace
{
// Each thread keeps a short list of free blocks per size class of the global
// allocator in front of the class's shared pool, so that most requests and
// releases touch no shared word. The lists are plain data (no constructor,
// no destructor) so reaching them costs no initialisation check; a separate
// thread-local object with a destructor gives them back when the thread ends.
// Blocks in a list are free: the global allocator's pages hold them, they are
// only not in their pool's free list yet.
using GlobalClasses =
    std::remove_reference_t<decltype(std::declval<GlobalAllocator&>().GetAllocator().GetPrimary())>;
constexpr size_t CACHE_CLASS_COUNT = GlobalClasses::BUCKET_COUNT;
constexpr size_t CACHE_MAX_REQUEST = GlobalClasses::GetBucketBlockSize(CACHE_CLASS_COUNT - 1);
// A list that grows past this bound gives half of its blocks back, so a thread
// that frees what others allocated holds at most this many blocks per class.
constexpr uint32_t CACHE_BOUND = 64;

enum class CacheState : uint8_t
{
    UNUSED,   // no block cached yet, nothing to give back at the thread's end
    ACTIVE,   // the thread's end gives the lists back
    FINISHED, // the thread is ending: requests go straight to the pools
};

struct ThreadCache
{
    void* heads[CACHE_CLASS_COUNT];
    uint32_t counts[CACHE_CLASS_COUNT];
    CacheState state;
};

thread_local ThreadCache t_cache;

GlobalClasses& Classes()
{
    return GetGlobalAllocator()->GetAllocator().GetPrimary();
}

// One page of each size class, as a range of addresses, packed into two
// cache lines: a release tests all eight without a branch, so one of a random
// size costs neither a mispredicted jump through the classes nor a visit to
// each class's page node. Pages of the global allocator stay until the
// process ends, so a range, once written, always belongs to its class; a
// pointer outside every range (a class that went on to a further page) is
// found by the full search, which then records that page.
struct PageRanges
{
    std::atomic<uintptr_t> starts[CACHE_CLASS_COUNT];
    std::atomic<uintptr_t> lengths[CACHE_CLASS_COUNT];
};
PageRanges s_pageRanges;

int FindClass(const void* pointer)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(pointer);
    int found = -1;
#pragma GCC unroll 8
    for (size_t i = 0; i < CACHE_CLASS_COUNT; ++i)
    {
        // A length, once seen, guarantees its class's start (a start of 0
        // with a length would claim low addresses of the system heap).
        const uintptr_t length = s_pageRanges.lengths[i].load(std::memory_order_acquire);
        const uintptr_t start = s_pageRanges.starts[i].load(std::memory_order_relaxed);
        found = address - start < length ? static_cast<int>(i) : found;
    }
    if (found >= 0)
        return found;
    const GlobalClasses& classes = Classes();
    found = classes.FindBucket(pointer);
    if (found < 0)
        return found;
    const auto& bucket = classes.GetBucket(static_cast<size_t>(found));
    for (const auto* page = bucket.GetFirstPage(); page != nullptr; page = page->m_next)
    {
        if (!page->m_pool.Owns(pointer))
            continue;
        // All pages of a class have the same length, so a reader that pairs
        // it with the start of another page of the class is still right.
        s_pageRanges.starts[found].store(reinterpret_cast<uintptr_t>(page->m_pool.GetStorage()),
                                         std::memory_order_relaxed);
        s_pageRanges.lengths[found].store(page->m_pool.GetBlockSize() * page->m_pool.GetBlockCount(),
                                          std::memory_order_release);
        break;
    }
    return found;
}

void* PopCached(ThreadCache& cache, size_t index)
{
    void* block = cache.heads[index];
    if (block != nullptr)
    {
        cache.heads[index] = *static_cast<void**>(block);
        --cache.counts[index];
    }
    return block;
}

// Gives all but keep blocks of one list back to the class's pool.
void DrainClass(ThreadCache& cache, size_t index, uint32_t keep)
{
    auto& bucket = Classes().GetBucket(index);
    while (cache.counts[index] > keep)
        bucket.Deallocate(PopCached(cache, index));
}

void DrainAll(ThreadCache& cache)
{
    for (size_t i = 0; i < CACHE_CLASS_COUNT; ++i)
        DrainClass(cache, i, 0);
}

struct ThreadCacheReaper
{
    ~ThreadCacheReaper()
    {
        DrainAll(t_cache);
        // Destructors of the thread's other objects may still free blocks.
        t_cache.state = CacheState::FINISHED;
    }
    bool armed = false;
};

thread_local ThreadCacheReaper t_reaper;

// True when the calling thread may cache blocks; the first call of a thread
// arranges for its lists to go back when it ends.
bool CacheUsable(ThreadCache& cache)
{
    if (cache.state == CacheState::ACTIVE)
        return true;
    if (cache.state == CacheState::FINISHED)
        return false;
    t_reaper.armed = true;
    cache.state = CacheState::ACTIVE;
    return true;
}

void* AllocateCached(size_t size)
{
    if (size - 1 < CACHE_MAX_REQUEST)
    {
        const size_t index = (size - 1) / (CACHE_MAX_REQUEST / CACHE_CLASS_COUNT);
        if (void* block = PopCached(t_cache, index))
            return block;
    }
    return GetGlobalAllocator()->Allocate(size);
}

void DeallocateCached(void* pointer)
{
    if (pointer == nullptr)
        return;
    const int index = FindClass(pointer);
    ThreadCache& cache = t_cache;
    if (index < 0 || !CacheUsable(cache))
    {
        GetGlobalAllocator()->Deallocate(pointer);
        return;
    }
    *static_cast<void**>(pointer) = cache.heads[index];
    cache.heads[index] = pointer;
    if (++cache.counts[index] > CACHE_BOUND)
        DrainClass(cache, static_cast<size_t>(index), CACHE_BOUND / 2);
}
} // namespace

void* AllocatorCore::Allocate(size_t size, size_t /*alignment*/, const AllocationInfo* /*info*/)
{
    if (size == 0)
        return nullptr;
    return AllocateCached(size);
}

void AllocatorCore::Deallocate(void* pointer)
{
    DeallocateCached(pointer);
}

bool AllocatorCore::Owns(const void* pointer) const
{
    return GetGlobalAllocator()->Owns(pointer);
}

void FlushThreadAllocatorCache()
{
    DrainAll(t_cache);
}
#endif

GlobalAllocator* CreateGlobalAllocator()
{
    return CreateOnSystemHeap<GlobalAllocator>("global_allocator");
}

GlobalAllocator* GetGlobalAllocator()
{
    // Never destroyed, like the allocator core.
    static GlobalAllocator* const allocator = []()
    {
        GlobalAllocator* created = CreateGlobalAllocator();
        if (created == nullptr)
            std::abort();
        return created;
    }();
    return allocator;
}

void* DefaultAllocate(size_t size)
{
    AllocatorCore::Instance();
    if (size == 0)
        return nullptr;
    return AllocateCached(size);
}

void DefaultDeallocate(void* pointer)
{
    DeallocateCached(pointer);
}

AllocatorRegistry& GetAllocatorRegistry()
{
    static AllocatorRegistry registry;
    return registry;
}
} // namespace Varn
