// The engine allocator against glibc's malloc and mimalloc on the same
// small-block workloads. Read the ratios, not the absolute times.
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "varn/Allocator.h"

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

// A window of 1024 live blocks of 8..256 bytes; each step frees a random one
// and puts a new block of a random size in its place.
template <class A>
void RandomWindow(benchmark::State& state)
{
    constexpr size_t WINDOW = 1024;
    constexpr size_t STEPS = 1 << 16;
    std::mt19937 random(977 + static_cast<unsigned>(state.thread_index()));
    std::uniform_int_distribution<size_t> sizes(8, 256);
    std::uniform_int_distribution<size_t> slots(0, WINDOW - 1);
    std::vector<size_t> stepSize(STEPS);
    std::vector<size_t> stepSlot(STEPS);
    for (size_t i = 0; i < STEPS; ++i)
    {
        stepSize[i] = sizes(random);
        stepSlot[i] = slots(random);
    }
    std::vector<void*> live(WINDOW);
    for (size_t i = 0; i < WINDOW; ++i)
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

#define VARN_ALLOCATOR_BENCH(workload, allocator)                                                            \
    BENCHMARK_TEMPLATE(workload, allocator)->UseRealTime();                                                  \
    BENCHMARK_TEMPLATE(workload, allocator)->Threads(4)->UseRealTime()

VARN_ALLOCATOR_BENCH(FixedPair32, Engine);
VARN_ALLOCATOR_BENCH(FixedPair32, GlibcMalloc);
VARN_ALLOCATOR_BENCH(RandomWindow, Engine);
VARN_ALLOCATOR_BENCH(RandomWindow, GlibcMalloc);
#if defined(VARN_HAVE_MIMALLOC)
VARN_ALLOCATOR_BENCH(FixedPair32, Mimalloc);
VARN_ALLOCATOR_BENCH(RandomWindow, Mimalloc);
#endif
} // namespace

VARN_BENCHMARK_MAIN();
