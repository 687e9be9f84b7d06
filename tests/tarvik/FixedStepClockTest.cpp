// labels: unit
// The local server's fixed-step clock, driven by a simulated time source:
// ticks of a given length feed the clock, and the steps it runs are counted
// with what they advanced the world by.
#include <gtest/gtest.h>

#include "support/TestEnv.h"
#include "tarvik/app/FixedStepClock.h"

#include <cmath>
#include <limits>
#include <vector>

namespace
{
using Tarvik::FixedStepClock;

// What a run of ticks did to the clock.
struct StepRun
{
    int32_t steps = 0;
    int32_t logicSteps = 0;
    int32_t mostStepsInATick = 0;
    // Sums over the steps, in whole microseconds as the loop reports them.
    int64_t simulatedMicroseconds = 0;
    int64_t realMicroseconds = 0;
    // The real seconds the steps of each tick were given, first step first.
    std::vector<float> realSecondsOfLastTick;
    std::vector<float> simulatedSecondsPerStep;
};

// `ticks` ticks of `tickMicroseconds` each through one clock.
StepRun Drive(FixedStepClock& clock, int32_t ticks, int64_t tickMicroseconds, float scale, int32_t stepLimit)
{
    StepRun run;
    for (int32_t tick = 0; tick < ticks; ++tick)
    {
        std::vector<float> reals;
        const FixedStepClock::Result result =
            clock.Advance(tickMicroseconds, scale, stepLimit, std::nullopt,
                          [&](const FixedStepClock::Step& step)
                          {
                              reals.push_back(step.realSeconds);
                              run.simulatedSecondsPerStep.push_back(step.simulatedSeconds);
                              if (step.runsLogic)
                                  ++run.logicSteps;
                          });
        run.steps += result.steps;
        run.mostStepsInATick = std::max(run.mostStepsInATick, result.steps);
        run.simulatedMicroseconds += result.simulatedMicroseconds;
        run.realMicroseconds += result.realMicroseconds;
        EXPECT_EQ(static_cast<size_t>(result.steps), reals.size());
        run.realSecondsOfLastTick = reals;
    }
    return run;
}

class FixedStepClockTest : public ::testing::Test
{
protected:
    void SetUp() override { FixedStepClock::ResetProcessCounters(); }
    void TearDown() override { FixedStepClock::ResetProcessCounters(); }
};

struct ScaleCase
{
    const char* name;
    float scale;
    int64_t tickMicroseconds;
    int32_t ticks;
    int32_t stepLimit;
    int32_t steps;
    int32_t logicSteps;
    // Each step's advance of the world.
    int64_t simulatedStepMicroseconds;
    int32_t mostStepsInATick;
};

TEST_F(FixedStepClockTest, TimeFactorsShapeTheStepsOverOneSecond)
{
    // One second of real time in ticks of 1 ms, then in ticks of 100 ms. The
    // first tick always steps at once (the clock starts one period behind).
    const ScaleCase cases[] = {
        // A step every 1/30 s of real time, each 1/30 s of world time.
        {"normal speed", 1.0f, 1000, 1000, 1, 31, 31, 33333, 1},
        // Slow motion: as many steps, each half as long.
        {"half speed", 0.5f, 1000, 1000, 1, 31, 31, 16666, 1},
        // Fast motion: steps every 1/60 s of real time, each a full 1/30 s.
        {"double speed", 2.0f, 1000, 1000, 1, 61, 61, 33333, 1},
        // Paused: the clock consumes real time but no logic step runs.
        {"paused", 0.0f, 1000, 1000, 1, 31, 0, 0, 1},
        // Long ticks under the step limit of 1: one step per tick only.
        {"double speed, long ticks", 2.0f, 100000, 10, 1, 10, 10, 33333, 1},
        // With the limit of `fixed_frametime` the same ticks catch up.
        {"double speed, long ticks, limit 10", 2.0f, 100000, 10, 10, 61, 61, 33333, 7},
    };
    for (const ScaleCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        FixedStepClock clock;
        const StepRun run = Drive(clock, c.ticks, c.tickMicroseconds, c.scale, c.stepLimit);
        EXPECT_EQ(c.steps, run.steps);
        EXPECT_EQ(c.logicSteps, run.logicSteps);
        EXPECT_EQ(c.simulatedStepMicroseconds * c.steps, run.simulatedMicroseconds);
        EXPECT_EQ(c.mostStepsInATick, run.mostStepsInATick);
        for (float seconds : run.simulatedSecondsPerStep)
            EXPECT_FLOAT_EQ(static_cast<float>(c.simulatedStepMicroseconds) / 1000000.0f, seconds);
    }
}

TEST_F(FixedStepClockTest, WhatATickDoesNotConsumeWaitsForLaterTicks)
{
    FixedStepClock clock;
    // The first tick steps at once and leaves its 20 ms in the accumulator.
    EXPECT_EQ(1, clock.Advance(20000, 1.0f, 1, std::nullopt, nullptr).steps);
    EXPECT_EQ(0, clock.Advance(13000, 1.0f, 1, std::nullopt, nullptr).steps);
    // 20 + 13 + 0.333 ms make a full period.
    EXPECT_EQ(1, clock.Advance(333, 1.0f, 1, std::nullopt, nullptr).steps);
    EXPECT_EQ(clock.GetAccumulatedNanoseconds() - 33333000, clock.GetConsumedNanoseconds());
}

TEST_F(FixedStepClockTest, OnlyTheFirstStepOfATickCarriesRealTime)
{
    FixedStepClock clock;
    const StepRun run = Drive(clock, 1, 100000, 1.0f, 10);
    ASSERT_EQ(4u, run.realSecondsOfLastTick.size());
    EXPECT_FLOAT_EQ(0.033333f, run.realSecondsOfLastTick[0]);
    for (size_t i = 1; i < run.realSecondsOfLastTick.size(); ++i)
        EXPECT_EQ(0.0f, run.realSecondsOfLastTick[i]);
    EXPECT_EQ(4 * 33333, run.realMicroseconds);
}

struct FrameCase
{
    const char* name;
    float measured;
    float fixedFrametime;
    // Before smoothing (the previous frame time is 0, so the result is half).
    float expectedBeforeSmoothing;
    int32_t stepLimit;
};

TEST_F(FixedStepClockTest, FrameTimeIsReplacedClampedAndSmoothed)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const FrameCase cases[] = {
        {"measured", 0.02f, 0.0f, 0.02f, 1},
        {"fixed 50 ms", 0.02f, 50.0f, 0.05f, 10},
        {"fixed 100 ms is clamped", 0.02f, 100.0f, 0.06666667f, 10},
        {"a stall is clamped", 3.0f, 0.0f, 0.06666667f, 1},
        // Not a number and infinity are refused: the measured time stays.
        {"fixed NaN", 0.02f, nan, 0.02f, 1},
        {"fixed infinity", 0.02f, inf, 0.02f, 1},
        {"fixed minus infinity", 0.02f, -inf, 0.02f, 1},
    };
    for (const FrameCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        FixedStepClock::ResetProcessCounters();
        const std::string before = VarnTest::LogText();
        const FixedStepClock::FrameTime frame = FixedStepClock::MeasureFrame(c.measured, c.fixedFrametime);
        EXPECT_FLOAT_EQ(c.expectedBeforeSmoothing * 0.5f, frame.seconds);
        EXPECT_EQ(c.stepLimit, frame.stepLimit);
        const bool refused = !std::isfinite(c.fixedFrametime);
        EXPECT_EQ(refused, VarnTest::LogSince(before).find("fixed_frametime") != std::string::npos);
    }
    // The smoothing carries over from tick to tick.
    FixedStepClock::ResetProcessCounters();
    FixedStepClock::MeasureFrame(0.04f, 0.0f);
    EXPECT_FLOAT_EQ(0.03f, FixedStepClock::MeasureFrame(0.04f, 0.0f).seconds);
}

