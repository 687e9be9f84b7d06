// labels: unit
// The turret manager's background rebuild: the work runs on the task pool,
// Finish answers its outcome once and forgets it, and a failed rebuild is
// reported instead of thrown at the step.
#include "tarvik/gameplay/TurretTargetRebuild.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

TEST(TurretTargetRebuildTest, FinishAnswersTheOutcomeOnce)
{
    struct Case
    {
        const char* what;
        bool throws;
        bool expected;
    };
    const Case cases[] = {{"a rebuild that succeeds", false, true}, {"a rebuild that throws", true, false}};
    for (const Case& c : cases)
    {
        Tarvik::TurretTargetRebuild rebuild;
        EXPECT_TRUE(rebuild.Finish()) << "nothing started: " << c.what;
        std::atomic<int> runs{0};
        const bool throws = c.throws;
        rebuild.Start(
            [&runs, throws]()
            {
                runs.fetch_add(1);
                if (throws)
                    throw std::runtime_error("octree gone");
            });
        rebuild.Wait();
        EXPECT_EQ(1, runs.load()) << c.what;
        EXPECT_EQ(c.expected, rebuild.Finish()) << c.what;
        EXPECT_TRUE(rebuild.Finish()) << "forgotten after the first answer: " << c.what;
        rebuild.Wait();
    }
}
