#include "varn/math/Random.h"

#include <unistd.h>

#include <atomic>
#include <ctime>
#include <new>

#include <boost/thread/tss.hpp>

#include "varn/Allocator.h"
#include "varn/base/Errors.h"

namespace Varn
{
namespace Random
{
namespace
{
void DeleteEngine(Engine* engine)
{
    engine->~Engine();
    AllocatorCore::Instance()->Deallocate(engine);
}

uint64_t Mix64(uint64_t value)
{
    value ^= value >> 30;
    value *= 0xBF58476D1CE4E5B9ull;
    value ^= value >> 27;
    value *= 0x94D049BB133111EBull;
    value ^= value >> 31;
    return value;
}

// Seeding by the time alone gave every thread started in the same second the
// same numbers (all task-pool workers draw alike). The time and the process
// still vary the seeds from run to run; the per-process count, spread by an
// odd constant, keeps all engines of one process apart within one second.
uint32_t NextSeed()
{
    static std::atomic<uint32_t> s_engines{0};
    const uint32_t count = s_engines.fetch_add(1, std::memory_order_relaxed);
    const uint64_t now = static_cast<uint64_t>(std::time(nullptr)) & 0xFFFFFFFFull;
    const uint64_t process = static_cast<uint64_t>(getpid());
    const uint32_t base = static_cast<uint32_t>(Mix64(now ^ (process << 32)));
    return base + count * 0x9E3779B9u;
}

// The engine's uniform-integer rule over 32-bit draws: gather draws until
// they cover n - 1, and reject draws from the incomplete top block.
template <class UInt>
UInt UniformBelow(Engine& engine, UInt n)
{
    for (;;)
    {
        UInt value = 0;
        UInt mask = 0;
        while (mask < n - 1)
        {
            value = static_cast<UInt>(static_cast<uint64_t>(value) << 32 | engine());
            mask = static_cast<UInt>(static_cast<uint64_t>(mask) << 32 | 0xFFFFFFFFull);
        }
        if (value / n < mask / n || mask % n == n - 1)
            return value % n;
    }
}
} // namespace

Engine& GetEngine()
{
    static boost::thread_specific_ptr<Engine> s_engine(&DeleteEngine);
    Engine* engine = s_engine.get();
    if (engine == nullptr)
    {
        void* memory = AllocatorCore::Instance()->Allocate(sizeof(Engine));
        VARN_CHECK(memory != nullptr);
        if (memory == nullptr)
            CrashNow();
        engine = ::new (memory) Engine(NextSeed());
        s_engine.reset(engine);
    }
    return *engine;
}

uint32_t UniformInt(Engine& engine, uint32_t n)
{
    VARN_CHECK(n != 0);
    if (n == 0)
        return 0;
    return UniformBelow<uint32_t>(engine, n);
}

uint64_t UniformInt64(uint64_t a, uint64_t b)
{
    Engine& engine = GetEngine();
    const uint64_t n = b - a + 1;
    if (n == 0)
    {
        // All 2^64 values: no rejection needed.
        const uint64_t high = engine();
        const uint64_t low = engine();
        return a + (high << 32 | low);
    }
    return a + UniformBelow<uint64_t>(engine, n);
}

float UniformFloat(Engine& engine, float lo, float hi)
{
    return lo + Math::RandomUnitFloat(engine) * (hi - lo);
}
} // namespace Random

namespace Math
{
float RandomUnitFloat(Random::Engine& engine)
{
    return static_cast<float>(engine()) / 4294967296.0f;
}
} // namespace Math
} // namespace Varn