struct RewindCase
{
    const char* name;
    float key;
    bool rewinding;
    float rewindSpeed;
    float timeFactor;
    float seconds;
    int32_t stepLimit;
};

TEST_F(FixedStepClockTest, RewindReplacesTheFrameTimeUnclamped)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const RewindCase cases[] = {
        {"nothing", -1.0f, false, -1.0f, 1.0f, 0.02f, 1},
        {"rewind_speed key", 0.5f, false, -1.0f, 1.0f, 0.5f, 4},
        {"rewinding at speed 1", -1.0f, true, 1.0f, 1.0f, 1.0f, 4},
        {"rewinding while paused", -1.0f, true, 1.0f, 0.0f, 0.02f, 1},
        {"rewinding before a speed came", -1.0f, true, -1.0f, 1.0f, 0.02f, 1},
        {"rewind_speed NaN is refused", nan, false, -1.0f, 1.0f, 0.02f, 1},
        {"rewind_speed infinity is refused", std::numeric_limits<float>::infinity(), false, -1.0f, 1.0f,
         0.02f, 1},
    };
    for (const RewindCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        FixedStepClock::FrameTime frame;
        frame.seconds = 0.02f;
        frame = FixedStepClock::ApplyRewind(frame, c.key, c.rewinding, c.rewindSpeed, c.timeFactor);
        EXPECT_FLOAT_EQ(c.seconds, frame.seconds);
        EXPECT_EQ(c.stepLimit, frame.stepLimit);
    }
}

TEST_F(FixedStepClockTest, ARewindAtSpeedOneAddsASecondPerTickInFourSteps)
{
    FixedStepClock clock;
    FixedStepClock::FrameTime frame;
    frame = FixedStepClock::ApplyRewind(frame, -1.0f, true, 1.0f, 1.0f);
    const StepRun run =
        Drive(clock, 3, static_cast<int64_t>(1000000.0f * frame.seconds), 1.0f, frame.stepLimit);
    EXPECT_EQ(12, run.steps);
    EXPECT_EQ(4, run.mostStepsInATick);
    // Three seconds went in, 12 steps came out: the rest waits.
    EXPECT_EQ(3000000000LL, clock.GetAccumulatedNanoseconds());
}

TEST_F(FixedStepClockTest, TheFreezeGivesTheStageNoTimeOnceTheDelayHasPassed)
{
    FixedStepClock clock;
    std::vector<float> stage;
    std::vector<float> world;
    const auto record = [&](const FixedStepClock::Step& step)
    {
        stage.push_back(step.stageSeconds);
        world.push_back(step.simulatedSeconds);
    };
    // A delay of 0.05 s: the first two ticks (0 and 40 ms counted) still run
    // the stage; from the third (80 ms counted) it gets 0.
    for (int tick = 0; tick < 4; ++tick)
        clock.Advance(40000, 1.0f, 1, 0.05f, record);
    ASSERT_EQ(4u, stage.size());
    EXPECT_GT(stage[0], 0.0f);
    EXPECT_GT(stage[1], 0.0f);
    EXPECT_EQ(0.0f, stage[2]);
    EXPECT_EQ(0.0f, stage[3]);
    // The logic clock goes on.
    for (float seconds : world)
        EXPECT_FLOAT_EQ(0.033333f, seconds);
}
} // namespace
