// Ranges run side by side: each index once, the last on the caller, the call
// back only when all have ended, and which failure comes out.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "varn/concurrent/ParallelRanges.h"

namespace
{
TEST(ParallelRangesTest, EachIndexRunsOnceAndTheLastOnTheCaller)
{
    for (const uint32_t count : {0u, 1u, 2u, 7u})
    {
        std::mutex guard;
        std::vector<int> runs(count, 0);
        std::vector<std::thread::id> threads(count);
        Varn::RunRanges(count,
                        [&](uint32_t index)
                        {
                            std::lock_guard<std::mutex> lock(guard);
                            ++runs[index];
                            threads[index] = std::this_thread::get_id();
                        });
        EXPECT_EQ(std::vector<int>(count, 1), runs) << count << " ranges";
        if (count > 0)
        {
            EXPECT_EQ(std::this_thread::get_id(), threads[count - 1]) << count << " ranges";
        }
    }
}

TEST(ParallelRangesTest, FailuresWaitForTheRestAndTheFirstTaskFailureWins)
{
    struct Case
    {
        std::vector<bool> throws;
        std::string expected;
    };
    const Case cases[] = {
        {{false, false, false, true}, "range 3"}, // only the caller's range fails
        {{false, true, true, true}, "range 1"},   // tasks 1 and 2 and the caller fail
        {{true, false, false, false}, "range 0"}, // a task fails, the caller does not
        {{false, false, false, false}, ""},
    };
    for (const Case& test : cases)
    {
        // The tasks sleep before they end: the call must not come back first.
        const uint32_t count = static_cast<uint32_t>(test.throws.size());
        std::atomic<uint32_t> ended{0};
        std::string caught;
        try
        {
            Varn::RunRanges(count,
                            [&](uint32_t index)
                            {
                                if (index + 1 < count)
                                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                ++ended;
                                if (test.throws[index])
                                    throw std::runtime_error("range " + std::to_string(index));
                            });
        }
        catch (const std::runtime_error& error)
        {
            caught = error.what();
        }
        EXPECT_EQ(count, ended.load()) << test.expected;
        EXPECT_EQ(test.expected, caught);
    }
}
} // namespace
