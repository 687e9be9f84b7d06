#pragma once
// The local server's clock. The server's thread ticks as fast as it can and
// hands every tick's real time to this clock, which runs logic steps of
// exactly 1/30 s of real time each, scaled by a time factor: below 1 each
// step advances the world by less (slow motion), above 1 steps come more
// often (fast motion), at 0 real time passes without a logic step (pause).
// Counters are in nanoseconds so that truncated step periods do not drift.
#include <cstdint>
#include <functional>
#include <optional>

namespace Tarvik
{
class FixedStepClock
{
public:
    // The real time one step needs in the accumulator (1/30 s truncated to
    // whole microseconds).
    static constexpr int64_t STEP_PERIOD_NANOSECONDS = 33333000;
    // A longer tick is clamped to this (1/15 s), so a stall does not flood
    // the clock with steps.
    static constexpr float MAX_FRAME_SECONDS = 0.06666667f;
    // Step limits per tick: normal, with `fixed_frametime`, while rewinding.
    static constexpr int32_t STEP_LIMIT = 1;
    static constexpr int32_t FIXED_FRAME_STEP_LIMIT = 10;
    static constexpr int32_t REWIND_STEP_LIMIT = 4;

    // One tick's frame time and how many steps it may run.
    struct FrameTime
    {
        float seconds = 0.0f;
        int32_t stepLimit = STEP_LIMIT;
    };

    // One step of the loop.
    struct Step
    {
        // What the world advances by (the logic clock too).
        float simulatedSeconds = 0.0f;
        // What the logic stage receives: the simulated step, or 0 once the
        // profiling freeze is due.
        float stageSeconds = 0.0f;
        // The real step for the tick's first step, 0 for later ones.
        float realSeconds = 0.0f;
        // 0 for the tick's first step.
        int32_t index = 0;
        // False while the simulated step is not positive (paused): no logic
        // step runs, only the per-step services and the clock.
        bool runsLogic = false;
    };
    using StepFunction = std::function<void(const Step&)>;

    // What one tick's loop did, in whole microseconds.
    struct Result
    {
        int64_t simulatedMicroseconds = 0;
        int64_t realMicroseconds = 0;
        int32_t steps = 0;
    };

    // The first tick runs a step at once: consumed starts one period behind.
    FixedStepClock() = default;

    // The frame time of a tick, for every tick (aborted or not): `fixed_frametime`
    // (milliseconds, 0 for none) replaces the measured seconds, which are then
    // clamped and smoothed with the process's previous frame time. A
    // non-finite `fixed_frametime` is refused with a log line.
    static FrameTime MeasureFrame(float measuredSeconds, float fixedFrametimeMilliseconds);
    // `rewind_speed` from the configuration (seconds; -1 for none), then the
    // server's rewind: either replaces the frame time, unclamped, with a
    // limit of 4 steps. A non-finite key is refused with a log line.
    static FrameTime ApplyRewind(FrameTime frame, float rewindSpeedKey, bool rewinding, float rewindSpeed,
                                 float timeFactor);

    // The fixed-step loop over dt microseconds of real time with scale s (the
    // smaller of the server's and the world's time factor). `freezeDelay`:
    // `profiling_freeze_delay` in seconds when the key is present.
    Result Advance(int64_t dtMicroseconds, float scale, int32_t stepLimit, std::optional<float> freezeDelay,
                   const StepFunction& step);

    int64_t GetConsumedNanoseconds() const { return m_consumed; }
    int64_t GetAccumulatedNanoseconds() const { return m_accumulated; }

    // The process-wide smoothing and freeze counters back to their start
    // (a new process); for tests.
    static void ResetProcessCounters();

private:
    int64_t m_consumed = -STEP_PERIOD_NANOSECONDS;
    int64_t m_accumulated = 0;
};
} // namespace Tarvik
