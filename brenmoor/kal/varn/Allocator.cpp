#include "varn/Allocator.h"

#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <type_traits>
#include <utility>

#include "varn/AllocatorPosix.h"
#include "varn/AllocatorUsage.h"
#include "varn/GlobalAllocator.h"
#include "varn/PageClassMap.h"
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

// The usage counts of threads without a counting cache of their own (and of
// threads that have ended). Constant-initialised: counted before any static
// constructor runs.
std::atomic<int64_t> s_sharedBytes{0};
std::atomic<int64_t> s_sharedAllocations{0};

void CountShared(int64_t bytes, int64_t allocations)
{
    s_sharedBytes.fetch_add(bytes, std::memory_order_relaxed);
    s_sharedAllocations.fetch_add(allocations, std::memory_order_relaxed);
}

// The bytes the system heap gave for a block of its own.
int64_t SystemBlockBytes(void* block)
{
    return static_cast<int64_t>(malloc_usable_size(block));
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
    void* block = AllocatorPosix().Allocate(size);
    if (block != nullptr)
        CountShared(SystemBlockBytes(block), 1);
    return block;
}

void AllocatorCore::Deallocate(void* pointer)
{
    if (pointer != nullptr)
        CountShared(-SystemBlockBytes(pointer), -1);
    AllocatorPosix().Deallocate(pointer);
}

