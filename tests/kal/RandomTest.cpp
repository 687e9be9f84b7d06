// Per-thread random engines and the engine's own draw formulas.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "varn/math/Random.h"

namespace
{
using Varn::Random::Engine;

// The standard seed of the 32-bit Mersenne Twister; its first draws are
// 3499211612, 581869302, 3890346734, 3586334585, 545404204, 4161255391.
const uint32_t SEED = 5489;

TEST(RandomTest, EngineIsTheStandardMersenneTwister)
{
    Engine engine(SEED);
    EXPECT_EQ(3499211612u, engine());
    EXPECT_EQ(581869302u, engine());
    engine.discard(9997);
    EXPECT_EQ(4123659995u, engine());
}

TEST(RandomTest, UnitFloatDividesOneDrawBy2To32)
{
    Engine engine(SEED);
    // 3499211612 as a float, divided by 2^32.
    EXPECT_EQ(0x1.a12376p-1f, Varn::Math::RandomUnitFloat(engine));

    // The largest draws round up to exactly 1.
    Engine late(SEED);
    late.discard(60571531);
    Engine peek = late;
    ASSERT_EQ(4294967265u, peek());
    EXPECT_EQ(1.0f, Varn::Math::RandomUnitFloat(late));

    Engine ranged(SEED);
    EXPECT_EQ(0x1.212376p+2f, Varn::Random::UniformFloat(ranged, -2.0f, 6.0f));
}

TEST(RandomTest, UniformIntUsesTheEnginesRule)
{
    struct Case
    {
        const char* name;
        uint32_t n;
        uint32_t result;
        int draws;
    };
    const Case cases[] = {
        {"one value takes no draw", 1, 0, 0},
        {"small range, one draw", 10, 3499211612u % 10, 1},
        // 3 * 2^30: draws from 3221225472 up fall in the incomplete top block.
        {"draw in the biased tail is rejected", 3221225472u, 581869302u, 2},
        {"full range but one", 4294967295u, 3499211612u, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Engine engine(SEED);
        EXPECT_EQ(c.result, Varn::Random::UniformInt(engine, c.n));
        Engine expectedState(SEED);
        expectedState.discard(c.draws);
        EXPECT_EQ(expectedState(), engine()) << "draws taken";
    }
}

TEST(RandomTest, UniformInt64UsesTheThreadsEngine)
{
    struct Case
    {
        const char* name;
        uint64_t a;
        uint64_t b;
        uint64_t result;
        int draws;
    };
    const Case cases[] = {
        {"a = b takes no draw", 77, 77, 77, 0},
        {"a list index", 0, 9, 3499211612u % 10, 1},
        {"offset", 1000, 1009, 1000 + 3499211612u % 10, 1},
        // Two draws joined, the first in the high half.
        {"full range", 0, UINT64_MAX, 0xD091BB5C22AE9EF6ull, 2},
        {"full range wraps from a", 1, 0, 0xD091BB5C22AE9EF7ull, 2},
        {"2^40 values", 0, (1ull << 40) - 1, 0x5C22AE9EF6ull, 2},
        // 3 * 2^62 values: the first two pairs of draws are rejected.
        {"64-bit rejection", 5, 5 + 3 * (1ull << 62) - 1, 0x2082352CF807B7E4ull, 6},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Varn::Random::GetEngine().seed(SEED);
        EXPECT_EQ(c.result, Varn::Random::UniformInt64(c.a, c.b));
        Engine expectedState(SEED);
        expectedState.discard(c.draws);
        EXPECT_EQ(expectedState(), Varn::Random::GetEngine()()) << "draws taken";
    }
}

TEST(RandomTest, EachThreadHasItsOwnEngine)
{
    Engine* mine = &Varn::Random::GetEngine();
    EXPECT_EQ(mine, &Varn::Random::GetEngine());

    // Both threads make their engines at the same moment and draw, and both
    // live on until each has drawn (an engine dies with its thread).
    const int THREADS = 2;
    const int DRAWS = 8;
    std::mutex mutex;
    std::condition_variable ready;
    int waiting = 0;
    int done = 0;
    std::vector<Engine*> engines(THREADS);
    std::vector<std::vector<uint32_t>> draws(THREADS);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                {
                    std::unique_lock<std::mutex> lock(mutex);
                    ++waiting;
                    ready.notify_all();
                    ready.wait(lock, [&] { return waiting == THREADS; });
                }
                engines[t] = &Varn::Random::GetEngine();
                EXPECT_EQ(engines[t], &Varn::Random::GetEngine());
                for (int i = 0; i < DRAWS; ++i)
                    draws[t].push_back(Varn::Random::UniformInt(*engines[t], 0xFFFFFFFFu));
                std::unique_lock<std::mutex> lock(mutex);
                ++done;
                ready.notify_all();
                ready.wait(lock, [&] { return done == THREADS; });
            });
    }
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_NE(engines[0], engines[1]);
    EXPECT_NE(mine, engines[0]);
    EXPECT_NE(mine, engines[1]);
    EXPECT_NE(draws[0], draws[1]);
}

TEST(RandomDeathTest, EmptyRangeIsAFailedCheck)
{
    Engine engine(SEED);
    EXPECT_DEATH(Varn::Random::UniformInt(engine, 0), "n != 0");
}
} // namespace
