// The engine allocator against glibc's malloc and mimalloc on the same
// small-block workloads. Read the ratios, not the absolute times.
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "varn/Allocator.h"
#include "varn/GlobalAllocator.h"

#if defined(VARN_HAVE_MIMALLOC)
#include <mimalloc.h>
#endif

// mimalloc, once linked, takes over malloc itself: reach glibc's directly.
extern "C" void* __libc_malloc(size_t size);
extern "C" void __libc_free(void* pointer);

namespace
{
struct Engine
{
    static void* Allocate(size_t size) { return Varn::AllocatorCore::Instance()->Allocate(size); }
    static void Free(void* p) { Varn::AllocatorCore::Instance()->Deallocate(p); }
};

// A manager allocator of its own (16 KiB pages), as the navigation graph
// and the managers use them.
struct Manager
{
    static Varn::ManagerAllocator& Get()
    {
        static Varn::ManagerAllocator allocator("bench_manager");
        return allocator;
    }
    static void* Allocate(size_t size) { return Get().Allocate(size); }
    static void Free(void* p) { Get().Deallocate(p); }
};

struct GlibcMalloc
{
    static void* Allocate(size_t size) { return __libc_malloc(size); }
    static void Free(void* p) { __libc_free(p); }
};

#if defined(VARN_HAVE_MIMALLOC)
struct Mimalloc
{
    static void* Allocate(size_t size) { return mi_malloc(size); }
    static void Free(void* p) { mi_free(p); }
};
#endif

// One 32-byte block allocated and freed again.
template <class A>
void FixedPair32(benchmark::State& state)
{
    for (auto _ : state)
    {
        void* p = A::Allocate(32);
        benchmark::DoNotOptimize(p);
        A::Free(p);
    }
    state.SetItemsProcessed(state.iterations());
}

// A window of live blocks of 8..256 bytes; each step frees a random one and
// puts a new block of a random size in its place.
template <class A>
void RunWindow(benchmark::State& state, size_t window)
{
    constexpr size_t STEPS = 1 << 16;
    std::mt19937 random(977 + static_cast<unsigned>(state.thread_index()));
    std::uniform_int_distribution<size_t> sizes(8, 256);
    std::uniform_int_distribution<size_t> slots(0, window - 1);
    std::vector<size_t> stepSize(STEPS);
    std::vector<size_t> stepSlot(STEPS);
    for (size_t i = 0; i < STEPS; ++i)
    {
        stepSize[i] = sizes(random);
        stepSlot[i] = slots(random);
    }
    std::vector<void*> live(window);
    for (size_t i = 0; i < window; ++i)
        live[i] = A::Allocate(sizes(random));

    size_t step = 0;
    for (auto _ : state)
    {
        void*& slot = live[stepSlot[step]];
        A::Free(slot);
        slot = A::Allocate(stepSize[step]);
        static_cast<char*>(slot)[0] = 1;
        step = (step + 1) & (STEPS - 1);
    }
    for (void* p : live)
        A::Free(p);
    state.SetItemsProcessed(state.iterations());
}

// 1,024 live blocks: they stay in the caches.
template <class A>
void RandomWindow(benchmark::State& state)
{
    RunWindow<A>(state, 1024);
}

// 65,536 live blocks (about 8 MiB): hundreds of pages of a manager
// allocator, each free finding its own.
template <class A>
void LargeWindow(benchmark::State& state)
{
    RunWindow<A>(state, 65536);
}

#define VARN_ALLOCATOR_BENCH(workload, allocator)                                                            \
    BENCHMARK_TEMPLATE(workload, allocator)->UseRealTime();                                                  \
    BENCHMARK_TEMPLATE(workload, allocator)->Threads(4)->UseRealTime()

VARN_ALLOCATOR_BENCH(FixedPair32, Engine);
VARN_ALLOCATOR_BENCH(FixedPair32, GlibcMalloc);
VARN_ALLOCATOR_BENCH(RandomWindow, Engine);
VARN_ALLOCATOR_BENCH(RandomWindow, GlibcMalloc);
VARN_ALLOCATOR_BENCH(LargeWindow, Engine);
VARN_ALLOCATOR_BENCH(LargeWindow, Manager);
VARN_ALLOCATOR_BENCH(LargeWindow, GlibcMalloc);
#if defined(VARN_HAVE_MIMALLOC)
VARN_ALLOCATOR_BENCH(FixedPair32, Mimalloc);
VARN_ALLOCATOR_BENCH(RandomWindow, Mimalloc);
VARN_ALLOCATOR_BENCH(LargeWindow, Mimalloc);

// Ours over mimalloc, each workload on one thread and on four.
VARN_BENCHMARK_RATIO("FixedPair32<Engine>", "FixedPair32<Mimalloc>");
VARN_BENCHMARK_RATIO("FixedPair32<Engine>/threads:4", "FixedPair32<Mimalloc>/threads:4");
VARN_BENCHMARK_RATIO("RandomWindow<Engine>", "RandomWindow<Mimalloc>");
VARN_BENCHMARK_RATIO("RandomWindow<Engine>/threads:4", "RandomWindow<Mimalloc>/threads:4");
VARN_BENCHMARK_RATIO("LargeWindow<Engine>", "LargeWindow<Mimalloc>");
VARN_BENCHMARK_RATIO("LargeWindow<Engine>/threads:4", "LargeWindow<Mimalloc>/threads:4");
VARN_BENCHMARK_RATIO("LargeWindow<Manager>", "LargeWindow<Mimalloc>");
VARN_BENCHMARK_RATIO("LargeWindow<Manager>/threads:4", "LargeWindow<Mimalloc>/threads:4");
#endif
} // namespace

VARN_BENCHMARK_MAIN();