AllocatorUsage GetDefaultAllocatorUsage()
{
    return AllocatorUsage{s_sharedBytes.load(std::memory_order_relaxed),
                          s_sharedAllocations.load(std::memory_order_relaxed)};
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
// Each thread keeps a list of free blocks per size class of the global
// allocator in front of the class's shared pools, so that most requests and
// releases touch no shared word. A list that runs empty takes a batch from
// the class with one swap of a pool's head; a list that grows past its bound
// gives its oldest blocks back as one chain per page. Blocks in a list are
// free: the global allocator's pages hold them, they are only not in their
// pool's free list yet.
//
// A thread alone on a class of one page gets its blocks back in the order
// the pool alone would give them (the last freed first, then fresh ones by
// address): its list holds its latest frees newest first, what the list
// gives back goes in front of the pool's free list, and a batch is taken from
// the front. Between threads, blocks that one thread frees are found by
// others only once its list gives them back.
using GlobalClasses =
    std::remove_reference_t<decltype(std::declval<GlobalAllocator&>().GetAllocator().GetPrimary())>;
constexpr size_t CACHE_CLASS_COUNT = GlobalClasses::BUCKET_COUNT;
constexpr size_t CACHE_MAX_REQUEST = GlobalClasses::GetBucketBlockSize(CACHE_CLASS_COUNT - 1);
constexpr size_t CACHE_CLASS_STEP = CACHE_MAX_REQUEST / CACHE_CLASS_COUNT;
static_assert(GlobalClasses::GetBucketBlockSize(0) == CACHE_CLASS_STEP, "classes of equal steps from 1 byte");

// Blocks a list takes from its class at a time: about 4 KiB, at least 16 and
// at most 64 blocks. A list holds at most twice that before it gives the
// older half back, so a thread that only frees what others allocated keeps
// at most 8 KiB per class.
constexpr uint32_t BatchOf(size_t index)
{
    const size_t blocks = 4096 / GlobalClasses::GetBucketBlockSize(index);
    return static_cast<uint32_t>(blocks < 16 ? 16 : blocks > 64 ? 64 : blocks);
}

enum class CacheState : uint8_t
{
    UNUSED,   // nothing cached yet, nothing to give back at the thread's end
    ACTIVE,   // the thread's end gives the lists back
    FINISHED, // the thread is ending: requests go straight to the pools
};

// Plain data, zero at a thread's start, so reaching it costs no
// initialisation check. A bound of 0 (before the first use and once the
// thread ends) sends every release to the slow path, which arms the thread's
// end or, once it has passed, gives the block straight back.
struct ThreadCache
{
    void* heads[CACHE_CLASS_COUNT];
    uint32_t counts[CACHE_CLASS_COUNT];
    uint32_t bounds[CACHE_CLASS_COUNT];
    CacheState state;
    // The thread's usage counts (AllocatorUsage) while the cache is active:
    // written by the thread alone, read by GetDefaultAllocatorUsage. Blocks
    // of a class count as blocks of that class (their bytes are the class's
    // block size, multiplied out when the counts are read), so that the
    // paths through the lists add one to one word; blocks of the system
    // heap count their bytes.
    std::atomic<int64_t> liveBlocks[CACHE_CLASS_COUNT];
    std::atomic<int64_t> systemBytes;
    std::atomic<int64_t> systemAllocations;
    // The active caches, linked under s_activeLock.
    ThreadCache* nextActive;
    ThreadCache* previousActive;
};

thread_local ThreadCache t_cache;

// The list of active caches, for the usage sum; changed when a thread's
// cache becomes active and when the thread ends.
std::atomic_flag s_activeLock = ATOMIC_FLAG_INIT;
ThreadCache* s_firstActive = nullptr;

struct ActiveListLock
{
    ActiveListLock()
    {
        while (s_activeLock.test_and_set(std::memory_order_acquire))
        {
        }
    }
    ~ActiveListLock() { s_activeLock.clear(std::memory_order_release); }
    ActiveListLock(const ActiveListLock&) = delete;
    ActiveListLock& operator=(const ActiveListLock&) = delete;
};

constexpr int64_t ClassBytes(size_t index)
{
    return static_cast<int64_t>(GlobalClasses::GetBucketBlockSize(index));
}

// Only the owning thread writes a count, so a load and a store suffice.
inline void AddTo(std::atomic<int64_t>& count, int64_t amount)
{
    count.store(count.load(std::memory_order_relaxed) + amount, std::memory_order_relaxed);
}

// What a cache's counts add up to.
AllocatorUsage ReadUsage(const ThreadCache& cache)
{
    AllocatorUsage usage{cache.systemBytes.load(std::memory_order_relaxed),
                         cache.systemAllocations.load(std::memory_order_relaxed)};
    for (size_t i = 0; i < CACHE_CLASS_COUNT; ++i)
    {
        const int64_t blocks = cache.liveBlocks[i].load(std::memory_order_relaxed);
        usage.bytes += blocks * ClassBytes(i);
        usage.allocations += blocks;
    }
    return usage;
}

// ReadUsage, leaving the counts at zero; only the owning thread calls it.
AllocatorUsage TakeUsage(ThreadCache& cache)
{
    const AllocatorUsage usage = ReadUsage(cache);
    cache.systemBytes.store(0, std::memory_order_relaxed);
    cache.systemAllocations.store(0, std::memory_order_relaxed);
    for (auto& blocks : cache.liveBlocks)
        blocks.store(0, std::memory_order_relaxed);
    return usage;
}

void LinkActive(ThreadCache& cache)
{
    ActiveListLock lock;
    cache.previousActive = nullptr;
    cache.nextActive = s_firstActive;
    if (s_firstActive != nullptr)
        s_firstActive->previousActive = &cache;
    s_firstActive = &cache;
}

// The thread's counts go to the shared ones as its cache leaves the list.
void UnlinkActive(ThreadCache& cache)
{
    ActiveListLock lock;
    const AllocatorUsage usage = TakeUsage(cache);
    CountShared(usage.bytes, usage.allocations);
    if (cache.previousActive != nullptr)
        cache.previousActive->nextActive = cache.nextActive;
    else
        s_firstActive = cache.nextActive;
    if (cache.nextActive != nullptr)
        cache.nextActive->previousActive = cache.previousActive;
    cache.nextActive = nullptr;
    cache.previousActive = nullptr;
}

// A block of the system heap, counted without a shared write while the
// thread's cache is active.
void CountSystemBlock(int64_t bytes, int64_t allocations)
{
    ThreadCache& cache = t_cache;
    if (cache.state != CacheState::ACTIVE)
    {
        CountShared(bytes, allocations);
        return;
    }
    AddTo(cache.systemBytes, bytes);
    AddTo(cache.systemAllocations, allocations);
}

// A block of a class taken (1) or given back (-1) on a path that may run
// while the cache is not active.
void CountClassBlock(size_t index, int64_t blocks)
{
    ThreadCache& cache = t_cache;
    if (cache.state != CacheState::ACTIVE)
    {
        CountShared(blocks * ClassBytes(index), blocks);
        return;
    }
    AddTo(cache.liveBlocks[index], blocks);
}

void* AllocateSystem(size_t size)
{
    void* block = AllocatorPosix().Allocate(size);
    if (block != nullptr)
        CountSystemBlock(SystemBlockBytes(block), 1);
    return block;
}

GlobalClasses& Classes()
{
    return GetGlobalAllocator()->GetAllocator().GetPrimary();
}

// The classes' pages, recorded as releases find them the slow way. Pages of
// the global allocator stay until the process ends, so a record, once made,
// stays true; so does the map, which is never destroyed. Constant-initialised
// (all empty), it is there before any static constructor allocates.
union PageMapStorage
{
    constexpr PageMapStorage() : map() {}
    ~PageMapStorage() {}
    PageClassMap map;
};
PageMapStorage s_pages;

// The class of a block of the global allocator the slow way, or -1 for any
// other pointer: a search through the classes and their pages, which then
// records the page it found.
int SearchClass(const void* pointer)
{
    GlobalClasses& classes = Classes();
    const int index = classes.FindBucket(pointer);
    if (index < 0)
        return index;
    for (const auto* page = classes.GetBucket(static_cast<size_t>(index)).GetFirstPage(); page != nullptr;
         page = page->m_next)
    {
        if (page->m_pool.Owns(pointer))
        {
            const auto begin = reinterpret_cast<uintptr_t>(page->m_pool.GetStorage());
            s_pages.map.Add(begin, begin + page->m_pool.GetBlockSize() * page->m_pool.GetBlockCount(),
                            static_cast<size_t>(index));
            break;
        }
    }
    return index;
}

// Gives all but the newest keep blocks of one list back to the class.
void DrainClass(ThreadCache& cache, size_t index, uint32_t keep)
{
    const uint32_t count = cache.counts[index];
    if (count <= keep)
        return;
    void* oldest;
    if (keep == 0)
    {
        oldest = cache.heads[index];
        cache.heads[index] = nullptr;
    }
    else
    {
        void* cut = cache.heads[index];
        for (uint32_t i = 1; i < keep; ++i)
            cut = *static_cast<void**>(cut);
        oldest = *static_cast<void**>(cut);
        *static_cast<void**>(cut) = nullptr;
    }
    cache.counts[index] = keep;
    Classes().GetBucket(index).DeallocateList(oldest, count - keep);
}

void DrainAll(ThreadCache& cache)
{
    for (size_t i = 0; i < CACHE_CLASS_COUNT; ++i)
        DrainClass(cache, i, 0);
}

void SetBounds(ThreadCache& cache, bool caching)
{
    for (size_t i = 0; i < CACHE_CLASS_COUNT; ++i)
        cache.bounds[i] = caching ? 2 * BatchOf(i) : 0;
}

struct ThreadCacheReaper
{
    ~ThreadCacheReaper()
    {
        // Destructors of the thread's other objects may still free blocks:
        // those go straight back.
        if (t_cache.state == CacheState::ACTIVE)
            UnlinkActive(t_cache);
        t_cache.state = CacheState::FINISHED;
        SetBounds(t_cache, false);
        DrainAll(t_cache);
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
    LinkActive(cache);
    cache.state = CacheState::ACTIVE;
    SetBounds(cache, true);
    return true;
}

// An empty list: a batch from the class, the first block of which serves
// the request.
void* Refill(size_t index, size_t size)
{
    ThreadCache& cache = t_cache;
    auto& bucket = Classes().GetBucket(index);
    void* first = nullptr;
    void* last = nullptr;
    const size_t count = bucket.AllocateChain(CacheUsable(cache) ? BatchOf(index) : 1, first, last);
    if (count == 0)
        return AllocateSystem(size);
    cache.heads[index] = *static_cast<void**>(first);
    cache.counts[index] = static_cast<uint32_t>(count - 1);
    CountClassBlock(index, 1);
    return first;
}

// A release that put its block in a list past its bound, or in the list of a
// thread whose cache is not active (a bound of 0); the release is counted
// here.
void ReleaseSlow(size_t index)
{
    ThreadCache& cache = t_cache;
    if (cache.state == CacheState::FINISHED)
    {
        CountClassBlock(index, -1);
        DrainClass(cache, index, 0);
        return;
    }
    CacheUsable(cache);
    CountClassBlock(index, -1);
    if (cache.counts[index] > cache.bounds[index])
        DrainClass(cache, index, BatchOf(index));
}

inline void* AllocateCached(size_t size)
{
    if (size - 1 >= CACHE_MAX_REQUEST)
        return AllocateSystem(size);
    const size_t index = (size - 1) / CACHE_CLASS_STEP;
    ThreadCache& cache = t_cache;
    void* block = cache.heads[index];
    if (block == nullptr)
        return Refill(index, size);
    cache.heads[index] = *static_cast<void**>(block);
    --cache.counts[index];
    // A list holds blocks only while the cache is active: the thread's end
    // empties them all, and a list past its bound of 0 gives its block
    // straight back.
    AddTo(cache.liveBlocks[index], 1);
    return block;
}

inline void ReleaseToCache(void* pointer, size_t index)
{
    ThreadCache& cache = t_cache;
    *static_cast<void**>(pointer) = cache.heads[index];
    cache.heads[index] = pointer;
    // Within its bound (never 0 while the cache is active) the release is
    // counted here, past it by the slow path.
    if (++cache.counts[index] > cache.bounds[index])
        ReleaseSlow(index);
    else
        AddTo(cache.liveBlocks[index], -1);
}

// A pointer of no recorded page: null, a block of a page not recorded yet,
// or a block of the system heap.
__attribute__((noinline)) void ReleaseUnmapped(void* pointer)
{
    if (pointer == nullptr)
        return;
    const int index = SearchClass(pointer);
    if (index < 0)
    {
        CountSystemBlock(-SystemBlockBytes(pointer), -1);
        AllocatorPosix().Deallocate(pointer);
    }
    else
        ReleaseToCache(pointer, static_cast<size_t>(index));
}

inline void DeallocateCached(void* pointer)
{
    const int index = s_pages.map.Find(pointer);
    if (index < 0)
        ReleaseUnmapped(pointer);
    else
        ReleaseToCache(pointer, static_cast<size_t>(index));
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

AllocatorUsage GetDefaultAllocatorUsage()
{
    ActiveListLock lock;
    AllocatorUsage usage{s_sharedBytes.load(std::memory_order_relaxed),
                         s_sharedAllocations.load(std::memory_order_relaxed)};
    for (const ThreadCache* cache = s_firstActive; cache != nullptr; cache = cache->nextActive)
    {
        const AllocatorUsage own = ReadUsage(*cache);
        usage.bytes += own.bytes;
        usage.allocations += own.allocations;
    }
    return usage;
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

struct AllocatorRegistry::Lock
{
    std::mutex mutex;
};

AllocatorRegistry::AllocatorRegistry() : m_lock(new Lock) {}

AllocatorRegistry::~AllocatorRegistry()
{
    delete m_lock;
}

size_t AllocatorRegistry::GetCount() const
{
    std::lock_guard<std::mutex> lock(m_lock->mutex);
    return m_count;
}

void AllocatorRegistry::VisitEntries(void (*visit)(void*, ProfilingAllocator&), void* context) const
{
    std::lock_guard<std::mutex> lock(m_lock->mutex);
    for (size_t i = 0; i < m_count; ++i)
        visit(context, *m_entries[i]);
}

AllocatorRegistry& GetAllocatorRegistry()
{
    static AllocatorRegistry registry;
    return registry;
}
} // namespace Varn
